#include "cli/cli.h"
#include "onewire/rom.h"
#include "sim/ds24b33_model.h"
#include "sim/simulated_bench.h"
#include "simulator.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvalin;

namespace
{

struct Result {
    int code = -1;
    QString out;
    QString err;
    QByteArray rawOut;
    qint64 elapsedMs = 0;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// orvalin-cli run in this process against a simulated bench on the virtual clock: a 17-second write
// takes milliseconds, and the bench can be looked at afterwards.
struct InProcess {
    explicit InProcess(const std::vector<onewire::RomCode>& roms) : bench(roms), opener(bench, clock, "sim")
    {
    }

    Result run(QStringList arguments, const QByteArray& input = {})
    {
        arguments.prepend(QStringLiteral("sim"));
        arguments.prepend(QStringLiteral("--port"));
        return runBare(arguments, input);
    }
    // Without the --port in front.
    Result runBare(const QStringList& arguments, const QByteArray& input = {})
    {
        QByteArray inBytes = input;
        QBuffer in(&inBytes);
        QBuffer out;
        QBuffer err;
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        cli::Environment environment{
            opener, clock, in,    out,
            err,    {},    false, [] {
                                         return std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"}; }};
        Result result;
        result.code = cli::run(arguments, environment);
        result.rawOut = out.data();
        result.out = QString::fromUtf8(out.data());
        result.err = QString::fromUtf8(err.data());
        return result;
    }

    link::VirtualClock clock;
    sim::SimulatedBench bench;
    sim::SimPortOpener opener;
};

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

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray memoryOf(sim::SimulatedBench& bench, int device)
{
    const auto& memory = bench.device(device).memory();
    return QByteArray(reinterpret_cast<const char*>(memory.data()), static_cast<qsizetype>(memory.size()));
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT
private slots:
    void scanListsEveryDevice()
    {
        const auto roms = sim::generateRoms(3, 17);
        InProcess cli(roms);
        const Result result = cli.run({QStringLiteral("scan")});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        QSet<QString> expected;
        for (const auto& rom : roms)
            expected << QString::fromStdString(onewire::RomText(rom));
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), expected);
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines)
            QCOMPARE(line.size(), 24); // eight pairs, each with its blank

        const Result json = cli.run({QStringLiteral("--json"), QStringLiteral("scan")});
        QCOMPARE(json.code, 0);
        QCOMPARE(json.json().value(QStringLiteral("devices")).toArray().size(), 3);
        QCOMPARE(cli.bench.bridge.stats().overruns, 0LL);
    }

    // --all writes and verifies both chips; reading one back gives the file, padded with FFh.
    void writeVerifyReadRoundTripOnTwoChips()
    {
        QTemporaryDir dir;
        InProcess cli(sim::generateRoms(2, 9));
        QByteArray image(300, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 5 + 1);
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        QVERIFY(writeFile(in, image));
        const QByteArray padded = image + QByteArray(512 - image.size(), '\xFF');

        const Result write = cli.run({QStringLiteral("--json"), QStringLiteral("write"),
                                      QStringLiteral("--all"), QStringLiteral("--verify"), in});
        QVERIFY2(write.code == 0, qPrintable(write.err + write.out));
        const QJsonArray results = write.json().value(QStringLiteral("results")).toArray();
        QCOMPARE(results.size(), 2);
        for (const QJsonValue& result : results) {
            QCOMPARE(result.toObject().value(QStringLiteral("written")).toBool(), true);
            QCOMPARE(result.toObject().value(QStringLiteral("match")).toBool(), true);
        }
        QCOMPARE(memoryOf(cli.bench, 0), padded);
        QCOMPARE(memoryOf(cli.bench, 1), padded);

        const QString second = results[1].toObject().value(QStringLiteral("rom")).toString();
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        const Result read = cli.run({QStringLiteral("read"), QStringLiteral("--rom"), second, out});
        QCOMPARE(read.code, 0);
        QCOMPARE(readFile(out), padded);

        // A chip that differs: verify lists the address with both values and exits 1.
        QByteArray changed = image;
        changed[0x47] = static_cast<char>(changed[0x47] ^ 0x10);
        QVERIFY(writeFile(in, changed));
        const Result verify = cli.run({QStringLiteral("verify"), QStringLiteral("--rom"), second, in});
        QCOMPARE(verify.code, 1);
        QVERIFY2(verify.out.contains(QStringLiteral("0047: file")), qPrintable(verify.out));
        QCOMPARE(cli.bench.bridge.stats().overruns, 0LL);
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
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
