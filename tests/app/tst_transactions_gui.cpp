#include "gui_bench.h"
#include "sim/ds24b33_model.h"
#include "views/hex_page.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvalin;
using testing::GuiBench;

namespace
{

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

std::vector<std::uint8_t> bytesOf(views::PageView& view, int count)
{
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < count; ++k)
        bytes.push_back(views::GetViewByte(view, k).value_or(0));
    return bytes;
}

bool onlyConnectEnabled(const app::TForm1& form)
{
    return form.Button3->isEnabled() && !form.Button4->isEnabled() && !form.Button1->isEnabled() &&
           !form.Button5->isEnabled() && !form.Button8->isEnabled();
}

// Records, at the moment a box is shown, whether the progress window stood and the port was open.
struct BoxWitness {
    bool progressShown = false;
    bool connected = false;
    void watch(GuiBench& gui)
    {
        gui.platform.whileShown = [this, &gui](const app::RecordingPlatform::Box&) {
            progressShown = gui.form->LBar() && gui.form->LBar()->isVisible();
            connected = gui.form->connected();
        };
    }
};

// A command of the main window, as a table row names it.
using Handler = void (app::TForm1::*)();

} // namespace

Q_DECLARE_METATYPE(Handler)

namespace
{

// A "handler" column with a row for each command that addresses the selected chip (Copy Scratchpad
// on request: it does not prove the chip is there first).
void addChipCommandRows(bool withCopy)
{
    using app::TForm1;
    QTest::addColumn<Handler>("handler");
    QTest::newRow("Read Data Memory") << Handler(&TForm1::Button1Click);
    QTest::newRow("Write Data Memory") << Handler(&TForm1::Button2Click);
    QTest::newRow("Read Scratchpad") << Handler(&TForm1::Button6Click);
    QTest::newRow("Write Scratchpad") << Handler(&TForm1::Button7Click);
    if (withCopy)
        QTest::newRow("Copy Scratchpad") << Handler(&TForm1::Button8Click);
}

} // namespace

class TransactionsGuiTest : public QObject
{
    Q_OBJECT
private slots:
    void scanListsEveryDeviceAndSelectionTakesARow()
    {
        const auto roms = sim::generateRoms(3, 21);
        GuiBench gui(roms);
        gui.connect();
        BoxWitness witness;
        witness.watch(gui);
        gui.form->Button5Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Поиск завершён")});
        QCOMPARE(gui.platform.boxes[0].caption, QStringLiteral("OK"));
        QVERIFY(!witness.progressShown); // freed before the success box
        QVERIFY(gui.form->connected());
        QCOMPARE(gui.form->DeviceCount(), 3);
        QCOMPARE(gui.form->Edit2->text(), QStringLiteral("3"));
        QCOMPARE(gui.form->gridRowCount(), 4);
        QSet<QString> listed;
        for (int row = 1; row <= 3; ++row) {
            QCOMPARE(gui.form->gridCell(0, row), QString::number(row));
            listed << gui.form->gridCell(1, row);
        }
        QSet<QString> expected;
        for (const auto& rom : roms)
            expected << QString::fromStdString(onewire::RomText(rom));
        QCOMPARE(listed, expected);

        QCOMPARE(gui.form->markedGridRow(), 0); // nothing selected yet
        gui.form->setGridCurrentRow(2);
        gui.form->Select1Click();
        const QString text = gui.form->gridCell(1, 2);
        QCOMPARE(gui.form->Edit3->text(), text);
        QCOMPARE(QString::fromStdString(onewire::RomText(gui.form->SelectedRom())), text);
        // The mark follows Select ROM, not the highlight.
        QCOMPARE(gui.form->markedGridRow(), 2);
        gui.form->setGridCurrentRow(3);
        QCOMPARE(gui.form->markedGridRow(), 2);
        QVERIFY(gui.form->StringGrid1->item(1, 0)->font().bold());
        QVERIFY(!gui.form->StringGrid1->item(2, 1)->font().bold());
        QCOMPARE(gui.form->StringGrid1->item(1, 1)->font().family(), gui.form->StringGrid1->font().family());

        // A second scan starts from nothing, and keeps the selection.
        gui.bench.bus.detach(0);
        gui.bench.bus.detach(1);
        gui.form->Button5Click();
        QCOMPARE(gui.form->gridRowCount(), 2);
        QCOMPARE(gui.form->gridCell(1, 1), QString::fromStdString(onewire::RomText(roms[2])));
        QCOMPARE(gui.form->Edit3->text(), text);
        QCOMPARE(gui.form->markedGridRow(), gui.form->gridCell(1, 1) == text ? 1 : 0);
    }

