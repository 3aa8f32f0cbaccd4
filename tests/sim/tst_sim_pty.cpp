#include "link/bridge_commands.h"
#include "link/connection.h"
#include "link/serial_port.h"
#include "onewire/transactions.h"
#include "sim/ds24b33_model.h"
#include "simulator.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orvalin;
using namespace std::chrono_literals;

namespace
{

QString romArgument(const onewire::RomCode& rom)
{
    return QString::fromStdString(onewire::RomText(rom)).remove(u' ');
}

// The program's own serial code on the real clock, the way the window and the CLI hold a line.
struct RealClockLine {
    link::SerialPortOpener opener;
    link::Connection connection{link::systemClock()};
    link::BridgeSession& bus = connection.session();

    bool open(const QString& port) { return !connection.open(opener, port.toStdString()); }
    bool configure() { return !connection.configure(); }
};

} // namespace

class SimPtyTest : public QObject
{
    Q_OBJECT
private slots:
    void helpDocumentsEveryOption()
    {
        QProcess help;
        help.start(testing::Simulator::executable(), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(5000));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
        for (const char* option :
             {"--devices", "--rom", "--seed", "--link", "--state-dir", "--trace", "--strict", "--silent-from",
              "--extra-answer", "--garbage-after", "--delay-answer", "--hang-up-after", "--drop", "--corrupt",
              "--glitch-reset", "--adapter-latency", "--prompt", "--leave", "--refuse-copy"})
            QVERIFY2(text.contains(QLatin1String(option)), option);

        QProcess wrong;
        wrong.start(testing::Simulator::executable(), {QStringLiteral("--devices"), QStringLiteral("none")});
        QVERIFY(wrong.waitForFinished(5000));
        QCOMPARE(wrong.exitCode(), 2);
    }

    // The program's real serial code on one side, the simulator on the other: the configuration
    // packet arrives and a write, read back, copy and memory read round-trip on the real clock.
    void linkLayerTalksToTheSimulator()
    {
        const onewire::RomCode rom = sim::makeRom(0x1234);
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        testing::Simulator simulator({QStringLiteral("--rom"), romArgument(rom), QStringLiteral("--trace"),
                                      trace, QStringLiteral("--link"),
                                      dir.filePath(QStringLiteral("bridge"))});
        QVERIFY(simulator.started());

        RealClockLine line;
        QVERIFY(line.open(dir.filePath(QStringLiteral("bridge"))));
        QVERIFY(line.configure());
        link::BridgeSession& bus = line.bus;
        std::vector<std::uint8_t> page(32);
        for (int i = 0; i < 32; ++i)
            page[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xC0 + i);
        onewire::TransactionObserver none;
        QVERIFY(onewire::writeScratchpad(bus, rom, 0x20, 0x00, page, none).ok());
        std::vector<std::uint8_t> readBack;
        std::vector<std::uint8_t> registers;
        onewire::TransactionObserver collect;
        collect.dataByte = [&readBack](int, std::uint8_t value) { readBack.push_back(value); };
        collect.registerByte = [&registers](onewire::ScratchpadRegister, std::uint8_t value) {
            registers.push_back(value);
        };
        QVERIFY(onewire::readScratchpad(bus, rom, onewire::kDS24B33, collect).ok());
        QCOMPARE(readBack, page);
        QCOMPARE(registers, (std::vector<std::uint8_t>{0x20, 0x00, 0x1F}));
        QVERIFY(onewire::copyScratchpad(bus, rom, {0x20, 0x00, 0x1F}, none).ok());

        std::vector<std::uint8_t> memory;
        onewire::TransactionObserver memoryCollect;
        memoryCollect.dataByte = [&memory](int, std::uint8_t value) { memory.push_back(value); };
        QVERIFY(onewire::readDataMemory(bus, rom, onewire::kDS24B33, memoryCollect).ok());
        QCOMPARE(memory.size(), std::size_t(512));
        QVERIFY(std::equal(page.begin(), page.end(), memory.begin() + 0x20));
        QCOMPARE(memory[0], std::uint8_t{0xFF});

        const long long overruns = simulator.overruns();
        line.connection.close();
        simulator.stop();
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll());
        QStringList around;
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(QLatin1String("!!")))
                around << lines.mid(std::max<qsizetype>(i - 4, 0), 5);
        }
        if (qEnvironmentVariableIsSet("ORVALIN_KEEP_TRACE"))
            QFile::copy(trace, qEnvironmentVariable("ORVALIN_KEEP_TRACE"));
        QVERIFY2(overruns == 0, qPrintable(around.join(u'\n')));
        QVERIFY(text.contains(QLatin1String("<- 0A 08 03")));
        QVERIFY(text.contains(QLatin1String("configure")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("bridge")))); // the link goes with it
    }

    // Chips keep their contents across restarts when given a state directory.
    void memoryOutlivesTheSimulator()
    {
        const onewire::RomCode rom = sim::makeRom(0x777);
        QTemporaryDir dir;
        const QStringList arguments{QStringLiteral("--rom"), romArgument(rom), QStringLiteral("--state-dir"),
                                    dir.path()};
        std::vector<std::uint8_t> image(512);
        for (int i = 0; i < 512; ++i)
            image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
        {
            testing::Simulator simulator(arguments);
            QVERIFY(simulator.started());
            RealClockLine line;
            QVERIFY(line.open(simulator.port()));
            link::BridgeSession& bus = line.bus;
            // Two pages are enough to show it; the whole write takes 17 s on the real clock.
            onewire::ChipParameters twoPages = onewire::kDS24B33;
            twoPages.dataMemorySize = 64;
            QVERIFY(onewire::writeDataMemory(bus, rom, twoPages, std::span(image.data(), 64), {}).ok());
        }
        testing::Simulator again(arguments);
        QVERIFY(again.started());
        RealClockLine line;
        QVERIFY(line.open(again.port()));
        link::BridgeSession& bus = line.bus;
        std::vector<std::uint8_t> memory;
        onewire::TransactionObserver collect;
        collect.dataByte = [&memory](int, std::uint8_t value) { memory.push_back(value); };
        QVERIFY(onewire::readDataMemory(bus, rom, onewire::kDS24B33, collect).ok());
        QVERIFY(std::equal(image.begin(), image.begin() + 64, memory.begin()));
        QCOMPARE(memory[64], std::uint8_t{0xFF});
    }

    // The counter is no formality: packets sent without the pauses do overrun the simulated bridge.
    void packetsWithoutPausesOverrun()
    {
        testing::Simulator simulator;
        QVERIFY(simulator.started());
        RealClockLine line;
        QVERIFY(line.open(simulator.port()));
        for (int i = 0; i < 20; ++i) {
            QVERIFY(link::CmdReset(line.connection.state()));
            QVERIFY(link::CmdWriteByte(line.connection.state(), 0xCC));
        }
        QTest::qWait(100);
        QVERIFY(simulator.overruns() >= 10);
    }

    void aHungUpLineFailsTheLink()
    {
        testing::Simulator simulator({QStringLiteral("--hang-up-after"), QStringLiteral("2")});
        QVERIFY(simulator.started());
        RealClockLine line;
        QVERIFY(line.open(simulator.port()));
        QVERIFY(line.configure());
        line.bus.reset();
        QVERIFY_THROWS_EXCEPTION(link::LinkFailure, line.bus.readByte());
        QVERIFY(simulator.process().waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(SimPtyTest)
#include "tst_sim_pty.moc"
