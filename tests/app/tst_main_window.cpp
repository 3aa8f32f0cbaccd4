/*
 * Tests the main window's behaviour by driving TForm1 through its buttons, actions and key events:
 * start-up with and without the connection diagram, connecting over a pseudo-terminal and failing
 * to, focus order and shortcuts, language switching, hex-view editing, the message box and an
 * optional screenshot. RecordingPlatform stands in for the real dialogs, so each test clears it,
 * acts, and then compares the boxes and dialog counts it collected. StartUp builds a form whose
 * diagram lookup points into a temporary folder. ActiveWindow gives the key tests a shown, active
 * window. buttonStates turns the eight buttons' enabled flags into a list that is compared against
 * the two fixed patterns.
 */
#include "app/about_box.h"
#include "app/main_window.h"
#include "app/platform.h"
#include "gui_bench.h"
#include "link/serial_port.h"
#include "pty_pair.h"
#include "recording_platform.h"
#include "sim/simulated_bench.h"
#include "views/hex_keys.h"
#include "views/hex_page.h"

#include "files/image_formats.h"
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSerialPort>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <termios.h>

using namespace orvalin;
using app::RecordingPlatform;
using app::TForm1;

namespace
{

// Turns the UTF-8 literals in this file, the Cyrillic messages among them, into QString.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs the program's start-up with the connection diagram looked for in a fresh folder, which holds
// the given picture file if there is one.
class StartUp
{
public:
    // The language is assigned even when it is empty, so testResources' own value is always
    // replaced; the clock defaults to the real one.
    explicit StartUp(link::PortOpener& opener, const QByteArray* picture = nullptr,
                     link::Clock& clock = link::systemClock(), const QString& language = {})
    {
        app::Form1Resources resources = testing::testResources();
        resources.language = language;
        // The form looks for the diagram only at this path inside the fresh folder, so no other
        // copy of the picture can be found.
        resources.diagramFiles = {dir_.filePath(QStringLiteral("DS24B33.jpg"))};
        // Without a picture the file is never created, which is the case startUpWithoutThePicture
        // checks.
        if (picture) {
            // The QFile goes out of scope at the end of this block, which closes it and flushes
            // the bytes before the form below reads them.
            QFile file(resources.diagramFiles.first());
            file.open(QIODevice::WriteOnly);
            file.write(*picture);
        }
        // The form is built last and here in the constructor, because its start-up reads the
        // diagram, and the tests check the resulting boxes right after StartUp returns.
        form = std::make_unique<TForm1>(platform, opener, clock, resources);
    }

    // Declared ahead of form, so it is built first and destroyed last, outliving the form it was
    // handed to.
    RecordingPlatform platform;
    std::unique_ptr<TForm1> form;

private:
    // Initialized before the constructor body runs, so its path exists when the picture is
    // written; the folder and its file go away with the StartUp.
    QTemporaryDir dir_;
};

// Encodes a 16 by 8 picture as JPEG in memory; startUpWithThePicture checks that the pixmap comes
// out 16 by 8, which shows this file was the one loaded.
QByteArray jpegPicture()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The main window, shown and active, so that keys reach it.
struct ActiveWindow {
    // opener and platform are declared before form, so they already exist when this initializer
    // passes them to TForm1.
    ActiveWindow()
        : form(std::make_unique<TForm1>(platform, opener, link::systemClock(), testing::testResources()))
    {
        form->show();
        form->activateWindow();
    }
    // Key clicks only reach an active window; this returns false if activation does not come, and
    // every caller wraps it in QVERIFY.
    bool active() { return QTest::qWaitForWindowActive(form.get()); }

    link::SerialPortOpener opener;
    RecordingPlatform platform;
    std::unique_ptr<TForm1> form;
};

// Button1 through Button8 in order, so index k of the list matches position k of kDisconnected and
// kConnected.
QList<bool> buttonStates(const TForm1& form)
{
    return {form.Button1->isEnabled(), form.Button2->isEnabled(), form.Button3->isEnabled(),
            form.Button4->isEnabled(), form.Button5->isEnabled(), form.Button6->isEnabled(),
            form.Button7->isEnabled(), form.Button8->isEnabled()};
}

// Disconnected, only Button3 is enabled, the button the tests click to connect.
const QList<bool> kDisconnected{false, false, true, false, false, false, false, false};
// Connected, the pattern is the exact opposite: Button3 is disabled and every other button is
// enabled.
const QList<bool> kConnected{true, true, false, true, true, true, true, true};

} // namespace