    void selectionRefusesAnEmptyRow()
    {
        GuiBench gui({});
        gui.connect();
        gui.form->Button5Click(); // nobody answers: two ones at bit 0
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Ошибка, с шины считаны две единицы")});
        QCOMPARE(gui.form->Edit2->text(), QStringLiteral("0"));
        gui.platform.clear();
        gui.form->setGridCurrentRow(1);
        gui.form->Select1Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Не выбрана строка, содержащая ROM")});
        QCOMPARE(gui.form->Edit3->text(), QStringLiteral("FF FF FF FF FF FF FF FF "));
        QCOMPARE(gui.form->SelectedRom(), onewire::RomCode{});
    }

    // Before any selection there is no chip to address: each memory and scratchpad command says so
    // and sends nothing (the all-zero ROM code the window starts with is nobody's).
    void commandsBeforeASelectionSendNothing_data() { addChipCommandRows(true); }
    void commandsBeforeASelectionSendNothing()
    {
        QFETCH(Handler, handler);
        GuiBench gui({sim::makeRom(5)});
        gui.connect();
        (gui.form.get()->*handler)();
        QCOMPARE(gui.platform.texts(),
                 QStringList{utf8("Ошибка, устройство не выбрано: выполните поиск и выберите ROM в "
                                  "списке (Select ROM)")});
        QCOMPARE(gui.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY(gui.packets().isEmpty());
        QVERIFY(gui.form->connected());
    }

    // A chip of a family the program does not program can be listed and selected, but no chip
    // command is sent to it: a box names it, and the line stays connected.
    void aChipOfAnotherFamilyGetsNoCommand_data() { addChipCommandRows(true); }
    void aChipOfAnotherFamilyGetsNoCommand()
    {
        QFETCH(Handler, handler);
        const onewire::RomCode rom = sim::makeRom(0x5152, 0x2D);
        GuiBench gui({rom});
        gui.connect();
        QVERIFY(gui.select(rom));
        (gui.form.get()->*handler)();
        QCOMPARE(gui.platform.texts(),
                 QStringList{utf8("Устройство %1 (семейство 2Dh) не поддерживается: программа работает с "
                                  "DS24B33 (семейство 23h). Команда не выполнялась.")
                                 .arg(QString::fromStdString(onewire::RomText(rom)).trimmed())});
        QVERIFY(gui.packets().isEmpty());
        QVERIFY(gui.form->connected());
        QCOMPARE(gui.form->RichEdit[0]->text(), views::erasedText(512));
    }

    // A selected chip that is no longer on the bus: the transaction stops after the proof, says so,
    // and changes nothing it would have filled; the line stays connected.
    void anAbsentChipIsReportedAndTheConnectionKept_data() { addChipCommandRows(false); }
    void anAbsentChipIsReportedAndTheConnectionKept()
    {
        QFETCH(Handler, handler);
        const onewire::RomCode rom = sim::makeRom(6);
        GuiBench gui({rom});
        gui.connect();
        QVERIFY(gui.select(rom));
        gui.bench.bus.detach(0);
        for (QLineEdit* field : {gui.form->Edit4, gui.form->Edit5, gui.form->Edit6, gui.form->Edit7})
            field->setText(QStringLiteral("77"));
        BoxWitness witness;
        witness.watch(gui);
        (gui.form.get()->*handler)();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Ошибка, устройство с выбранным ROM не отвечает")});
        QCOMPARE(gui.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY(!witness.progressShown);
        QVERIFY(!gui.form->LBar());
        QVERIFY(gui.form->connected());
        QVERIFY(gui.form->Button1->isEnabled());
        for (QLineEdit* field : {gui.form->Edit4, gui.form->Edit5, gui.form->Edit6, gui.form->Edit7})
            QCOMPARE(field->text(), QStringLiteral("77"));
        for (std::size_t view = 0; view < 6; ++view)
            QCOMPARE(gui.form->RichEdit[view]->text(), views::erasedText(view < 3 ? 512 : 32));
    }

    void readIntoTheActiveWorkspaceOnly()
    {
        const onewire::RomCode rom = sim::makeRom(77);
        GuiBench gui({rom});
        auto& memory = gui.bench.device(0).memory();
        for (int i = 0; i < 512; ++i)
            memory[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 1);
        gui.connect();
        QVERIFY(gui.select(rom));
        gui.form->Edit4->setText(QStringLiteral("12"));
        gui.form->PageControl1->setCurrentIndex(1);
        BoxWitness witness;
        witness.watch(gui);
        gui.form->Button1Click();

        QCOMPARE(gui.platform.texts(), QStringList{utf8("Чтение завершено")});
        QVERIFY(!witness.progressShown);
        QVERIFY(!gui.form->LBar());
        QVERIFY(gui.form->connected());
        QVERIFY(std::equal(memory.begin(), memory.end(), bytesOf(*gui.form->RichEdit[1], 512).begin()));
        for (std::size_t other : {0U, 2U, 3U, 4U, 5U})
            QCOMPARE(gui.form->RichEdit[other]->text(), views::erasedText(other < 3 ? 512 : 32));
        QCOMPARE(gui.form->Edit7->text(), QStringLiteral("FF")); // the byte after 01FFh
        QCOMPARE(gui.form->Edit4->text(), QStringLiteral("12"));
    }

    void writeFromTheActiveWorkspace()
    {
        const onewire::RomCode rom = sim::makeRom(78);
        GuiBench gui({rom});
        gui.connect();
        QVERIFY(gui.select(rom));
        gui.form->PageControl1->setCurrentIndex(2);
        views::PageView& view = *gui.form->RichEdit[2];
        for (int k = 0; k < 512; ++k)
            views::PutViewByte(view, k, static_cast<std::uint8_t>(255 - k % 251));
        view.replaceAt(views::hexFieldPos(9), "ab"); // lower case reads alike
        gui.form->Button2Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Запись завершена")});
        const auto& memory = gui.bench.device(0).memory();
        QCOMPARE(std::vector<std::uint8_t>(memory.begin(), memory.end()), bytesOf(view, 512));
        QCOMPARE(memory[9], std::uint8_t{0xAB});
        QCOMPARE(gui.form->Edit7->text(), QStringLiteral("AA"));
        QVERIFY(gui.form->connected());
    }

    // Before the write the chip's memory is kept in a file, which the success box names; with Back Up
    // Before Writing off (remembered) nothing is kept.
    void aWriteKeepsTheOldMemoryFirst()
    {
        const onewire::RomCode rom = sim::makeRom(81);
        const QString settings = testing::freshSettingsFile();
        const QString folder =
            testing::testBackupRoot() + u'/' + QString::fromStdString(onewire::RomText(rom)).remove(u' ');
        std::array<std::uint8_t, 512> before{};
        {
            GuiBench gui({rom}, nullptr, settings);
            for (std::size_t k = 0; k < before.size(); ++k)
                before[k] = static_cast<std::uint8_t>(k * 5 + 1);
            gui.bench.device(0).memory() = before;
            gui.connect();
            QVERIFY(gui.select(rom));
            views::PageView& view = *gui.form->RichEdit[0];
            for (int k = 0; k < 512; ++k)
                views::PutViewByte(view, k, static_cast<std::uint8_t>(k * 3));
            QVERIFY(gui.form->BackUp1->isChecked()); // on from the start
            gui.form->CompareWithWorkspace(2);
            QCOMPARE(gui.form->RichEdit[1]->markedBytes().size(), std::size_t(512 - 2)); // 00h, FFh alike
            gui.form->Button2Click();
            QVERIFY(gui.form->RichEdit[1]->markedBytes().empty()); // a transaction ends a comparison
            QVERIFY(gui.form->StaticText2->text().isEmpty());
            QCOMPARE(gui.platform.texts(), QStringList{utf8("Запись завершена")});
            const QString prefix = utf8("Прежнее содержимое памяти сохранено в ");
            const QString detail = gui.platform.boxes[0].detail;
            QVERIFY2(detail.startsWith(prefix), qPrintable(detail));
            const QString path = detail.mid(prefix.size());
            QVERIFY2(path.startsWith(folder + u'/'), qPrintable(path));
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray(reinterpret_cast<const char*>(before.data()), 512));
            const auto& memory = gui.bench.device(0).memory();
            QCOMPARE(std::vector<std::uint8_t>(memory.begin(), memory.end()), bytesOf(view, 512));
            gui.form->BackUp1->trigger();
        }
        GuiBench gui({rom}, nullptr, settings);
        QVERIFY(!gui.form->BackUp1->isChecked());
        gui.connect();
        QVERIFY(gui.select(rom));
        const auto backupsBefore = QDir(folder).count();
        gui.form->Button2Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Запись завершена")});
        QCOMPARE(gui.platform.boxes[0].detail, QString());
        QCOMPARE(QDir(folder).count(), backupsBefore);
    }

    // A backup that cannot be saved stops the write before anything reaches the chip.
    void aBackupThatCannotBeSavedWritesNothing()
    {
        const onewire::RomCode rom = sim::makeRom(82);
        GuiBench gui({rom});
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        app::Form1Resources resources = testing::testResources();
        resources.backupRoot = blocker.fileName() + QStringLiteral("/backups");
        gui.form = std::make_unique<app::TForm1>(gui.platform, gui.opener, gui.clockInUse, resources);
        gui.form->show();
        gui.connect();
        QVERIFY(gui.select(rom));
        views::PutViewByte(*gui.form->RichEdit[0], 0, 0x00);
        const auto memory = gui.bench.device(0).memory();
        const auto scratchpad = gui.bench.device(0).scratchpad();
        gui.form->Button2Click();
        QCOMPARE(gui.platform.boxes.size(), std::size_t(1));
        QVERIFY2(gui.platform.boxes[0].text.startsWith(
                     utf8("Не удалось сохранить резервную копию памяти в ") + blocker.fileName()),
                 qPrintable(gui.platform.boxes[0].text));
        QVERIFY(gui.platform.boxes[0].text.endsWith(utf8("Запись не выполнялась.")));
        QVERIFY(!gui.platform.boxes[0].detail.isEmpty()); // what the system said
        QVERIFY(gui.bench.device(0).memory() == memory);
        QVERIFY(gui.bench.device(0).scratchpad() == scratchpad); // not even the scratchpad was written
        QVERIFY(gui.form->connected());
    }

    // Write, read back and copy the scratchpad by hand through the four fields.
    void scratchpadByHand()
    {
        const onewire::RomCode rom = sim::makeRom(79);
        GuiBench gui({rom});
        gui.connect();
        QVERIFY(gui.select(rom));
        gui.form->PageControl1->setCurrentIndex(1);
        views::PageView& scratchpad = *gui.form->RichEdit[4];
        for (int k = 0; k < 32; ++k)
            views::PutViewByte(scratchpad, k, static_cast<std::uint8_t>(0x40 + k));
        gui.form->Edit4->setText(QStringLiteral("a07")); // two digits count, the rest is ignored
        gui.form->Edit5->setText(QStringLiteral("01"));
        gui.form->Button7Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Запись завершена")});
        QCOMPARE(gui.form->Edit7->text(), QStringLiteral("FF"));

        gui.platform.clear();
        gui.form->RichEdit[4]->setText(views::erasedText(32));
        for (QLineEdit* field : {gui.form->Edit4, gui.form->Edit5, gui.form->Edit6})
            field->setText(QStringLiteral("77")); // each must come from the chip
        gui.form->Button6Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Чтение завершено")});
        QCOMPARE(gui.form->Edit4->text(), QStringLiteral("A0"));
        QCOMPARE(gui.form->Edit5->text(), QStringLiteral("01"));
        QCOMPARE(gui.form->Edit6->text(), QStringLiteral("1F"));
        QCOMPARE(views::GetViewByte(scratchpad, 0), std::optional<std::uint8_t>(0x40));
        QCOMPARE(views::GetViewByte(scratchpad, 31), std::optional<std::uint8_t>(0x5F));

        gui.platform.clear();
        gui.form->Button8Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Копирование завершено")});
        QCOMPARE(gui.form->Edit7->text(), QStringLiteral("AA"));
        QCOMPARE(gui.bench.device(0).memory()[0x1A0], std::uint8_t{0x40});
        QCOMPARE(gui.bench.device(0).memory()[0x1BF], std::uint8_t{0x5F});
        QVERIFY(!gui.form->LBar());
    }

    // Any link failure: the error box while the progress window still stands and the port is
    // open, then the window goes, the port closes, and nothing more goes on the wire.
    void linkFailures_data()
    {
        using app::TForm1;
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<bool>("send");
        QTest::addColumn<int>("at"); // packet number within the transaction
        const std::pair<const char*, Handler> handlers[] = {
            {"Button1", &TForm1::Button1Click}, {"Button2", &TForm1::Button2Click},
            {"Button5", &TForm1::Button5Click}, {"Button6", &TForm1::Button6Click},
            {"Button7", &TForm1::Button7Click}, {"Button8", &TForm1::Button8Click}};
        for (const auto& [name, handler] : handlers) {
            QTest::addRow("%s send at the first packet", name) << handler << true << 1;
            QTest::addRow("%s send in the middle", name) << handler << true << 12;
        }
        // The memory and scratchpad transactions but Copy first prove that the chip is there.
        const int proof = 15;
        QTest::newRow("Button1 reply in the proof") << Handler(&TForm1::Button1Click) << false << 12;
        QTest::newRow("Button1 reply at the first data byte")
            << Handler(&TForm1::Button1Click) << false << proof + 14;
        QTest::newRow("Button2 reply in phase B")
            << Handler(&TForm1::Button2Click) << false << proof + 48 + 15;
        QTest::newRow("Button5 reply at bit 0") << Handler(&TForm1::Button5Click) << false << 3;
        QTest::newRow("Button6 reply at data byte 10")
            << Handler(&TForm1::Button6Click) << false << proof + 11 + 3 + 11;
        QTest::newRow("Button7 reply at the last read")
            << Handler(&TForm1::Button7Click) << false << proof + 48;
        QTest::newRow("Button8 reply at the status") << Handler(&TForm1::Button8Click) << false << 15;
    }
    void linkFailures()
    {
        QFETCH(Handler, handler);
        QFETCH(bool, send);
        QFETCH(int, at);
        GuiBench gui({sim::makeRom(80)});
        gui.connect();
        QVERIFY(gui.select(sim::makeRom(80)));
        gui.form->Edit6->setText(QStringLiteral("1F"));
        gui.form->BackUp1->setChecked(false); // the failures are placed in the write itself
        const QString edit7Before = gui.form->Edit7->text();
        if (send)
            gui.opener.lastTransport()->failWriteAt = gui.opener.lastTransport()->writes() + at;
        else
            gui.bench.bridge.faults.silentFrom = static_cast<int>(gui.bench.bridge.stats().packets) + at;
        BoxWitness witness;
        witness.watch(gui);
        (gui.form.get()->*handler)();

        QCOMPARE(gui.platform.texts(),
                 QStringList{send ? utf8("Ошибка загрузки пакета") : utf8("Ошибка приёма пакета")});
        QCOMPARE(gui.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY(witness.progressShown);
        QVERIFY(witness.connected);
        QVERIFY(!gui.form->LBar());
        QVERIFY(!gui.form->connected());
        QVERIFY(onlyConnectEnabled(*gui.form));
        // Nothing after a failed send; after an unanswered read only reads that did not wait for it.
        const QStringList packets = gui.packets();
        if (send) {
            QCOMPARE(packets.size(), at - 1);
        } else {
            QVERIFY(packets.size() >= at);
            for (qsizetype i = at; i < packets.size(); ++i)
                QVERIFY2(packets[i] == QLatin1String("62") || packets[i] == QLatin1String("64"),
                         qPrintable(packets[i]));
        }
        if (handler == &app::TForm1::Button8Click)
            QCOMPARE(gui.form->Edit7->text(), edit7Before);
    }

    // A scan that fails in its third pass keeps the two rows it listed.
    void failedScanKeepsItsRows()
    {
        GuiBench gui(sim::generateRoms(3, 8));
        gui.connect();
        gui.bench.bridge.faults.silentFrom = 2 * 194 + 100;
        gui.form->Button5Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Ошибка приёма пакета")});
        QCOMPARE(gui.form->DeviceCount(), 2);
        QCOMPARE(gui.form->Edit2->text(), QStringLiteral("2"));
        QCOMPARE(gui.form->gridRowCount(), 3);
        QVERIFY(!gui.form->gridCell(1, 2).isEmpty());
        QVERIFY(!gui.form->connected());
    }

    // The chip refuses: the user is told which page and why, and the line stays connected.
    void refusalsKeepTheConnection_data()
    {
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("Write Data Memory, copy refused")
            << Handler(&app::TForm1::Button2Click) << utf8("Страница 0");
        QTest::newRow("Copy Scratchpad refused")
            << Handler(&app::TForm1::Button8Click) << QStringLiteral("FF");
    }
    void refusalsKeepTheConnection()
    {
        QFETCH(Handler, handler);
        QFETCH(QString, mentions);
        GuiBench gui({sim::makeRom(81)});
        gui.bench.device(0).copiesBeforeRefusing = 0;
        gui.connect();
        QVERIFY(gui.select(sim::makeRom(81)));
        BoxWitness witness;
        witness.watch(gui);
        (gui.form.get()->*handler)();
        QCOMPARE(gui.platform.boxes.size(), std::size_t(1));
        QCOMPARE(gui.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY2(gui.platform.boxes[0].text.contains(mentions), qPrintable(gui.platform.boxes[0].text));
        QVERIFY(!gui.platform.boxes[0].text.contains(utf8("завершен")));
        QVERIFY(!gui.form->LBar());
        QVERIFY(gui.form->connected());
        QVERIFY(gui.form->Button1->isEnabled());
        QCOMPARE(gui.form->Edit7->text(), QStringLiteral("FF"));
    }

    void fieldsAreCheckedBeforeAnythingIsSent_data()
    {
        const Handler write = &app::TForm1::Button7Click;
        const Handler copy = &app::TForm1::Button8Click;
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("Write Scratchpad, TA1 empty") << write << QStringLiteral("TA1") << QString();
        QTest::newRow("Write Scratchpad, TA2 one digit")
            << write << QStringLiteral("TA2") << QStringLiteral("1");
        QTest::newRow("Copy, TA1 not hex") << copy << QStringLiteral("TA1") << QStringLiteral("g0");
        QTest::newRow("Copy, TA2 blank first") << copy << QStringLiteral("TA2") << QStringLiteral(" 10");
    }
    void fieldsAreCheckedBeforeAnythingIsSent()
    {
        QFETCH(Handler, handler);
        QFETCH(QString, field);
        QFETCH(QString, text);
        GuiBench gui({sim::makeRom(82)});
        gui.connect();
        QVERIFY(gui.select(sim::makeRom(82)));
        (field == QLatin1String("TA1") ? gui.form->Edit4 : gui.form->Edit5)->setText(text);
        (gui.form.get()->*handler)();
        QCOMPARE(gui.platform.boxes.size(), std::size_t(1));
        QVERIFY(gui.platform.boxes[0].text.contains(field));
        QCOMPARE(gui.platform.boxes[0].caption, QStringLiteral("Error"));
        QVERIFY(gui.packets().isEmpty());
        QVERIFY(gui.form->connected());
        QVERIFY(!gui.form->LBar());
    }

    void transactionsNeedAConnection()
    {
        GuiBench gui({sim::makeRom(83)});
        gui.form->Button1Click();
        gui.form->Button5Click();
        QVERIFY(gui.platform.boxes.empty());
        QVERIFY(!gui.form->LBar());
    }

    // Options > Fast Reads: remembered from one run to the next; a read then ends its pauses when the
    // answer is in, with the same bytes in the view.
    void fastReadsAreRememberedAndGiveTheSameBytes()
    {
        const onewire::RomCode rom = sim::makeRom(85);
        const QString settings = testing::freshSettingsFile();
        const QString folder =
            testing::testBackupRoot() + u'/' + QString::fromStdString(onewire::RomText(rom)).remove(u' ');
        link::Nanos fixedTook{};
        QString fixedView;
        {
            GuiBench gui({rom}, nullptr, settings);
            std::fill(gui.bench.device(0).memory().begin(), gui.bench.device(0).memory().end(), 0x3D);
            QVERIFY(!gui.form->FastReads1->isChecked()); // off until chosen
            gui.connect();
            QVERIFY(gui.select(rom));
            const link::Nanos start = gui.clock.now();
            gui.form->Button1Click();
            fixedTook = gui.clock.now() - start;
            fixedView = QString::fromLatin1(gui.form->RichEdit[0]->text());
            gui.form->FastReads1->trigger();
            QVERIFY(gui.form->FastReads1->isChecked());
        }
        GuiBench gui({rom}, nullptr, settings);
        std::fill(gui.bench.device(0).memory().begin(), gui.bench.device(0).memory().end(), 0x3D);
        QVERIFY(gui.form->FastReads1->isChecked());
        gui.connect();
        QVERIFY(gui.select(rom));
        const link::Nanos start = gui.clock.now();
        gui.form->Button1Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Чтение завершено")});
        QCOMPARE(QString::fromLatin1(gui.form->RichEdit[0]->text()), fixedView);
        QVERIFY(gui.clock.now() - start < fixedTook / 2);
    }

    // Answers held back by a USB adapter: after a scan the user is told once how to set its latency
    // timer, naming the port's own sysfs file.
    void answersHeldBackByAnAdapterAreExplainedOnce()
    {
        GuiBench gui(sim::generateRoms(2, 5));
        gui.bench.bridge.adapterLatency = std::chrono::milliseconds(16);
        gui.form->ComboBox1->setEditText(QStringLiteral("sim"));
        gui.form->Button3Click();
        gui.platform.clear();
        gui.form->Button5Click();
        QCOMPARE(gui.platform.boxes.size(), std::size_t(2));
        QCOMPARE(gui.platform.boxes[0].text, utf8("Поиск завершён"));
        QVERIFY2(gui.platform.boxes[1].text.contains(
                     QStringLiteral("/sys/bus/usb-serial/devices/sim/latency_timer")),
                 qPrintable(gui.platform.boxes[1].text));
        gui.platform.clear();
        gui.form->Button5Click();
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Поиск завершён")}); // once a run

        GuiBench prompt(sim::generateRoms(2, 5)); // a bridge answered on time: nothing to tell
        prompt.form->ComboBox1->setEditText(QStringLiteral("sim"));
        prompt.form->Button3Click();
        prompt.platform.clear();
        prompt.form->Button5Click();
        QCOMPARE(prompt.platform.texts(), QStringList{utf8("Поиск завершён")});
    }

    // The focus follows the work, by keyboard alone: Enter in the port box connects and the focus
    // goes to Scan (a stray Space no longer disconnects); after a scan it is on the device list, where
    // Enter selects the row; a transaction gives it back where it was; a lost line puts it on Connect.
    void theFocusFollowsTheWork()
    {
        const std::vector<onewire::RomCode> roms{sim::makeRom(92), sim::makeRom(93)};
        GuiBench gui(roms);
        gui.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(gui.form.get()));
        gui.form->ComboBox1->setEditText(QStringLiteral("sim"));
        gui.form->ComboBox1->setFocus();
        QTest::keyClick(gui.form->ComboBox1->lineEdit(), Qt::Key_Return);
        QVERIFY(gui.form->connected());
        QCOMPARE(gui.form->focusWidget(), gui.form->Button5);

        QTest::keyClick(gui.form->Button5, Qt::Key_Space);
        QCOMPARE(gui.form->DeviceCount(), 2);
        QCOMPARE(gui.form->focusWidget(), gui.form->StringGrid1);
        // The progress window took the activation for a while; keys go to the main window again.
        gui.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(gui.form.get()));
        QTest::keyClick(gui.form->StringGrid1, Qt::Key_Down);
        QTest::keyClick(gui.form->StringGrid1, Qt::Key_Return);
        QCOMPARE(gui.form->Edit3->text(), gui.form->gridCell(1, 2));

        gui.platform.clear();
        gui.form->Button6->setFocus();
        QTest::keyClick(gui.form->Button6, Qt::Key_Space);
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Чтение завершено")});
        QCOMPARE(gui.form->focusWidget(), gui.form->Button6);
        gui.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(gui.form.get()));

        gui.bench.bridge.faults.silentFrom = static_cast<int>(gui.bench.bridge.stats().packets) + 3;
        QTest::keyClick(gui.form->Button6, Qt::Key_Space);
        QVERIFY(!gui.form->connected());
        QCOMPARE(gui.form->focusWidget(), gui.form->Button3);
    }

