#include "gui_bench.h"
#include "link/serial_port.h"
#include "sim/ds24b33_model.h"
#include "simulator.h"
#include "views/hex_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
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

// Counts paint events per widget.
struct PaintCounter : QObject {
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

} // namespace

class GuiRealTimeTest : public QObject
{
    Q_OBJECT
private slots:
    // During a transaction on the real clock, clicks, keys and a close request are dropped (not
    // run afterwards), while the progress bar and the view go on repainting.
    void inputIsDroppedButPaintingGoesOn()
    {
        const onewire::RomCode rom = sim::makeRom(90);
        GuiBench gui({rom}, &link::systemClock());
        auto& memory = gui.bench.device(0).memory();
        std::fill(memory.begin(), memory.end(), 0x42);
        gui.connect();
        QVERIFY(gui.select(rom));

        PaintCounter counter;
        qApp->installEventFilter(&counter);
        QProgressBar* bar = nullptr;
        QTimer::singleShot(300, [&] {
            bar = gui.form->LBar() ? gui.form->LBar()->ProgressBar1 : nullptr;
            QTest::mouseClick(gui.form->Button4, Qt::LeftButton);
            gui.form->RichEdit[0]->setFocus();
            QTest::keyClick(gui.form->RichEdit[0], Qt::Key_0);
            gui.form->close();
        });
        gui.form->Button1Click();
        qApp->removeEventFilter(&counter);
        QCoreApplication::processEvents();

        QVERIFY(bar != nullptr); // the timer fired while the read ran
        QCOMPARE(gui.platform.texts(), QStringList{utf8("Чтение завершено")});
        QVERIFY(gui.form->connected());
        QVERIFY(gui.form->isVisible());
        QCOMPARE(views::GetViewByte(*gui.form->RichEdit[0], 0), std::optional<std::uint8_t>(0x42));
        QVERIFY2(counter.paints.value(bar) >= 3, qPrintable(QString::number(counter.paints.value(bar))));
        QVERIFY(counter.paints.value(gui.form->RichEdit[0]->viewport()) >= 1);
    }

    // The whole way over a pseudo-terminal on the real clock: scan two chips, select one, write an
    // image, read it back equal, and the simulated bridge never overran.
    void scanSelectWriteReadOverAPty()
    {
        testing::Simulator simulator({QStringLiteral("--devices"), QStringLiteral("2"),
                                      QStringLiteral("--seed"), QStringLiteral("4")});
        QVERIFY(simulator.started());
        link::SerialPortOpener opener;
        app::RecordingPlatform platform;
        app::TForm1 form(platform, opener, link::systemClock(), testing::testResources());
        form.show();
        form.ComboBox1->setEditText(simulator.port());
        form.Button3Click();
        QVERIFY(form.connected());
        platform.clear();

        form.Button5Click();
        QCOMPARE(platform.texts(), QStringList{utf8("Поиск завершён")});
        QCOMPARE(form.DeviceCount(), 2);
        form.setGridCurrentRow(2);
        form.Select1Click();
        QCOMPARE(form.Edit3->text(), form.gridCell(1, 2));

        views::PageView& view = *form.RichEdit[0];
        std::vector<std::uint8_t> image(512);
        for (int k = 0; k < 512; ++k) {
            image[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k * 13) ^ 0x5C);
            views::PutViewByte(view, k, image[static_cast<std::size_t>(k)]);
        }
        platform.clear();
        form.Button2Click();
        QCOMPARE(platform.texts(), QStringList{utf8("Запись завершена")});

        view.setText(views::erasedText(512));
        platform.clear();
        form.Button1Click();
        QCOMPARE(platform.texts(), QStringList{utf8("Чтение завершено")});
        for (int k = 0; k < 512; ++k)
            QCOMPARE(views::GetViewByte(view, k),
                     std::optional<std::uint8_t>(image[static_cast<std::size_t>(k)]));
        QCOMPARE(simulator.overruns(), 0LL);
    }

    // A bridge that falls silent in the middle of Read Data Memory ends the read with the receive
    // failure; after that the window talks to bridges again from a clean line: another bridge on
    // another port, and the same port once its bridge is back.
    void recoversFromAFailureInsideATransaction()
    {
        QTemporaryDir dir;
        const QString samePort = dir.filePath(QStringLiteral("bridge"));
        // The configuration packet, one scan pass (about 194 packets), the read's frame: packet 300
        // is one of the 512 reads.
        auto silent = std::make_unique<testing::Simulator>(
            QStringList{QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--silent-from"),
                        QStringLiteral("300"), QStringLiteral("--link"), samePort});
        testing::Simulator healthy({QStringLiteral("--seed"), QStringLiteral("6")});
        QVERIFY(silent->started() && healthy.started());

        link::SerialPortOpener opener;
        app::RecordingPlatform platform;
        app::TForm1 form(platform, opener, link::systemClock(), testing::testResources());
        form.show();
        // Connect, scan, select the one chip and read it; the boxes the four steps showed.
        const auto connectScanSelectRead = [&](const QString& port) {
            platform.clear();
            form.ComboBox1->setEditText(port);
            form.Button3Click();
            if (!form.connected())
                return platform.texts();
            form.Button5Click();
            if (form.DeviceCount() != 1)
                return platform.texts();
            form.setGridCurrentRow(1);
            form.Select1Click();
            form.Button1Click();
            return platform.texts();
        };

        QCOMPARE(connectScanSelectRead(samePort),
                 (QStringList{utf8("Поиск завершён"), utf8("Ошибка приёма пакета")}));
        QVERIFY(!form.connected());
        QVERIFY(form.Button3->isEnabled());

        QCOMPARE(connectScanSelectRead(healthy.port()),
                 (QStringList{utf8("Поиск завершён"), utf8("Чтение завершено")}));
        QVERIFY(form.connected());
        form.Button4Click();

        silent.reset();
        testing::Simulator restarted(
            {QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--link"), samePort});
        QVERIFY(restarted.started());
        QCOMPARE(connectScanSelectRead(samePort),
                 (QStringList{utf8("Поиск завершён"), utf8("Чтение завершено")}));
        QVERIFY(form.connected());
    }
};

QTEST_MAIN(GuiRealTimeTest)
#include "tst_gui_realtime.moc"