// QTEST_MAIN runs each private slot as a test; a slot whose name ends in _data supplies the rows
// for the slot of the same name.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Tab walks the window from the port box down to the workspaces, the device list taking it once;
    // the fields that only show something are never on the way.
    void tabWalksEveryControlOnce()
    {
        // Key events need the active window that ActiveWindow waits for.
        ActiveWindow window;
        QVERIFY(window.active());
        TForm1& form = *window.form;
        // The walk starts from the port box, the first name expected.
        form.ComboBox1->setFocus();
        // The buttons a fresh window has disabled are skipped; connected, they are on the way too.
        for (QPushButton* button : {form.Button1, form.Button2, form.Button4, form.Button5, form.Button6,
                                    form.Button7, form.Button8})
            button->setEnabled(true);
        // One owner name per Tab press, including repeats, so a control reached twice would show
        // up twice.
        QStringList walked;
        // Twenty presses are more than the sixteen expected names, so the walk has to come back
        // round to ComboBox1; only the first sixteen are compared.
        for (int step = 0; step < 20; ++step) {
            // The focus is read from the application, because after each Tab it may sit on an
            // inner child rather than on a named control.
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // The combo box's line edit and the tab bar stand for their owners.
            const bool part =
                focused->objectName().isEmpty() || focused->objectName().startsWith(QLatin1String("qt_"));
            QWidget* owner = part && focused->parentWidget() ? focused->parentWidget() : focused;
            walked << owner->objectName();
            // Tab is sent to whatever holds the focus, just as a real key press would be.
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        const QStringList expected{"ComboBox1",    "Button3",   "Button4",   "Button5",
                                   "StringGrid1",  "Button1",   "Button2",   "Button6",
                                   "Button7",      "Button8",   "Edit4",     "Edit5",
                                   "PageControl1", "RichEdit1", "RichEdit4", "ComboBox1"};
        // Only the prefix is compared, so whatever follows the return to ComboBox1 does not
        // matter.
        QCOMPARE(walked.mid(0, expected.size()), expected);
        // ClickFocus takes these display fields out of the Tab chain while still letting a click
        // focus them.
        for (QLineEdit* shown : {form.Edit1, form.Edit2, form.Edit3, form.Edit6, form.Edit7})
            QCOMPARE(shown->focusPolicy(), Qt::ClickFocus);
    }

    // The standard keys open the file dialogs, quit and show the About box; F10 opens the menu bar
    // and every menu has its mnemonic.
    void standardShortcuts()
    {
        ActiveWindow window;
        QVERIFY(window.active());
        TForm1& form = *window.form;
        RecordingPlatform& platform = window.platform;
        // Every file action and About must carry some shortcut; only About's key is pinned below.
        for (QAction* action : {form.Open1, form.Save1, form.Saveas1, form.Exit1, form.About1})
            QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->objectName()));
        QCOMPARE(form.About1->shortcut(), QKeySequence(Qt::Key_F1));
        // RecordingPlatform counts the open dialog instead of showing it, so the key press returns
        // at once.
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(platform.openDialogs, 1);
        // Ctrl+Shift+S must reach a save dialog; the count of 1 is kept later to show that the
        // view's keys add none.
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(platform.saveDialogs, 1);
        QTest::keyClick(&form, Qt::Key_F1);
        QVERIFY(form.AboutBox->isVisible());
        form.AboutBox->hide();
        // Hiding the About box does not give the window its activation back, and F10 would not
        // reach the menu bar without it.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F10);
        QVERIFY(form.menuBar()->activeAction());
        // The active action is the File menu's own menu action, which has no name; the menu behind
        // it is named File1.
        QCOMPARE(form.menuBar()->activeAction()->objectName(), QString());
        QCOMPARE(form.menuBar()->activeAction()->menu()->objectName(), QStringLiteral("File1"));
        QTest::keyClick(form.menuBar(), Qt::Key_Escape);
        // Each top-level menu text begins with '&', which gives it an Alt mnemonic.
        for (QAction* menu : form.menuBar()->actions())
            QVERIFY2(menu->text().startsWith(u'&'), qPrintable(menu->text()));

        // Inside a view the Ctrl combinations are the view's: typed on a character column they store
        // their control characters, and no dialog opens, nothing is saved and the window stays. F1
        // and F10 still reach the window.
        app::HexPageView* view = form.RichEdit[0];
        // With the focus inside the view, the window's Ctrl shortcuts must not fire.
        view->setFocus();
        QVERIFY(view->hasFocus());
        // Caret 36 lies in the character column of byte 0, and each typed character moves on to
        // the next byte.
        view->setCaret(36);
        // The control character is the letter's alphabet position: S is 19, stored as 13h; O gives
        // 0Fh, Q gives 11h, and Shift does not change S, so byte 3 is 13h again.
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // hexFieldPos gives the start of a byte's hex field, so the character typed in the text
        // column shows up here as two hex digits.
        QCOMPARE(view->textAt(views::hexFieldPos(0), 2), std::string("13"));
        QCOMPARE(view->textAt(views::hexFieldPos(1), 2), std::string("0F"));
        QCOMPARE(view->textAt(views::hexFieldPos(2), 2), std::string("11"));
        QCOMPARE(view->textAt(views::hexFieldPos(3), 2), std::string("13"));
        // Still 1 each: the view's keys opened no dialog.
        QCOMPARE(platform.openDialogs, 1);
        QCOMPARE(platform.saveDialogs, 1);
        QVERIFY(form.isVisible());
        // F10 passes through the view to the window's menu bar.
        QTest::keyClick(view, Qt::Key_F10);
        QVERIFY(form.menuBar()->activeAction());
        QTest::keyClick(form.menuBar(), Qt::Key_Escape);
        view->setFocus();
        // The focus is put back on the view first, because Escape left it in the menu bar.
        QTest::keyClick(view, Qt::Key_F1);
        QVERIFY(form.AboutBox->isVisible());
        form.AboutBox->hide();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // Outside the views Ctrl+Q quits.
        form.ComboBox1->setFocus();
        // Here Ctrl+Q fires Exit, which hides the window.
        QTest::keyClick(form.ComboBox1, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form.isVisible());
    }

    // No picture is written, so start-up reports one error box and the form still comes up in its
    // disconnected state.
    void startUpWithoutThePicture()
    {
        link::SerialPortOpener opener;
        StartUp start(opener);
        TForm1& form = *start.form;

        // The box comes from the constructor itself; nothing else has run yet.
        QCOMPARE(start.platform.boxes.size(), std::size_t(1));
        QCOMPARE(start.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY(start.platform.boxes[0].text.startsWith(
            utf8("Невозможно отобразить схему подключения,\n(не найден файл картинки).")));
        // Exactly three line breaks: the body of the message is fixed, not just its first line.
        QCOMPARE(start.platform.boxes[0].text.count(u'\n'), 3);
        QVERIFY(form.Image1->pixmap().isNull());
        // With English asked for, the start-up's message is English too.
        {
            // A scope of its own, so the English form is destroyed before the checks on the
            // Russian one go on.
            StartUp english(opener, nullptr, link::systemClock(), QStringLiteral("en"));
            QCOMPARE(english.platform.boxes.size(), std::size_t(1));
            QVERIFY2(english.platform.boxes[0].text.startsWith(
                         QStringLiteral("The connection diagram cannot be shown")),
                     qPrintable(english.platform.boxes[0].text));
            QVERIFY(english.form->English1->isChecked());
            english.form->Russian1->trigger(); // the translator is the application's: put it back
        }

        // The checks below pin down every default a fresh, disconnected window shows.
        QCOMPARE(form.windowTitle(), QStringLiteral("Orvalin"));
        QCOMPARE(buttonStates(form), kDisconnected);
        QCOMPARE(form.Edit1->text(), QStringLiteral("DS24B33"));
        QCOMPARE(form.Edit2->text(), QStringLiteral("0"));
        QCOMPARE(form.Edit3->text(), QStringLiteral("FF FF FF FF FF FF FF FF "));
        for (QLineEdit* field : {form.Edit4, form.Edit5, form.Edit6, form.Edit7})
            QCOMPARE(field->text(), QStringLiteral("00"));
        QVERIFY(!form.Edit4->isReadOnly() && !form.Edit5->isReadOnly());
        QVERIFY(form.Edit6->isReadOnly() && form.Edit7->isReadOnly());
        QCOMPARE(form.gridCell(0, 0), QStringLiteral("Index"));
        QCOMPARE(form.gridCell(1, 0), QStringLiteral("ROM Number"));
        QCOMPARE(form.gridRowCount(), 2);
        QCOMPARE(form.StaticText1->text(), QString());
        QCOMPARE(form.ActiveWorkspace(), 1);
        QCOMPARE(form.SelectedRom(), onewire::RomCode{});
        // The first three views hold 512 bytes and the last three 32, each erased at start.
        for (int i = 0; i < 6; ++i) {
            const int bytes = i < 3 ? 512 : 32;
            QCOMPARE(form.RichEdit[static_cast<std::size_t>(i)]->text(), views::erasedText(bytes));
        }
        // Widgets and actions are looked up by object name, so renaming a control breaks these
        // lookups.
        for (const char* name :
             {"Button1", "Button8", "ComboBox1", "Edit7", "StringGrid1", "PageControl1", "RichEdit1",
              "RichEdit6", "StaticText1", "Image1", "TabSheet3", "Panel1", "Panel2"})
            QVERIFY2(form.findChild<QWidget*>(QString::fromLatin1(name)), name);
        for (const char* name : {"Open1", "Save1", "Saveas1", "Exit1", "About1", "Select1"})
            QVERIFY2(form.findChild<QAction*>(QString::fromLatin1(name)), name);
    }

    void startUpWithThePicture()
    {
        link::SerialPortOpener opener;
        // A real JPEG at the diagram path: no box at all, and the pixmap takes its size.
        const QByteArray picture = jpegPicture();
        StartUp start(opener, &picture);
        QVERIFY(start.platform.boxes.empty());
        QCOMPARE(start.form->Image1->pixmap().size(), QSize(16, 8));
    }

    // A picture that is there but damaged is reported and the program starts all the same.
    void startUpWithADamagedPicture()
    {
        link::SerialPortOpener opener;
        // The file exists but cannot be decoded, which is a different case from a missing file.
        const QByteArray damaged("not a jpeg at all");
        StartUp start(opener, &damaged);
        QCOMPARE(start.platform.boxes.size(), std::size_t(1));
        // The box names the file, and its detail part says more, so both are checked.
        QVERIFY(start.platform.boxes[0].text.contains(QStringLiteral("DS24B33.jpg")));
        QVERIFY(!start.platform.boxes[0].detail.isEmpty());
        QVERIFY(start.form->Image1->pixmap().isNull());
        // The failed picture leaves the buttons as a fresh window has them.
        QCOMPARE(buttonStates(*start.form), kDisconnected);
    }

    // Over a pseudo-terminal: the line settings, the configuration packet, and each way back to the
    // disconnected state.
    void connectAndDisconnectOverAPty_data()
    {
        // Each row names a way of getting back to the disconnected state after connecting.
        QTest::addColumn<QString>("how");
        QTest::newRow("Disconnect") << QStringLiteral("disconnect");
        QTest::newRow("port change") << QStringLiteral("port");
        QTest::newRow("Exit") << QStringLiteral("exit");
    }
    void connectAndDisconnectOverAPty()
    {
        // Selects the branch taken below once the connection is up.
        QFETCH(QString, how);
        // The form opens the slave side; the test reads what it sent from the pair.
        testing::PtyPair pty;
        QVERIFY(pty.ok());
        link::SerialPortOpener opener;
        StartUp start(opener);
        TForm1& form = *start.form;
        form.show();
        start.platform.clear();

        // The slave path stands in the port box as if typed by the user.
        form.ComboBox1->setEditText(QString::fromStdString(pty.slavePath()));
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        // No box at all: the connect went through without an error.
        QVERIFY(start.platform.boxes.empty());
        QVERIFY(form.connected());
        QCOMPARE(buttonStates(form), kConnected);
        // Connecting writes the three-byte configuration packet at once; nothing else is expected
        // before it.
        QCOMPARE(pty.readAvailable(1000), (std::vector<unsigned char>{0x0A, 0x08, 0x03}));
        // The line settings are read back from the slave: 115200 baud, two stop bits, 8 data bits,
        // no parity.
        termios tio{};
        QCOMPARE(tcgetattr(pty.slaveFd(), &tio), 0);
        QCOMPARE(cfgetospeed(&tio), speed_t(B115200));
        QVERIFY((tio.c_cflag & CSTOPB) != 0);
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        QVERIFY((tio.c_cflag & PARENB) == 0);

        // Disconnect button, a port name change while connected, or the Exit action.
        if (how == QLatin1String("disconnect"))
            QTest::mouseClick(form.Button4, Qt::LeftButton);
        else if (how == QLatin1String("port"))
            form.ComboBox1->setEditText(QStringLiteral("ttyUSB7"));
        else
            form.Exit1->trigger();

        // Every way must reach the same state, without a box.
        QVERIFY(!form.connected());
        QCOMPARE(buttonStates(form), kDisconnected);
        QVERIFY(start.platform.boxes.empty());
        if (how == QLatin1String("exit"))
            QVERIFY(!form.isVisible());
        // The port is free again.
        QSerialPort again(QString::fromStdString(pty.slavePath()));
        QVERIFY(again.open(QIODevice::ReadWrite));
    }

    // With no connection, editing the port name must neither show a box nor change the buttons.
    void portChangeWhileDisconnectedChangesNothing()
    {
        link::SerialPortOpener opener;
        StartUp start(opener);
        start.platform.clear();
        start.form->ComboBox1->setEditText(QStringLiteral("ttyS3"));
        QVERIFY(start.platform.boxes.empty());
        QCOMPARE(buttonStates(*start.form), kDisconnected);
    }

    // A port that will not open: the Part's text, and in the details why and what to do about it.
    void connectFailures_data()
    {
        // held marks the row whose port is taken from the pseudo-terminal and kept open here
        // first.
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("advice");
        QTest::newRow("missing port") << QStringLiteral("/dev/orvalin-missing") << false
                                      << utf8("Порта /dev/orvalin-missing нет. Порты в системе:");
        QTest::newRow("a Windows name")
            << QStringLiteral("COM3") << false << utf8("COM3 — имя порта в Windows");
        // The empty port is replaced by the slave path in the test body.
        QTest::newRow("held by another program") << QString() << true << utf8("занят другой программой");
        // "/dev/" plus 100 characters makes 105, over the 99-character limit the advice names.
        QTest::newRow("name too long")
            << QStringLiteral("/dev/") + QString(100, u'p') << false << utf8("длиннее 99 символов");
    }
    void connectFailures()
    {
        QFETCH(QString, port);
        QFETCH(bool, held);
        QFETCH(QString, advice);
        // A pair is made for every row but only used when held is set.
        testing::PtyPair pty;
        QSerialPort holder;
        if (held) {
            port = QString::fromStdString(pty.slavePath());
            holder.setPortName(port);
            // The holder keeps the slave open, so the form's own open attempt fails.
            QVERIFY(holder.open(QIODevice::ReadWrite));
        }
        link::SerialPortOpener opener;
        StartUp start(opener);
        start.platform.clear();
        start.form->ComboBox1->setEditText(port);
        start.form->Button3Click();
        // Exactly one box, whatever the cause; the cause is told apart only by the details.
        QCOMPARE(start.platform.texts(), QStringList{utf8("Ошибка открытия порта")});
        QCOMPARE(start.platform.boxes[0].caption, QStringLiteral("Error"));
        // The detail is printed on failure so a changed wording is easy to see.
        QVERIFY2(start.platform.boxes[0].detail.contains(advice), qPrintable(start.platform.boxes[0].detail));
        QVERIFY(!start.form->connected());
        QCOMPARE(buttonStates(*start.form), kDisconnected);
    }

    // Russian is the program's own language and the default; English comes from the Language menu,
    // is remembered, and a run may ask for a language of its own.
    void theLanguageMenuSwitchesEveryText()
    {
        link::SerialPortOpener opener;
        // All four forms share this one settings file, which is how a language choice can carry
        // from one form to the next.
        const QString settings = testing::freshSettingsFile();
        // A missing port always fails the same way, so its box text shows which language the
        // window is using.
        auto failedConnect = [&](TForm1& form, RecordingPlatform& platform) {
            platform.clear();
            form.ComboBox1->setEditText(QStringLiteral("/dev/orvalin-missing"));
            form.Button3Click();
            // value(0) gives an empty string if no box came, making the comparison fail instead of
            // crashing.
            return platform.texts().value(0);
        };
        {
            RecordingPlatform platform;
            TForm1 form(platform, opener, link::systemClock(), testing::testResources(settings));
            QCOMPARE(form.language(), QStringLiteral("ru"));
            QVERIFY(form.Russian1->isChecked());
            QCOMPARE(failedConnect(form, platform), utf8("Ошибка открытия порта"));
            QCOMPARE(form.AboutBox->Label1->text(), utf8("Бесплатная программа, демонстрирующая"));

            // Switching the language changes the texts of boxes shown afterwards as well as the
            // About box.
            form.English1->trigger();
            QCOMPARE(form.language(), QStringLiteral("en"));
            QCOMPARE(failedConnect(form, platform), QStringLiteral("The port could not be opened"));
            QCOMPARE(form.AboutBox->Label1->text(), QStringLiteral("A free program that demonstrates"));
            QCOMPARE(form.Button3->text(), QStringLiteral("Connect")); // the captions were English already
        }
        {
            RecordingPlatform platform;
            TForm1 form(platform, opener, link::systemClock(), testing::testResources(settings));
            // This form was given no language, so English can only have come from the settings the
            // first form left.
            QCOMPARE(form.language(), QStringLiteral("en")); // remembered
            QVERIFY(form.English1->isChecked());
            form.Russian1->trigger();
            QCOMPARE(failedConnect(form, platform), utf8("Ошибка открытия порта"));
        }
        {
            RecordingPlatform platform;
            app::Form1Resources resources = testing::testResources(settings);
            // A language set in the resources plays the part of the command-line option.
            resources.language = QStringLiteral("en"); // --language en
            TForm1 form(platform, opener, link::systemClock(), resources);
            QCOMPARE(failedConnect(form, platform), QStringLiteral("The port could not be opened"));
        }
        RecordingPlatform platform;
        TForm1 form(platform, opener, link::systemClock(), testing::testResources(settings));
        // The second form switched back to Russian and the third only asked for English, so ru
        // here shows that the third run's choice was not stored over it.
        QCOMPARE(form.language(), QStringLiteral("ru")); // a run's own choice is not remembered
    }

    // Every sentence the window speaks in Russian has its English: none shows up in Russian in an
    // English window.
    void everyRussianTextIsTranslated()
    {
        // The translation source file is read as XML; no window is built.
        QFile file(QStringLiteral(ORVALIN_ASSETS_DIR "/../translations/orvalin_en.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        // Holds the most recent source text, which pairs with the translation element that follows
        // it.
        QString source;
        QStringList untranslated;
        int russian = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // Linguist marks a translation that is not done with type="unfinished"; empty text
                // counts as untranslated too.
                const bool unfinished =
                    xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                const QString text = xml.readElementText();
                // U+0400 to U+04FF is the Cyrillic block, so one such character marks a Russian
                // source.
                const bool cyrillic = std::any_of(source.begin(), source.end(), [](QChar c) {
                    return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
                });
                if (cyrillic) {
                    ++russian;
                    if (unfinished || text.isEmpty())
                        untranslated << source;
                }
            }
        }
        QVERIFY(!xml.hasError());
        // A floor on the count, so an empty or wrong file cannot pass just because nothing
        // untranslated turned up.
        QVERIFY(russian > 40);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'\n')));
    }

    // The configuration packet cannot be written: the error, then the disconnected state.
    void configurationFailureDisconnects()
    {
        // A virtual clock and a simulated bench, so no real port or real waiting is needed.
        link::VirtualClock clock;
        sim::SimulatedBench bench({sim::makeRom(1)});
        sim::SimPortOpener opener(bench, clock);
        // The failing write is the configuration packet, which is what the expected box reports.
        opener.failWriteAt = 1;
        StartUp start(opener);
        start.platform.clear();
        bool connectedDuringBox = false;
        // Called while the box is up, so it records the state at that moment, not after the box is
        // closed.
        start.platform.whileShown = [&](const RecordingPlatform::Box&) {
            connectedDuringBox = start.form->connected();
        };
        // The simulated opener answers to this port name.
        start.form->ComboBox1->setEditText(QStringLiteral("sim"));
        start.form->Button3Click();
        QCOMPARE(start.platform.texts(), QStringList{utf8("Ошибка настройки шлюза")});
        QVERIFY(connectedDuringBox); // the box comes first, then the port is closed
        QVERIFY(!start.form->connected());
        QCOMPARE(buttonStates(*start.form), kDisconnected);
    }

    // A few keys into the window's hex views, through Qt's key events: the window hands them to the
    // view that has the focus, which edits in place and takes nothing from outside.
    void keysIntoTheWidget()
    {
        // The keys are sent through Qt events to a real, active window.
        ActiveWindow window;
        QVERIFY(window.active());
        TForm1& form = *window.form;
        app::HexPageView* view = form.RichEdit[0];
        view->setFocus();
        QVERIFY(view->hasFocus());
        // Caret 6 is the first hex digit of a byte; typing a5 shows it as A5 in capitals and moves
        // the caret 2 places, to 8.
        view->setCaret(6);
        QTest::keyClicks(view, QStringLiteral("a5"));
        QCOMPARE(view->textAt(6, 2), std::string("A5"));
        QCOMPARE(view->selStart(), 8);
        // Backspace steps back to 7 and erases the digit there, and an erased digit shows as F, so
        // A5 becomes AF.
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(view->textAt(6, 2), std::string("AF"));
        QCOMPARE(view->selStart(), 7);
        // Return neither inserts text nor moves the caret.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(view->selStart(), 7);
        // At 7 the digit is already F, so the text stays AF and only the caret moves on.
        QTest::keyClick(view, Qt::Key_Delete); // erases the digit under the caret, moves on
        QCOMPARE(view->textAt(6, 2), std::string("AF"));
        QCOMPARE(view->selStart(), 8);

        // Clipboard, undo and select-all never act; Ctrl+V types 16h in the character column.
        QGuiApplication::clipboard()->setText(QStringLiteral("00 11 22 33"));
        view->setCaret(36);
        // Ctrl+V is the control code 16h, typed into byte 0 instead of pasting the clipboard text.
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view->textAt(views::hexFieldPos(0), 2), std::string("16"));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        // The length is unchanged after Ctrl+Z and Ctrl+A: neither one inserted or removed text.
        QCOMPARE(view->length(), 2942);
        QCOMPARE(view->textAt(views::hexFieldPos(2), 2), std::string("01"));

        // Text from outside the program's own operations gets no way in: not a middle-click paste,
        // not a drop, not an input method.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"), QClipboard::Selection);
        QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, QPoint(20, 8));
        // The drop event does not take ownership of its mime data, so it is deleted once the event
        // has been sent.
        auto* pasted = new QMimeData;
        pasted->setText(QStringLiteral("dropped"));
        // Sent straight to the viewport, so the view's drop handling is tested without a drag.
        QDropEvent drop(QPointF(20, 8), Qt::CopyAction, pasted, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &drop);
        delete pasted;
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("ime"));
        QCoreApplication::sendEvent(view, &composed);
        QVERIFY(!view->canPaste());
        QCOMPARE(view->length(), 2942);
        // The document's count includes one final paragraph separator, hence the minus one; it
        // runs 63 below the view's own length.
        QCOMPARE(view->document()->characterCount() - 1, 2942 - 63);
        QVERIFY(view->document()->toPlainText().indexOf(QLatin1String("pasted")) < 0);
        QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!view->acceptDrops());
        QVERIFY(!view->isUndoRedoEnabled());

        // The scratchpad view of the same workspace takes its own keys.
        app::HexPageView* scratchpad = form.RichEdit[3];
        scratchpad->setFocus();
        QVERIFY(scratchpad->hasFocus());
        scratchpad->setCaret(6);
        // Only the first digit is typed; the other keeps its erased F, giving 7F.
        QTest::keyClicks(scratchpad, QStringLiteral("7"));
        QCOMPARE(scratchpad->textAt(6, 2), std::string("7F"));
        QCOMPARE(form.RichEdit[0]->textAt(6, 2), std::string("16")); // unchanged by the scratchpad key
    }

    // The real message box, once: modal, with the caption and text it was given.
    void realMessageBoxShowsTextAndCaption()
    {
        // The real platform, so an actual modal QMessageBox is shown.
        app::QtPlatform platform;
        QString seenTitle;
        QString seenText;
        // The timer fires inside the box's modal loop, reads the box and clicks OK, which lets
        // showMessage return.
        QTimer::singleShot(100, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Without a modal box the strings stay empty and the comparisons below fail.
            if (!box)
                return;
            seenTitle = box->windowTitle();
            seenText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        platform.showMessage(nullptr, utf8("Чтение завершено"), QStringLiteral("OK"),
                             app::Platform::Icon::Information);
        QCOMPARE(seenTitle, QStringLiteral("OK"));
        QCOMPARE(seenText, utf8("Чтение завершено"));
    }

    // Not a check: keeps the picture in docs/ current when asked for (ORVALIN_SCREENSHOT=file):
    // the window after a scan of two chips and a read of the sample image.
    void screenshotOfTheMainWindow()
    {
        // Either variable turns the test on; with both empty it is skipped.
        const QString target = qEnvironmentVariable("ORVALIN_SCREENSHOT");
        const QString compared = qEnvironmentVariable("ORVALIN_COMPARE_SCREENSHOT");
        if (target.isEmpty() && compared.isEmpty())
            QSKIP("set ORVALIN_SCREENSHOT (and ORVALIN_COMPARE_SCREENSHOT) to files to save pictures of "
                  "the window; ORVALIN_DARK_PALETTE=1 pictures it on a dark desktop");
        if (qEnvironmentVariableIsSet("ORVALIN_DARK_PALETTE")) {
            // A dark desktop's palette, as a dark GTK or KDE theme hands it to Qt.
            QPalette dark;
            dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
            dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
            dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            dark.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
            dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
            dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
            dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
            dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
            dark.setColor(QPalette::HighlightedText, Qt::white);
            dark.setColor(QPalette::ToolTipBase, QColor(0x44, 0x44, 0x30));
            dark.setColor(QPalette::ToolTipText, QColor(0xe6, 0xe6, 0xe6));
            dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
            dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
            dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
            QApplication::setPalette(dark);
        }
        link::VirtualClock clock;
        // Two generated chips; only device 0 gets the sample image.
        sim::SimulatedBench bench(sim::generateRoms(2, 1));
        QFile sample(QStringLiteral(ORVALIN_ASSETS_DIR "/sample.bin"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray image = sample.readAll();
        std::copy(image.begin(), image.end(), bench.device(0).memory().begin());
        // The simulated opener answers to this name, which the port box is given below.
        sim::SimPortOpener opener(bench, clock, "/dev/ttyUSB0");
        QFile picture(QStringLiteral(ORVALIN_ASSETS_DIR "/DS24B33.jpg"));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        const QByteArray bytes = picture.readAll();
        // The shipped diagram is used, and the form runs on the virtual clock.
        StartUp start(opener, &bytes, clock);
        TForm1& form = *start.form;
        form.show();
        form.ComboBox1->setEditText(QStringLiteral("/dev/ttyUSB0"));
        form.Button3Click();
        form.Button5Click();
        form.setGridCurrentRow(1);
        form.Select1Click();
        form.Button1Click();
        // Caret at the start, so the picture shows the view from its top.
        form.RichEdit[0]->setCaret(0);
        // Lets pending paint and layout events run before the window is grabbed.
        QCoreApplication::processEvents();
        QCOMPARE(start.platform.texts(), QStringList({utf8("Поиск завершён"), utf8("Чтение завершено")}));
        if (!target.isEmpty())
            QVERIFY(form.grab().save(target));
        if (compared.isEmpty())
            return;
        // The chip against a file that differs in a few bytes.
        QTemporaryDir dir;
        QByteArray changed = image;
        // XOR with 20h flips one bit, so each of these six bytes differs from the chip, and
        // exactly six get marked.
        for (int k : {0x05, 0x06, 0x21, 0x3A, 0x3B, 0x3C})
            changed[k] = static_cast<char>(changed[k] ^ 0x20);
        const QString file = dir.filePath(QStringLiteral("release-2.hex"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Written as Intel HEX, so the compare goes through the file-format decoder.
        out.write(files::encodeImage(std::vector<std::uint8_t>(changed.begin(), changed.end()),
                                     files::ImageFormat::IntelHex));
        out.close();
        // The queued answer is handed to the open dialog instead of asking the user.
        start.platform.openFileAnswers.push_back(file);
        form.CompareFile1Click();
        QCOMPARE(form.RichEdit[0]->markedBytes().size(), std::size_t(6));
        QCoreApplication::processEvents();
        QVERIFY(form.grab().save(compared));
    }
};

// Q_OBJECT sits in this source file, so the moc output is included here for the test class.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