    // Options > Write Only Changed Pages, off by default and remembered: on, Write Data Memory reads
    // the memory first and leaves alone the pages that already hold the view's bytes; off, every page
    // is written.
    void writeOnlyChangedPages()
    {
        const QString settings = testing::freshSettingsFile();
        for (const bool on : {false, true}) {
            const onewire::RomCode rom = sim::makeRom(91);
            GuiBench gui({rom}, nullptr, settings);
            QCOMPARE(gui.form->ChangedPages1->isChecked(), on); // as the last window left it
            gui.form->ChangedPages1->setChecked(true);
            gui.form->ChangedPages1->setChecked(on);
            auto& memory = gui.bench.device(0).memory();
            std::fill(memory.begin(), memory.end(), 0x42);
            memory[7 * 32 + 3] = 0x00; // page 7 differs
            gui.connect();
            QVERIFY(gui.select(rom));
            for (int k = 0; k < 512; ++k)
                views::PutViewByte(*gui.form->RichEdit[0], k, 0x42);
            gui.form->Button2Click();
            QCOMPARE(gui.platform.texts(), QStringList{utf8("Запись завершена")});
            QVERIFY(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0x42; }));
            // Write Scratchpad right after a Match ROM frame: once a page written.
            const QStringList packets = gui.packets();
            int writes = 0;
            for (qsizetype i = 10; i < packets.size(); ++i)
                writes += packets[i - 10] == QLatin1String("60") &&
                          packets[i - 9] == QLatin1String("61 55") && packets[i] == QLatin1String("61 0F");
            QCOMPARE(writes, on ? 1 : 16);
            gui.form->ChangedPages1->setChecked(true); // the next window starts with it on
        }
    }

    // Two transactions one after the other each get a fresh bar, standing at 0 when it appears.
    // While a transaction runs the window looks busy: the busy cursor, every command button shown
    // unavailable, the progress window over the main window. Afterwards each button is as it was.
    void theWindowLooksBusyWhileATransactionRuns()
    {
        GuiBench gui({sim::makeRom(85)});
        const auto states = [&gui] {
            QList<bool> enabled;
            for (QPushButton* button :
                 {gui.form->Button1, gui.form->Button2, gui.form->Button3, gui.form->Button4,
                  gui.form->Button5, gui.form->Button6, gui.form->Button7, gui.form->Button8})
                enabled << button->isEnabled();
            return enabled;
        };
        // The states to come back to are the connected ones, taken before any transaction ran.
        gui.connect();
        const QList<bool> before = states();
        QCOMPARE(before, QList<bool>({true, true, false, true, true, true, true, true}));
        QVERIFY(gui.select(sim::makeRom(85)));
        QCOMPARE(states(), before); // the scan gave them back
        gui.form->move(40, 30);
        struct BusyProbe : QObject {
            std::function<void(app::TLBar*)> atShow;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show) {
                    if (auto* bar = qobject_cast<app::TLBar*>(watched))
                        atShow(bar);
                }
                return false;
            }
        } probe;
        bool seen = false;
        probe.atShow = [&](app::TLBar* bar) {
            seen = true;
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
            QCOMPARE(states(), QList<bool>(8, false));
            QVERIFY((bar->frameGeometry().center() - gui.form->frameGeometry().center()).manhattanLength() <
                    4);
        };
        qApp->installEventFilter(&probe);
        gui.form->Button6Click();
        qApp->removeEventFilter(&probe);
        QVERIFY(seen);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(states(), before);
        QVERIFY(!gui.form->Button3->isEnabled()); // connected: Connect stays unavailable

        // A transaction that loses the line ends in the disconnected state, not the one before.
        gui.bench.bridge.faults.silentFrom = static_cast<int>(gui.bench.bridge.stats().packets) + 3;
        gui.form->Button6Click();
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(states(), QList<bool>({false, false, true, false, false, false, false, false}));
    }

    void eachTransactionHasItsOwnProgressWindow()
    {
        GuiBench gui({sim::makeRom(84)});
        gui.connect();
        QVERIFY(gui.select(sim::makeRom(84)));
        struct ShowProbe : QObject {
            QList<int> valuesAtShow;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show) {
                    if (auto* bar = qobject_cast<app::TLBar*>(watched))
                        valuesAtShow << bar->ProgressBar1->value();
                }
                return false;
            }
        } probe;
        qApp->installEventFilter(&probe);
        gui.form->Button6Click();
        gui.form->Button6Click();
        qApp->removeEventFilter(&probe);
        QCOMPARE(probe.valuesAtShow, (QList<int>{0, 0}));
        QCOMPARE(gui.platform.texts(), (QStringList{utf8("Чтение завершено"), utf8("Чтение завершено")}));
    }
};

QTEST_MAIN(TransactionsGuiTest)
#include "tst_transactions_gui.moc"
