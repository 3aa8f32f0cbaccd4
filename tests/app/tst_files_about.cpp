#include "app/about_box.h"
#include "app/main_window.h"
#include "app/window_texts.h"
#include "files/image_file.h"
#include "files/image_formats.h"
#include "gui_bench.h"
#include "link/serial_port.h"
#include "recording_platform.h"
#include "views/hex_page.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace orvalin;
using app::RecordingPlatform;
using app::TForm1;

namespace
{

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray viewBytes(views::PageView& view)
{
    QByteArray bytes;
    for (int k = 0; k < 512; ++k)
        bytes += static_cast<char>(views::GetViewByte(view, k).value_or(0));
    return bytes;
}

// The main window, with a scratch directory for its files.
struct Window {
    Window()
    {
        form = std::make_unique<TForm1>(platform, opener, link::systemClock(), testing::testResources());
        form->show();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    link::SerialPortOpener opener;
    RecordingPlatform platform;
    std::unique_ptr<TForm1> form;
};

} // namespace

class FilesAboutTest : public QObject
{
    Q_OBJECT
private slots:
    void loadsAnyLength_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("100 bytes") << 100;
        QTest::newRow("512 bytes") << 512;
        QTest::newRow("1000 bytes") << 1000;
    }
    void loadsAnyLength()
    {
        QFETCH(int, size);
        Window window;
        const QByteArray content = pattern(size, 13);
        const QString file = window.path(QStringLiteral("image.bin"));
        QVERIFY(writeFile(file, content));
        views::PutViewByte(*window.form->RichEdit[1], 0, 0x00); // workspace 1 must stay as it is
        window.form->PageControl1->setCurrentIndex(1);
        window.platform.openFileAnswers.push_back(file);
        window.form->Open1Click();

        QVERIFY(window.platform.boxes.empty());
        const QByteArray shown = viewBytes(*window.form->RichEdit[1]);
        const int used = std::min(size, 512);
        QCOMPARE(shown.left(used), content.left(used));
        QCOMPARE(shown.mid(used), QByteArray(512 - used, '\xFF'));
        QCOMPARE(window.form->RichEdit[1]->length(), 2942);
        QCOMPARE(window.form->DataMemoryFileName(), file);
        QCOMPARE(window.form->StaticText1->text(), QStringLiteral("Data Memory file: ") + file);
        QCOMPARE(window.form->Edit1->text(), QStringLiteral("DS24B33"));
        QCOMPARE(views::GetViewByte(*window.form->RichEdit[0], 0), std::optional<std::uint8_t>(0xFF));
    }

    void aLoadedCarriageReturnShowsAsTheSubstitute()
    {
        Window window;
        const QString file = window.path(QStringLiteral("cr.bin"));
        QVERIFY(writeFile(file, QByteArray("\x0D\xFF", 2)));
        window.platform.openFileAnswers.push_back(file);
        window.form->Open1Click();
        views::PageView& view = *window.form->RichEdit[0];
        QCOMPARE(view.textAt(views::hexFieldPos(0), 2), std::string("0D"));
        QCOMPARE(view.textAt(views::charCellPos(0), 1), std::string("\x1F"));
        QCOMPARE(view.textAt(views::charCellPos(1), 1), std::string("\xFF"));
    }

