#include "cli/cli.h"
#include "cli_runner.h"
#include "onewire/rom.h"
#include "pty_pair.h"
#include "sim/ds24b33_model.h"
#include "sim/simulated_bench.h"
#include "simulator.h"

#include <QBuffer>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvalin;
using testing::knownPorts;
using testing::memoryOf;
using testing::readFile;
using testing::writeFile;
using Result = testing::CliResult;
using InProcess = testing::CliInProcess;

namespace
{

// The real program, in its own process.
Result cliProcess(const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(ORVALIN_CLI_PATH), arguments);
    process.waitForStarted();
    process.closeWriteChannel();
    process.waitForFinished(120000);
    Result result;
    result.code = process.exitCode();
    result.rawOut = process.readAllStandardOutput();
    result.out = QString::fromUtf8(result.rawOut);
    result.err = QString::fromUtf8(process.readAllStandardError());
    result.elapsedMs = timer.elapsed();
    return result;
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dataHome_;

private slots:
    // The programs started here keep their backups in a scratch folder, not the user's own.
    void initTestCase() { qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8()); }

    // Each ROM code with its chip's name; a family Orvalin does not program is named as such.
    void scanListsEveryDevice()
    {
        auto roms = sim::generateRoms(3, 17);
        roms.push_back(sim::makeRom(0x5150, 0x2D));
        InProcess cli(roms);
        const Result result = cli.run({QStringLiteral("scan")});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        QSet<QString> expected;
        for (const auto& rom : roms)
            expected << QString::fromStdString(onewire::RomText(rom)).trimmed() + QStringLiteral("  ") +
                            (rom[0] == 0x23 ? QStringLiteral("DS24B33")
                                            : QStringLiteral("unknown family 2Dh"));
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), expected);
        QCOMPARE(lines.size(), 4);

        const Result json = cli.run({QStringLiteral("--json"), QStringLiteral("scan")});
        QCOMPARE(json.code, 0);
        QCOMPARE(json.json().value(QStringLiteral("devices")).toArray().size(), 4);
        const QJsonArray chips = json.json().value(QStringLiteral("chips")).toArray();
        QCOMPARE(chips.size(), 4);
        int unknown = 0;
        for (const QJsonValue& chip : chips) {
            const QJsonObject object = chip.toObject();
            const bool ours = object.value(QStringLiteral("family")).toString() == QLatin1String("23");
            QCOMPARE(object.value(QStringLiteral("chip")).toString(),
                     ours ? QStringLiteral("DS24B33") : QString());
            unknown += ours ? 0 : 1;
        }
        QCOMPARE(unknown, 1);
        QCOMPARE(cli.bench.bridge.stats().overruns, 0LL);
    }

    // write compares the whole memory afterwards unless --no-verify: a byte that changes on the chip
    // under the write fails it; with --no-verify nothing is read after the last copy.
    void writeVerifiesUnlessToldNotTo_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("code");
        QTest::newRow("default") << QStringList{} << 1;
        QTest::newRow("--verify") << QStringList{"--verify"} << 1;
        QTest::newRow("--no-verify") << QStringList{"--no-verify"} << 0;
    }
    void writeVerifiesUnlessToldNotTo()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(in, QByteArray(512, '\x33')));
        InProcess cli({sim::makeRom(31)});
        bool changed = false;
        testing::changeByteUnderTheWrite(cli, QByteArray(512, '\x33'), 0x10, 0x00, changed);
        const Result write = cli.run(QStringList{QStringLiteral("write"), QStringLiteral("--no-backup")} +
                                     flags + QStringList{in});
        QVERIFY(changed);
        QVERIFY2(write.code == code, qPrintable(write.err + write.out));
        if (code == 1)
            QVERIFY2(write.out.contains(QStringLiteral("0010: file 33, chip 00")), qPrintable(write.out));
        // Read Memory (61 F0 after Match ROM) goes out only for the verify.
        int readMemory = 0;
        const auto trace = cli.bench.bridge.trace();
        for (std::size_t i = 1; i < trace.size(); ++i)
            readMemory += trace[i].kind == sim::TraceEntry::Kind::Received &&
                          trace[i].bytes == std::vector<std::uint8_t>{0x61, 0xF0} &&
                          trace[i - 1].kind == sim::TraceEntry::Kind::Received &&
                          trace[i - 1].bytes.size() == 2 && trace[i - 1].bytes[0] == 0x61;
        QCOMPARE(readMemory > 0, code == 1);
    }

    // A chip of a family Orvalin does not program is refused before any command reaches it, whether
    // named with --rom or the only chip on the bus; it never reads as 512 bytes of a DS24B33.
    void aChipOfAnotherFamilyIsRefused()
    {
        QTemporaryDir dir;
        const onewire::RomCode other = sim::makeRom(0x5151, 0x2D);
        const QString rom = QString::fromStdString(onewire::RomText(other)).trimmed();
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(in, QByteArray(512, '\x11')));
        for (const QStringList& command :
             {QStringList{"read", "--rom", rom, dir.filePath("out.bin")},
              QStringList{"write", "--rom", rom, in}, QStringList{"verify", "--rom", rom, in},
              QStringList{"dump", "--rom", rom}, QStringList{"read", dir.filePath("out.bin")},
              QStringList{"write", in}}) {
            InProcess cli({other});
            const QByteArray before = memoryOf(cli.bench, 0);
            const Result result = cli.run(command);
            QVERIFY2(result.code == (command.contains(QStringLiteral("--rom")) ? 2 : 5),
                     qPrintable(command.join(u' ') + u'\n' + result.err));
            QVERIFY2(
                result.err.contains(QStringLiteral("unknown family 2Dh, which Orvalin does not program")),
                qPrintable(result.err));
            QVERIFY(!QFileInfo::exists(dir.filePath("out.bin")));
            QCOMPARE(memoryOf(cli.bench, 0), before);
            // Nothing but the configuration and, without --rom, the scan went on the line: no Match ROM.
            for (const sim::TraceEntry& entry : cli.bench.bridge.trace())
                QVERIFY(!(entry.kind == sim::TraceEntry::Kind::Received && entry.bytes.size() == 2 &&
                          entry.bytes[0] == 0x61 && entry.bytes[1] == 0x55));
        }
    }

    // --all writes and verifies both chips, and leaves a chip of another family on the same bus
    // alone; reading one back gives the file, padded with FFh.
    void writeVerifyReadRoundTripOnTwoChips()
    {
        QTemporaryDir dir;
        std::vector<onewire::RomCode> roms = sim::generateRoms(2, 9);
        roms.push_back(sim::makeRom(0x4243, 0x2D));
        InProcess cli(roms);
        const QByteArray stranger = memoryOf(cli.bench, 2);
        QByteArray image(300, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 5 + 1);
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(in, image));
        const QByteArray padded = image + QByteArray(512 - image.size(), '\xFF');

        const Result write =
            cli.run({QStringLiteral("--json"), QStringLiteral("write"), QStringLiteral("--all"),
                     QStringLiteral("--verify"), QStringLiteral("--pad"), in});
        QVERIFY2(write.code == 0, qPrintable(write.err + write.out));
        const QJsonArray results = write.json().value(QStringLiteral("results")).toArray();
        QCOMPARE(results.size(), 2);
        for (const QJsonValue& result : results) {
            QCOMPARE(result.toObject().value(QStringLiteral("written")).toBool(), true);
            QCOMPARE(result.toObject().value(QStringLiteral("match")).toBool(), true);
        }
        QCOMPARE(memoryOf(cli.bench, 0), padded);
        QCOMPARE(memoryOf(cli.bench, 1), padded);
        QCOMPARE(memoryOf(cli.bench, 2), stranger);

        const QString second = results[1].toObject().value(QStringLiteral("rom")).toString();
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        const Result read = cli.run({QStringLiteral("read"), QStringLiteral("--rom"), second, out});
        QCOMPARE(read.code, 0);
        QCOMPARE(readFile(out), padded);

        // A chip that differs: verify lists the address with both values and exits 1.
        QByteArray changed = image;
        changed[0x47] = static_cast<char>(changed[0x47] ^ 0x10);
        QVERIFY(writeFile(in, changed));
        const Result verify =
            cli.run({QStringLiteral("verify"), QStringLiteral("--pad"), QStringLiteral("--rom"), second, in});
        QCOMPARE(verify.code, 1);
        QVERIFY2(verify.out.contains(QStringLiteral("1 byte differs from")), qPrintable(verify.out));
        QVERIFY2(verify.out.contains(QStringLiteral("0047: file")), qPrintable(verify.out));
        QCOMPARE(cli.bench.bridge.stats().overruns, 0LL);
    }

    // Images that are not the chip's 512 bytes are refused before the line is opened, naming both
    // sizes; --pad takes a short one, never an empty or a long one.
    void imagesOfTheWrongSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("pad");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("1000 bytes") << 1000 << false << 4
                                    << "image.bin has 1000 bytes; the chip's memory holds 512";
        QTest::newRow("1000 bytes, --pad")
            << 1000 << true << 4 << "image.bin has 1000 bytes; the chip's memory holds 512";
        QTest::newRow("empty") << 0 << true << 4 << "is empty";
        QTest::newRow("300 bytes") << 300 << false << 4
                                   << "image.bin has 300 bytes; the chip's memory holds 512";
        QTest::newRow("300 bytes, --pad") << 300 << true << 0 << "";
        QTest::newRow("512 bytes") << 512 << false << 0 << "";
    }
    void imagesOfTheWrongSize()
    {
        QFETCH(int, size);
        QFETCH(bool, pad);
        QFETCH(int, code);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(file, QByteArray(size, '\x11')));
        for (const char* command : {"write", "verify"}) {
            InProcess cli({sim::makeRom(8)});
            if (QLatin1String(command) == QLatin1String("verify"))
                std::fill_n(cli.bench.device(0).memory().begin(), std::min(size, 512), 0x11);
            QStringList arguments{QString::fromLatin1(command), file};
            if (pad)
                arguments.prepend(QStringLiteral("--pad"));
            const Result result = cli.run(arguments);
            QCOMPARE(result.code, code);
            QVERIFY2(result.err.contains(mentions), qPrintable(result.err));
            if (code != 0)
                QVERIFY(cli.bench.bridge.trace().empty()); // refused before the line was opened
        }
    }

    // verify names the first 16 differing addresses and counts them all.
    void verifyListsAtMostSixteenDifferences()
    {
        QTemporaryDir dir;
        InProcess cli({sim::makeRom(9)});
        QByteArray random(512, '\0');
        for (int i = 0; i < 512; ++i)
            random[i] = static_cast<char>(i % 7 == 0 ? 0xFF : i); // the chip is erased: every 7th byte agrees
        const QString file = dir.filePath(QStringLiteral("random.bin"));
        QVERIFY(writeFile(file, random));
        const Result verify = cli.run({QStringLiteral("verify"), file});
        QCOMPARE(verify.code, 1);
        const int differing =
            static_cast<int>(std::count_if(random.begin(), random.end(), [](char c) { return c != '\xFF'; }));
        QVERIFY2(verify.out.contains(QStringLiteral("%1 bytes differ from").arg(differing)),
                 qPrintable(verify.out));
        QCOMPARE(verify.out.count(QStringLiteral(": file ")), 16);
        QVERIFY2(verify.out.contains(QStringLiteral("... and %1 more").arg(differing - 16)),
                 qPrintable(verify.out));

        const Result json = cli.run({QStringLiteral("--json"), QStringLiteral("verify"), file});
        const QJsonObject result = json.json().value(QStringLiteral("results")).toArray().first().toObject();
        QCOMPARE(result.value(QStringLiteral("differing")).toInt(), differing);
        QCOMPARE(result.value(QStringLiteral("differences")).toArray().size(), differing);
    }

    // "No chip" has its own exit code, apart from a refusal or a mismatch.
    void noDeviceExitsWithFive_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("emptyBus");
        QTest::addColumn<QString>("mentions");
        const QString elsewhere = QString::fromStdString(onewire::RomText(sim::makeRom(0x99))).trimmed();
        QTest::newRow("scan of an empty bus") << QStringList{"scan"} << true << "no device answered";
        QTest::newRow("read of an empty bus")
            << QStringList{"read", "out.bin"} << true << "no device answered";
        QTest::newRow("read of a chip on no bus") << QStringList{"read", "--rom", elsewhere, "out.bin"}
                                                  << false << elsewhere + ": the chip does not answer";
        QTest::newRow("dump of a chip on no bus")
            << QStringList{"dump", "--rom", elsewhere} << false << "not on the";
        QTest::newRow("scratchpad of a chip on no bus")
            << QStringList{"scratchpad", "read", "--rom", elsewhere} << false << "not on the";
        QTest::newRow("write --all, no DS24B33")
            << QStringList{"write", "--all", "--pad", "in.bin"} << true << "no device answered";
    }
    void noDeviceExitsWithFive()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, emptyBus);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("in.bin")), QByteArray(10, '\x01')));
        for (QString& argument : arguments) {
            if (argument.endsWith(QLatin1String(".bin")))
                argument = dir.filePath(argument);
        }
        InProcess cli(emptyBus ? std::vector<onewire::RomCode>{}
                               : std::vector<onewire::RomCode>{sim::makeRom(10)});
        const Result result = cli.run(arguments);
        QCOMPARE(result.code, 5);
        QVERIFY2(result.err.contains(mentions), qPrintable(result.err));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out.bin"))));
    }

    // With --json one document comes out, whatever happens: the chips done before the line failed
    // are in it, then the error.
    void oneJsonDocumentWithEverythingObtained()
    {
        QTemporaryDir dir;
        InProcess cli(sim::generateRoms(2, 3));
        const QString file = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(file, QByteArray(512, '\xFF')));
        // Packets: configuration, two scan passes (388), the first chip's verify (1 + 15 + 528); the
        // line falls silent in the second chip's.
        cli.bench.bridge.faults.silentFrom = 1 + 388 + 15 + 528 + 100;
        const Result verify =
            cli.run({QStringLiteral("--json"), QStringLiteral("verify"), QStringLiteral("--all"), file});
        QCOMPARE(verify.code, 3);
        QCOMPARE(verify.out.count(u'\n'), 1);
        const QJsonObject document = verify.json();
        const QJsonArray results = document.value(QStringLiteral("results")).toArray();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].toObject().value(QStringLiteral("match")).toBool(), true);
        QCOMPARE(results[1]
                     .toObject()
                     .value(QStringLiteral("link"))
                     .toObject()
                     .value(QStringLiteral("step"))
                     .toString(),
                 QStringLiteral("receive"));
        QCOMPARE(document.value(QStringLiteral("exit")).toInt(), 3);
        QVERIFY(document.value(QStringLiteral("error")).toString().contains(QStringLiteral("receive")));

        // A refused copy: one document too, with the status and the refusal.
        InProcess refusing({sim::makeRom(11)});
        refusing.bench.device(0).copiesBeforeRefusing = 0;
        const Result copy = refusing.run(
            {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("--ta1"), QStringLiteral("00"),
             QStringLiteral("--ta2"), QStringLiteral("00"), QStringLiteral("--es"), QStringLiteral("1F")});
        QCOMPARE(copy.code, 1);
        QCOMPARE(copy.out.count(u'\n'), 1);
        QCOMPARE(copy.json().value(QStringLiteral("copied")).toBool(), false);
        QCOMPARE(copy.json().value(QStringLiteral("status")).toString(), QStringLiteral("FF"));
    }

    // SIGINT or SIGTERM during a write: the page in progress is finished, copy included, the rest is
    // left alone, and the user is told which pages were written.
    void aSignalStopsAWriteAfterAWholePage()
    {
        QTemporaryDir dir;
        InProcess cli({sim::makeRom(12)});
        QByteArray image(512, '\0');
        for (int i = 0; i < 512; ++i)
            image[i] = static_cast<char>(i / 32 + 1);
        const QString file = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(file, image));
        const auto& memory = cli.bench.device(0).memory();
        cli.stopSignal = [&memory] { return memory[2 * 32] == 3 ? SIGTERM : 0; }; // once page 2 is copied
        const Result write = cli.run({QStringLiteral("write"), file});
        QCOMPARE(write.code, 128 + SIGTERM);
        QVERIFY2(write.err.contains(
                     QStringLiteral("stopped by SIGTERM: pages 0-2 written, pages 3-15 not written")),
                 qPrintable(write.err));
        QCOMPARE(memory[2 * 32 + 31], std::uint8_t{3});
        QCOMPARE(memory[3 * 32], std::uint8_t{0xFF});

        // During a read, nothing is left behind.
        InProcess reading({sim::makeRom(13)});
        int asked = 0;
        reading.stopSignal = [&asked] { return ++asked > 100 ? SIGINT : 0; };
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        const Result read = reading.run({QStringLiteral("read"), out});
        QCOMPARE(read.code, 128 + SIGINT);
        QVERIFY(!QFileInfo::exists(out));
    }

    // The chip refuses: exit 1, the English reason, and in JSON the typed fields.
    void aRefusedCopyExitsWithOne()
    {
        InProcess cli({sim::makeRom(1)});
        cli.bench.device(0).copiesBeforeRefusing = 0;
        const QStringList copy{QStringLiteral("copy"),  QStringLiteral("--ta1"), QStringLiteral("00"),
                               QStringLiteral("--ta2"), QStringLiteral("00"),    QStringLiteral("--es"),
                               QStringLiteral("1F")};
        const Result text = cli.run(copy);
        QCOMPARE(text.code, 1);
        QVERIFY2(text.err.contains(QStringLiteral("refused the copy")) &&
                     text.err.contains(QStringLiteral("FF")),
                 qPrintable(text.err));

        const Result json = cli.run(QStringList{QStringLiteral("--json")} + copy);
        QCOMPARE(json.code, 1);
        const QJsonObject refusal =
            QJsonDocument::fromJson(json.out.split(u'\n', Qt::SkipEmptyParts).last().toUtf8())
                .object()
                .value(QStringLiteral("refusal"))
                .toObject();
        QCOMPARE(refusal.value(QStringLiteral("field")).toString(), QStringLiteral("copy status"));
        QCOMPARE(refusal.value(QStringLiteral("got")).toString(), QStringLiteral("FF"));
    }

    // The bridge falls silent in the middle of a read: exit 3 naming the receive, and the output
    // file is never created.
    void aSilentBridgeIsALinkFailure()
    {
        QTemporaryDir dir;
        InProcess cli({sim::makeRom(2)});
        // Packets: 1 configuration, 194 of the scan, then the read; 500 falls in the middle of it.
        cli.bench.bridge.faults.silentFrom = 500;
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        const Result read = cli.run({QStringLiteral("read"), out});
        QCOMPARE(read.code, 3);
        QVERIFY2(read.err.contains(QStringLiteral("receive")), qPrintable(read.err));
        QVERIFY(!QFileInfo::exists(out));
    }

    void linkAndFileFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("missing port") << QStringList{"--port", "/dev/orvalin-none", "scan"} << 3 << "open";
        QTest::newRow("missing input file")
            << QStringList{"--port", "sim", "write", "/nonexistent/in.bin"} << 4 << "in.bin";
        QTest::newRow("unwritable output")
            << QStringList{"--port", "sim", "read", "/nonexistent/dir/out.bin"} << 4 << "out.bin";
    }
    void linkAndFileFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, mentions);
        InProcess cli({sim::makeRom(3)});
        const Result result = cli.runBare(arguments);
        QCOMPARE(result.code, code);
        QVERIFY2(result.err.contains(mentions), qPrintable(result.err));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"--port", "x", "erase"};
        QTest::newRow("unknown option") << QStringList{"--port", "x", "scan", "--fastest"};
        QTest::newRow("stray argument") << QStringList{"--port", "x", "scan", "extra"};
        QTest::newRow("read without a file") << QStringList{"--port", "x", "read"};
        QTest::newRow("bad ROM") << QStringList{"--port", "x", "dump", "--rom", "23 00"};
        QTest::newRow("ROM with a bad CRC")
            << QStringList{"--port", "x", "dump", "--rom", "23DC0B4FE23C8541"};
        QTest::newRow("copy without E/S") << QStringList{"--port", "x", "copy", "--ta1", "00", "--ta2", "00"};
        QTest::newRow("TA1 not hex") << QStringList{"--port", "x",     "scratchpad", "write", "--ta1",
                                                    "G1",     "--ta2", "00",         "f"};
        QTest::newRow("verify on read") << QStringList{"--port", "x", "read", "--verify", "f"};
        QTest::newRow("a port twice") << QStringList{"--port", "x", "--port", "y", "scan"};
        QTest::newRow("no port") << QStringList{"scan"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        InProcess cli({});
        const Result result = cli.runBare(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY(result.err.contains(QStringLiteral("orvalin-cli")));
        QVERIFY(cli.bench.bridge.trace().empty()); // nothing reached the line
    }

    void aMistypedRomNamesItsCrc()
    {
        InProcess cli({});
        const Result result = cli.run({QStringLiteral("read"), QStringLiteral("--rom"),
                                       QStringLiteral("23DC0B4FE23C8541"), QStringLiteral("x.bin")});
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.contains(QStringLiteral("should be 40, not 41")), qPrintable(result.err));
    }

    // After "--" everything is an argument, even what looks like an option.
    void doubleDashEndsTheOptions()
    {
        QTemporaryDir dir;
        InProcess cli({sim::makeRom(4)});
        const QString file = dir.filePath(QStringLiteral("--json"));
        const Result read = cli.run({QStringLiteral("read"), QStringLiteral("--"), file});
        QCOMPARE(read.code, 0);
        QCOMPARE(readFile(file).size(), 512);
    }

    void helpOnEveryCommand()
    {
        InProcess cli({});
        for (const char* command :
             {"ports", "scan", "read", "write", "verify", "dump", "scratchpad", "copy"}) {
            const Result help = cli.runBare({QString::fromLatin1(command), QStringLiteral("--help")});
            QCOMPARE(help.code, 0);
            QVERIFY2(help.out.startsWith(QStringLiteral("Usage: orvalin-cli")), command);
        }
        const Result help = cli.runBare({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains(QStringLiteral("Exit codes")));
    }

    // --fast ends a read's pauses at its answer: the same bytes, in less (virtual) time, and a bridge
    // without a receive buffer is never overrun.
    void fastReadsGiveTheSameBytes()
    {
        QTemporaryDir dir;
        InProcess fixed({sim::makeRom(14)});
        InProcess fast({sim::makeRom(14)});
        for (InProcess* cli : {&fixed, &fast}) {
            for (int i = 0; i < 512; ++i)
                cli->bench.device(0).memory()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
        }
        const link::Nanos fixedStart = fixed.clock.now();
        const Result slow = fixed.run({QStringLiteral("dump")});
        const link::Nanos fixedTook = fixed.clock.now() - fixedStart;
        const link::Nanos fastStart = fast.clock.now();
        const Result quick = fast.run({QStringLiteral("--fast"), QStringLiteral("dump")});
        const link::Nanos fastTook = fast.clock.now() - fastStart;
        QCOMPARE(quick.code, 0);
        QCOMPARE(quick.out, slow.out);
        QVERIFY(fastTook < fixedTook * 6 / 10);
        QCOMPARE(fast.bench.bridge.stats().overruns, 0LL);
    }

    // Answers held back by a USB adapter: a scan says how to set its latency timer.
    void answersHeldBackByAnAdapterAreExplained()
    {
        InProcess cli({sim::makeRom(15)});
        cli.bench.bridge.adapterLatency = std::chrono::milliseconds(16);
        const Result scan = cli.run({QStringLiteral("scan")});
        QCOMPARE(scan.code, 0);
        QVERIFY2(scan.err.contains(QStringLiteral("/sys/bus/usb-serial/devices/sim/latency_timer")),
                 qPrintable(scan.err));
        const Result json = cli.run({QStringLiteral("--json"), QStringLiteral("scan")});
        QVERIFY(json.json().value(QStringLiteral("answerDelayMs")).toInt() >= 4);

        InProcess prompt({sim::makeRom(15)});
        QVERIFY(!prompt.run({QStringLiteral("scan")}).err.contains(QStringLiteral("latency")));
    }

    void versionAndPorts()
    {
        InProcess cli({});
        const Result version = cli.runBare({QStringLiteral("--version")});
        QCOMPARE(version.code, 0);
        QCOMPARE(version.out, QStringLiteral("orvalin-cli %1\n").arg(QStringLiteral(ORVALIN_VERSION)));

        const Result ports = cli.runBare({QStringLiteral("ports")});
        QCOMPARE(ports.code, 0);
        QCOMPARE(
            ports.out,
            QStringLiteral("/dev/ttyS0\n/dev/ttyUSB0  FT232R USB UART, FTDI, 0403:6001, serial A10K3B2X\n"));
        const QJsonArray listed = cli.runBare({QStringLiteral("--json"), QStringLiteral("ports")})
                                      .json()
                                      .value(QStringLiteral("ports"))
                                      .toArray();
        QCOMPARE(listed.size(), 2);
        const QJsonObject ftdi = listed[1].toObject();
        QCOMPARE(ftdi.value(QStringLiteral("vidPid")).toString(), QStringLiteral("0403:6001"));
        QCOMPARE(ftdi.value(QStringLiteral("serialNumber")).toString(), QStringLiteral("A10K3B2X"));
    }

    // A port that will not open says why and what to do: a Windows name, a port another process
    // holds, a port the user may not open (as root the test drops to nobody with setpriv).
    void portsThatWillNotOpenExplainThemselves()
    {
        const Result windows =
            cliProcess({QStringLiteral("--port"), QStringLiteral("COM3"), QStringLiteral("scan")});
        QCOMPARE(windows.code, 3);
        QVERIFY2(windows.err.contains(QStringLiteral("there is no port /dev/COM3")) &&
                     windows.err.contains(QStringLiteral("COM3 is a Windows name")),
                 qPrintable(windows.err));

        // Another process holds the port: orvalin-cli waiting for a bridge that never answers.
        testing::PtyPair pty;
        QVERIFY(pty.ok());
        QProcess holder;
        holder.start(
            QStringLiteral(ORVALIN_CLI_PATH),
            {QStringLiteral("--port"), QString::fromStdString(pty.slavePath()), QStringLiteral("scan")});
        QVERIFY(holder.waitForStarted());
        QCOMPARE(pty.readAvailable(2000).size() >= 3, true); // its configuration packet: it has the port
        const Result busy = cliProcess(
            {QStringLiteral("--port"), QString::fromStdString(pty.slavePath()), QStringLiteral("scan")});
        QCOMPARE(busy.code, 3);
        QVERIFY2(busy.err.contains(QStringLiteral("is held by another program")), qPrintable(busy.err));
        holder.waitForFinished(5000);

        // No permission.
        testing::PtyPair locked;
        QVERIFY(::chmod(locked.slavePath().c_str(), 0600) == 0);
        QProcess denied;
        if (::geteuid() == 0) {
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("running as root without setpriv: cannot take the permission away");
            denied.start(QStringLiteral("setpriv"),
                         {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral(ORVALIN_CLI_PATH),
                          QStringLiteral("--port"), QString::fromStdString(locked.slavePath()),
                          QStringLiteral("scan")});
        } else {
            QVERIFY(::chmod(locked.slavePath().c_str(), 0) == 0);
            denied.start(QStringLiteral(ORVALIN_CLI_PATH),
                         {QStringLiteral("--port"), QString::fromStdString(locked.slavePath()),
                          QStringLiteral("scan")});
        }
        QVERIFY(denied.waitForFinished(10000));
        const QString err = QString::fromUtf8(denied.readAllStandardError());
        QCOMPARE(denied.exitCode(), 3);
        // The pty belongs to its user with the group tty, which may not use it: no group to join,
        // but who owns it, its mode, and a udev rule.
        QVERIFY2(err.contains(QStringLiteral("you may not open the port")) &&
                     err.contains(QStringLiteral("(it belongs to ")) &&
                     err.contains(::geteuid() == 0 ? QStringLiteral("crw-------")
                                                   : QStringLiteral("c---------")) &&
                     err.contains(QStringLiteral("MODE=\"0660\"")),
                 qPrintable(err));
    }

    // The real program over a pseudo-terminal to merrowgate-sim, on the real clock: a scan, a read to
    // standard output, and a bridge that falls silent (exit 3 within about a second of the silence).
    void theProgramOverAPty()
    {
        testing::Simulator simulator({QStringLiteral("--devices"), QStringLiteral("1"),
                                      QStringLiteral("--silent-from"), QStringLiteral("800")});
        QVERIFY(simulator.started());
        const Result scan = cliProcess(
            {QStringLiteral("--port"), simulator.port(), QStringLiteral("--json"), QStringLiteral("scan")});
        QCOMPARE(scan.code, 0);
        const QJsonArray devices =
            QJsonDocument::fromJson(scan.rawOut).object().value(QStringLiteral("devices")).toArray();
        QCOMPARE(devices.size(), 1);
        // An empty bus served by the real simulator: the scan's own exit code.
        {
            testing::Simulator empty({QStringLiteral("--devices"), QStringLiteral("0")});
            QVERIFY(empty.started());
            const Result none = cliProcess({QStringLiteral("--port"), empty.port(), QStringLiteral("scan")});
            QVERIFY2(none.code == 5, qPrintable(none.err));
        }

        const QString rom = devices[0].toString();
        const Result read = cliProcess({QStringLiteral("--port"), simulator.port(), QStringLiteral("read"),
                                        QStringLiteral("--rom"), rom, QStringLiteral("-")});
        QCOMPARE(read.code, 0);
        QCOMPARE(read.rawOut, QByteArray(512, '\xFF'));
        QCOMPARE(simulator.overruns(), 0LL);

        // Packets so far: 1 + 194 (scan), 1 + 528 (read); the dump falls silent at packet 800.
        const Result silent = cliProcess({QStringLiteral("--port"), simulator.port(), QStringLiteral("dump"),
                                          QStringLiteral("--rom"), rom});
        QCOMPARE(silent.code, 3);
        QVERIFY2(silent.err.contains(QStringLiteral("receive")), qPrintable(silent.err));
        QVERIFY2(silent.elapsedMs < 10000, qPrintable(QString::number(silent.elapsedMs)));
    }

    // The real program takes SIGTERM as a request: it finishes the page in progress and says so.
    void theProgramStopsCleanlyOnSigterm()
    {
        QTemporaryDir dir;
        testing::Simulator simulator;
        QVERIFY(simulator.started());
        const QString file = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(file, QByteArray(512, '\x5A')));
        QProcess write;
        write.start(QStringLiteral(ORVALIN_CLI_PATH),
                    {QStringLiteral("--port"), simulator.port(), QStringLiteral("write"),
                     QStringLiteral("--no-backup"), file});
        QVERIFY(write.waitForStarted());
        QTest::qWait(2500); // the scan, the proof and a page or two of the 17-second write
        // Only a process that still runs has an id: kill() of the 0 a finished one reports would
        // signal this test's whole process group, the test runner with it.
        QCOMPARE(write.state(), QProcess::Running);
        QVERIFY(write.processId() > 0);
        ::kill(static_cast<pid_t>(write.processId()), SIGTERM);
        QVERIFY(write.waitForFinished(10000));
        QCOMPARE(write.exitStatus(), QProcess::NormalExit);
        QCOMPARE(write.exitCode(), 128 + SIGTERM);
        const QString err = QString::fromUtf8(write.readAllStandardError());
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("stopped by SIGTERM: pages? 0(-\\d+)? written, pages \\d+-15 not written"))
                .match(err)
                .hasMatch(),
            qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