    // A file that cannot be opened changes nothing: not the view, the name or the status line.
    void aFailedLoadLeavesEverythingAsItWas()
    {
        Window window;
        const QString good = window.path(QStringLiteral("good.bin"));
        QVERIFY(writeFile(good, pattern(512, 1)));
        window.platform.openFileAnswers.push_back(good);
        window.form->Open1Click();
        const std::string before = window.form->RichEdit[0]->text();

        const QString missing = window.path(QStringLiteral("missing.bin"));
        window.platform.openFileAnswers.push_back(missing);
        window.form->Open1Click();
        QCOMPARE(window.platform.boxes.size(), std::size_t(1));
        QCOMPARE(window.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY(window.platform.boxes[0].text.contains(missing));
        QVERIFY(!window.platform.boxes[0].detail.isEmpty());
        QCOMPARE(window.form->RichEdit[0]->text(), before);
        QCOMPARE(window.form->DataMemoryFileName(), good);
        QCOMPARE(window.form->StaticText1->text(), QStringLiteral("Data Memory file: ") + good);
    }

    void cancelledDialogsDoNothing()
    {
        Window window;
        window.form->Open1Click();
        window.form->Saveas1Click();
        QCOMPARE(window.platform.openDialogs, 1);
        QCOMPARE(window.platform.saveDialogs, 1);
        QVERIFY(window.form->DataMemoryFileName().isEmpty());
        QVERIFY(window.platform.boxes.empty());
    }

    // A fresh view saves as 512 bytes of FFh, to exactly the name chosen; "Save" then asks again
    // for a name, as "dump" does not end in BIN.
    void saveAsUsesTheNameAsChosen()
    {
        Window window;
        const QString dump = window.path(QStringLiteral("dump"));
        window.platform.saveFileAnswers.push_back(dump);
        window.form->Saveas1Click();
        QCOMPARE(readFile(dump), QByteArray(512, '\xFF'));
        QCOMPARE(window.form->DataMemoryFileName(), dump);
        QCOMPARE(window.form->StaticText1->text(), QStringLiteral("Data Memory file: ") + dump);
        QVERIFY(QDir(window.dir.path()).entryList(QDir::Files).filter(QStringLiteral("dump")).size() == 1);

        window.form->Save1Click();
        QCOMPARE(window.platform.saveDialogs, 2);
        QVERIFY(window.platform.boxes.empty()); // no confirmation for a name not ending in BIN
    }

    void saveWithoutAFileIsSaveAs()
    {
        Window window;
        const QString file = window.path(QStringLiteral("first.BIN"));
        window.platform.saveFileAnswers.push_back(file);
        window.form->Save1Click();
        QCOMPARE(window.platform.saveDialogs, 1);
        QCOMPARE(readFile(file).size(), 512);
    }

    void saveAsksBeforeOverwriting_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void saveAsksBeforeOverwriting()
    {
        QFETCH(bool, ok);
        Window window;
        const QString file = window.path(QStringLiteral("chip.Bin"));
        const QByteArray original = pattern(512, 9);
        QVERIFY(writeFile(file, original));
        window.platform.openFileAnswers.push_back(file);
        window.form->Open1Click();
        views::PutViewByte(*window.form->RichEdit[0], 5, 0x42);

        window.platform.okCancelAnswers.push_back(ok);
        window.form->Save1Click();
        QCOMPARE(window.platform.boxes.size(), std::size_t(1));
        QVERIFY(window.platform.boxes[0].question);
        QCOMPARE(window.platform.boxes[0].text, utf8("Текущий файл будет перезаписан, продолжить?"));
        QCOMPARE(window.platform.boxes[0].caption, QString());
        QCOMPARE(window.platform.saveDialogs, 0);
        QByteArray expected = original;
        if (ok)
            expected[5] = 0x42;
        QCOMPARE(readFile(file), expected);
    }

    // Intel HEX, S-record and the hex dump load by content (holes read FFh) and save by extension.
    void imagesInEveryFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<files::ImageFormat>("format");
        QTest::newRow("Intel HEX") << QStringLiteral("chip.hex") << files::ImageFormat::IntelHex;
        QTest::newRow("S-record") << QStringLiteral("chip.s19") << files::ImageFormat::SRecord;
        QTest::newRow("hex dump") << QStringLiteral("chip.txt") << files::ImageFormat::HexDump;
    }
    void imagesInEveryFormat()
    {
        QFETCH(QString, name);
        QFETCH(files::ImageFormat, format);
        Window window;
        const QByteArray content = pattern(512, 21);
        const QString file = window.path(QStringLiteral("loaded.") + QFileInfo(name).suffix());
        QVERIFY(writeFile(
            file, files::encodeImage(std::vector<std::uint8_t>(content.begin(), content.end()), format)));
        window.platform.openFileAnswers.push_back(file);
        window.form->Open1Click();
        QVERIFY(window.platform.boxes.empty());
        QCOMPARE(viewBytes(*window.form->RichEdit[0]), content);

        views::PutViewByte(*window.form->RichEdit[0], 0x1FF, 0x5A);
        const QString saved = window.path(name);
        window.platform.saveFileAnswers.push_back(saved);
        window.form->Saveas1Click();
        const auto decoded = files::decodeImage(readFile(saved), 512);
        QVERIFY(decoded.image);
        QCOMPARE(decoded.image->format, format);
        QByteArray expected = content;
        expected[0x1FF] = 0x5A;
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(decoded.image->bytes.data()), 512), expected);
        // Only a name ending in BIN is saved again without the dialog: this one opens it at its name,
        // in its format.
        window.form->Save1Click();
        QCOMPARE(window.platform.saveDialogs, 2);
        QVERIFY(window.platform.boxes.empty());
        QCOMPARE(window.platform.lastFolder, saved);
        QCOMPARE(window.platform.lastSelectedFilter, app::texts::imageFileTypeOf(format));

        const QString holes = window.path(QStringLiteral("holes.hex"));
        QVERIFY(writeFile(holes, ":04010000DEADBEEFC3\n:00000001FF\n"));
        window.platform.openFileAnswers.push_back(holes);
        window.form->Open1Click();
        QByteArray erased(512, '\xFF');
        erased.replace(0x100, 4, QByteArray::fromHex("DEADBEEF"));
        QCOMPARE(viewBytes(*window.form->RichEdit[0]), erased);
    }

    // An image is raw unless a text format's name or the dialog's file type says otherwise: raw bytes
    // that read like text load as they are, under any other name; Save keeps the format it was
    // opened in, so a raw image named fw.hex is never written over as Intel HEX.
    void theFormatAnImageWasOpenedInIsKept()
    {
        Window window;
        QByteArray text("2024: build 17\n:10000000");
        text.append(QByteArray(512 - text.size(), '\xFF'));
        const QString dat = window.path(QStringLiteral("img.dat"));
        QVERIFY(writeFile(dat, text));
        window.platform.openFileAnswers.push_back(dat);
        window.form->Open1Click();
        QVERIFY(window.platform.boxes.empty());
        QCOMPARE(viewBytes(*window.form->RichEdit[0]), text);

        // Intel HEX under its own name, opened with the binary file type chosen: its characters.
        const QByteArray image = pattern(512, 4);
        const QByteArray intel = files::encodeImage(std::vector<std::uint8_t>(image.begin(), image.end()),
                                                    files::ImageFormat::IntelHex);
        const QString hex = window.path(QStringLiteral("fw.hex"));
        QVERIFY(writeFile(hex, intel));
        window.platform.openFileAnswers.push_back(hex);
        window.platform.filterAnswers.push_back(app::texts::imageFileTypeOf(files::ImageFormat::Raw));
        window.form->Open1Click();
        QVERIFY(window.platform.boxes.empty());
        QCOMPARE(viewBytes(*window.form->RichEdit[0]), intel.left(512));

        // Save offers the dialog at fw.hex with the binary type, and writes raw.
        views::PutViewByte(*window.form->RichEdit[0], 7, 0x00);
        window.platform.saveFileAnswers.push_back(hex);
        window.form->Save1Click();
        QCOMPARE(window.platform.saveDialogs, 1);
        QCOMPARE(window.platform.lastFolder, hex);
        QCOMPARE(window.platform.lastSelectedFilter, app::texts::imageFileTypeOf(files::ImageFormat::Raw));
        QByteArray expected = intel.left(512);
        expected[7] = '\0';
        QCOMPARE(readFile(hex), expected);

        // A type chosen in the save dialog decides over the name.
        const QString dump = window.path(QStringLiteral("chip.bin2"));
        window.platform.saveFileAnswers.push_back(dump);
        window.platform.filterAnswers.push_back(app::texts::imageFileTypeOf(files::ImageFormat::HexDump));
        window.form->Saveas1Click();
        const auto decoded = files::decodeImage(readFile(dump), 512);
        QVERIFY(decoded.image);
        QCOMPARE(decoded.image->format, files::ImageFormat::HexDump);
    }

    // A bad record is refused with its line; the view, the file name and the status line stay.
    void aBadRecordIsRefusedWithItsLine()
    {
        Window window;
        const QString good = window.path(QStringLiteral("good.bin"));
        QVERIFY(writeFile(good, pattern(512, 2)));
        window.platform.openFileAnswers.push_back(good);
        window.form->Open1Click();
        const std::string before = window.form->RichEdit[0]->text();

        const QString bad = window.path(QStringLiteral("bad.hex"));
        QVERIFY(writeFile(bad, ":0100000011EE\n:0100010022DC\n:0100020033CA\n:0100030044BB\n:00000001FF\n"));
        window.platform.openFileAnswers.push_back(bad);
        window.form->Open1Click();
        QCOMPARE(window.platform.boxes.size(), std::size_t(1));
        QCOMPARE(window.platform.boxes[0].text, utf8("Не удалось открыть файл ") + bad);
        QCOMPARE(window.platform.boxes[0].detail, utf8("Строка 4: неверная контрольная сумма записи"));
        QCOMPARE(window.form->RichEdit[0]->text(), before);
        QCOMPARE(window.form->DataMemoryFileName(), good);
        QCOMPARE(window.form->StaticText1->text(), QStringLiteral("Data Memory file: ") + good);
    }

    // Comparing with another workspace marks the differing bytes in both views and counts them in the
    // status line; an edit or a file loaded into a view ends the marks.
    void compareMarksTheDifferences()
    {
        Window window;
        app::HexPageView& mine = *window.form->RichEdit[0];
        app::HexPageView& theirs = *window.form->RichEdit[1];
        for (int k : {0x23, 0x24, 0x1FF})
            views::PutViewByte(theirs, k, 0x00);
        window.form->CompareWithWorkspace(2);
        const std::vector<int> differing{0x23, 0x24, 0x1FF};
        QCOMPARE(mine.markedBytes(), differing);
        QCOMPARE(theirs.markedBytes(), differing);
        QCOMPARE(mine.extraSelections().size(), 6); // each byte's hex field and character cell
        QCOMPARE(mine.extraSelections()[0].cursor.selectedText(), QStringLiteral("FF"));
        QCOMPARE(mine.extraSelections()[1].cursor.selectedText(),
                 QString(app::HexPageView::displayChar(0xFF)));
        QCOMPARE(window.form->StaticText2->text(), utf8("Отличий от «Page 2»: 3, первое — по адресу 0023h"));
        QVERIFY(window.form->StaticText2->isVisibleTo(window.form.get()));
        const std::string text = mine.text();

        // Keys go to the view as before, and an edit ends the marks everywhere.
        window.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
        mine.setFocus();
        QVERIFY(mine.hasFocus());
        mine.setCaret(views::hexFieldPos(0));
        QTest::keyClick(&mine, Qt::Key_1);
        QVERIFY(mine.markedBytes().empty());
        QVERIFY(theirs.markedBytes().empty());
        QVERIFY(mine.extraSelections().isEmpty());
        QVERIFY(!window.form->StaticText2->isVisibleTo(window.form.get()));
        QCOMPARE(mine.textAt(views::hexFieldPos(0), 2), std::string("1F"));
        QCOMPARE(mine.text().substr(46), text.substr(46));

        // Against a file, equal; then against one that differs in one byte.
        QByteArray same = viewBytes(mine);
        const QString file = window.path(QStringLiteral("same.hex"));
        QVERIFY(writeFile(file, files::encodeImage(std::vector<std::uint8_t>(same.begin(), same.end()),
                                                   files::ImageFormat::IntelHex)));
        window.platform.openFileAnswers.push_back(file);
        window.form->CompareFile1Click();
        QCOMPARE(window.form->StaticText2->text(), utf8("Совпадает с «same.hex»"));
        QVERIFY(mine.markedBytes().empty());
        same[0x100] = 0x00;
        QVERIFY(writeFile(file, files::encodeImage(std::vector<std::uint8_t>(same.begin(), same.end()),
                                                   files::ImageFormat::IntelHex)));
        window.platform.openFileAnswers.push_back(file);
        window.form->CompareFile1Click();
        QCOMPARE(mine.markedBytes(), std::vector<int>{0x100});
        QCOMPARE(window.form->StaticText2->text(),
                 utf8("Отличий от «same.hex»: 1, первое — по адресу 0100h"));
        // A language switch rewords the status line on screen.
        window.form->English1->trigger();
        QCOMPARE(window.form->StaticText2->text(),
                 utf8("Differences from “same.hex”: 1, the first at 0100h"));
        window.form->Russian1->trigger();
        QCOMPARE(window.form->StaticText2->text(),
                 utf8("Отличий от «same.hex»: 1, первое — по адресу 0100h"));
        QCOMPARE(window.form->DataMemoryFileName(), QString()); // comparing opens nothing
        window.platform.openFileAnswers.push_back(window.path(QStringLiteral("other.bin")));
        QVERIFY(writeFile(window.path(QStringLiteral("other.bin")), pattern(512, 3)));
        window.form->Open1Click();
        QVERIFY(mine.markedBytes().empty());
        QVERIFY(window.form->StaticText2->text().isEmpty());
    }

    void binSuffixTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bin");
        QTest::newRow(".bin") << "a.bin" << true;
        QTest::newRow(".BIN") << "a.BIN" << true;
        QTest::newRow(".Bin") << "a.Bin" << true;
        QTest::newRow("cabin") << "cabin" << true;
        QTest::newRow(".bin2") << "a.bin2" << false;
        QTest::newRow(".hex") << "a.hex" << false;
        QTest::newRow("short") << "in" << false;
        QTest::newRow("empty") << "" << false;
    }
    void binSuffixTest()
    {
        QFETCH(QString, name);
        QFETCH(bool, bin);
        QCOMPARE(files::hasBinSuffix(name), bin);
    }

    // On a full disk the save fails with an error naming the file, and the old file stays intact.
    // It mounts a tiny tmpfs, which needs root: CI runs the suite as root, so it runs there; a
    // developer's run as another user skips it and says so.
    void aFullDiskLeavesTheOldFile()
    {
        if (geteuid() != 0)
            QSKIP("needs root to mount a tiny tmpfs; run the tests as root to include this one");
        QTemporaryDir mountPoint;
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=16k"), QStringLiteral("tmpfs"), mountPoint.path()}) != 0)
            QSKIP("mounting a tmpfs is not allowed here");
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
        } unmount{mountPoint.path()};

        const QString file = mountPoint.filePath(QStringLiteral("chip.bin"));
        const QByteArray original = pattern(512, 3);
        QVERIFY(writeFile(file, original));
        Window window;
        window.platform.openFileAnswers.push_back(file);
        window.form->Open1Click();
        views::PutViewByte(*window.form->RichEdit[0], 0, 0x00);
        // Fill the disk.
        QFile filler(mountPoint.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();

        window.platform.okCancelAnswers.push_back(true);
        window.form->Save1Click();
        QCOMPARE(window.platform.boxes.size(), std::size_t(2)); // the question, then the error
        QCOMPARE(window.platform.boxes[1].caption, QStringLiteral("Error"));
        QVERIFY(window.platform.boxes[1].text.contains(file));
        QVERIFY(!window.platform.boxes[1].detail.isEmpty());
        QCOMPARE(readFile(file), original);
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers

        // Save As onto the full disk: the name and status line keep the old file.
        window.platform.saveFileAnswers.push_back(mountPoint.filePath(QStringLiteral("other.bin")));
        window.form->Saveas1Click();
        QCOMPARE(window.form->DataMemoryFileName(), file);
        QCOMPARE(window.form->StaticText1->text(), QStringLiteral("Data Memory file: ") + file);
    }

    // Each link of the About box on one line, whole, in both languages.
    void aboutLinksAreShownWhole()
    {
        Window window;
        window.form->About1Click();
        app::TAboutBox* box = window.form->AboutBox;
        for (const char* language : {"ru", "en"}) {
            window.form
                ->findChild<QAction*>(
                    QString::fromLatin1(std::string_view(language) == "en" ? "English1" : "Russian1"))
                ->trigger();
            box->adjustSize();
            for (QLabel* link : {static_cast<QLabel*>(box->Label5), static_cast<QLabel*>(box->Label7)}) {
                const QSize needed = link->fontMetrics().size(Qt::TextSingleLine, link->text());
                QVERIFY2(link->width() >= needed.width() && link->height() >= needed.height(),
                         qPrintable(QStringLiteral("%1: %2x%3 for %4x%5")
                                        .arg(link->text())
                                        .arg(link->width())
                                        .arg(link->height())
                                        .arg(needed.width())
                                        .arg(needed.height())));
                QVERIFY(!link->wordWrap());
            }
        }
    }

    // The file dialogs start in the folder last used, remembered from one run to the next, and offer
    // every file after the image formats.
    void dialogsStartInTheLastFolder()
    {
        const QString settings = testing::freshSettingsFile();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
        const QString saved = dir.filePath(QStringLiteral("elsewhere/chip.hex"));
        {
            link::SerialPortOpener opener;
            RecordingPlatform platform;
            TForm1 form(platform, opener, link::systemClock(), testing::testResources(settings));
            form.Open1Click();
            QCOMPARE(platform.lastFolder, QString()); // the working directory at first
            QVERIFY(platform.lastFilter.endsWith(utf8(";;Все файлы (*)")));
            platform.saveFileAnswers.push_back(saved);
            form.Saveas1Click();
            form.Open1Click();
            QCOMPARE(platform.lastFolder, dir.filePath(QStringLiteral("elsewhere")));
        }
        link::SerialPortOpener opener;
        RecordingPlatform platform;
        TForm1 form(platform, opener, link::systemClock(), testing::testResources(settings));
        form.CompareFile1Click();
        QCOMPARE(platform.lastFolder, dir.filePath(QStringLiteral("elsewhere")));
    }

    void aboutBoxIsModelessAndSingle()
    {
        Window window;
        TForm1& form = *window.form;
        form.About1Click();
        app::TAboutBox* box = form.AboutBox;
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("About Tessaloy"));
        form.About1Click();
        QCOMPARE(form.findChildren<app::TAboutBox*>().size(), 1);
        QVERIFY(form.Button3->isEnabled()); // the main window stays usable

        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->isVisible());
        form.About1Click();
        QVERIFY(box->isVisible());
        QTest::mouseClick(box->OKButton, Qt::LeftButton);
        QVERIFY(!box->isVisible());
    }

    void aboutLinksGoToTheProjectsPages()
    {
        Window window;
        TForm1& form = *window.form;
        form.About1Click();
        app::TAboutBox* box = form.AboutBox;
        QCOMPARE(box->Label5->text(), utf8("шлюза Merrowgate"));

        QTest::mouseMove(box->Label5);
        QTest::mouseMove(box->Label5, QPoint(3, 3));
        QCOMPARE(box->Label5->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(box->Label5, Qt::LeftButton);
        QTest::mouseClick(box->Label7, Qt::LeftButton);
        QCOMPARE(window.platform.openedUrls.size(), std::size_t(2));
        const QUrl bridge = window.platform.openedUrls[0];
        const QUrl home = window.platform.openedUrls[1];
        QVERIFY(bridge.isLocalFile() && bridge.path().endsWith(QLatin1String("/bridge-protocol.html")));
        QVERIFY(home.isLocalFile() && home.path().endsWith(QLatin1String("/index.html")));
        QVERIFY(QFileInfo::exists(bridge.toLocalFile()));
        QVERIFY(QFileInfo::exists(home.toLocalFile()));
        QVERIFY(box->isVisible()); // a click leaves the box open
        QCOMPARE(box->Label7->text(), home.toString());
        // The missing-picture message names the same home page.
        QVERIFY(app::texts::missingPicture(home.toString())
                    .endsWith(utf8("программы с сайта ") + home.toString()));
    }
};

QTEST_MAIN(FilesAboutTest)
#include "tst_files_about.moc"
