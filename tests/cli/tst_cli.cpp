#include "sim/ds24b33_model.h"
#include "onewire/rom.h"
#include "sim_process.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvalin;

namespace {

struct Result {
    int code = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

Result cli(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(ORVALIN_CLI_PATH), arguments);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()), timer.elapsed()};
}

QString romArgument(const onewire::RomCode& rom) { return QString::fromStdString(onewire::RomText(rom)).trimmed(); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void scanListsThreeDevices()
    {
        const auto roms = sim::generateRoms(3, 17);
        testing::SimProcess simulator({QStringLiteral("--rom"), romArgument(roms[0]).remove(u' '), QStringLiteral("--rom"),
                                       romArgument(roms[1]).remove(u' '), QStringLiteral("--rom"), romArgument(roms[2]).remove(u' ')});
        QVERIFY(simulator.started());
        const Result result = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("scan")});
        QCOMPARE(result.code, 0);
        const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QSet<QString> expected;
        for (const auto& rom : roms)
            expected << QString::fromStdString(onewire::RomText(rom));
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), expected);
        for (const QString& line : lines)
            QCOMPARE(line.size(), 24); // eight pairs, each with its blank

        const Result json = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("--json"), QStringLiteral("scan")});
        QCOMPARE(json.code, 0);
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("devices")).toArray().size(), 3);
        QCOMPARE(testing::overrunsIn(simulator.counters()), 0);
    }

    // --all writes and verifies both chips; reading one back gives the file, padded with FFh.
    void writeVerifyReadRoundTripOnTwoChips()
    {
        QTemporaryDir dir;
        testing::SimProcess simulator({QStringLiteral("--devices"), QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("9")});
        QVERIFY(simulator.started());
        QByteArray image(300, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 5 + 1);
        const QString in = dir.filePath(QStringLiteral("in.bin"));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
        file.close();

        const Result write = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("--json"), QStringLiteral("write"),
                                  QStringLiteral("--all"), QStringLiteral("--verify"), in});
        QVERIFY2(write.code == 0, qPrintable(write.err + write.out));
        const QJsonArray results = QJsonDocument::fromJson(write.out.toUtf8()).object().value(QStringLiteral("results")).toArray();
        QCOMPARE(results.size(), 2);
        for (const QJsonValue& result : results) {
            QCOMPARE(result.toObject().value(QStringLiteral("written")).toBool(), true);
            QCOMPARE(result.toObject().value(QStringLiteral("match")).toBool(), true);
        }

        const QString second = results[1].toObject().value(QStringLiteral("rom")).toString();
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        const Result read = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("read"), QStringLiteral("--rom"), second, out});
        QCOMPARE(read.code, 0);
        QCOMPARE(readFile(out), image + QByteArray(512 - image.size(), '\xFF'));

        // A chip that differs: verify lists the address with both values and exits 1.
        QByteArray changed = image;
        changed[0x47] = static_cast<char>(changed[0x47] ^ 0x10);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(changed);
        file.close();
        const Result verify = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("verify"), QStringLiteral("--rom"), second, in});
        QCOMPARE(verify.code, 1);
        QVERIFY2(verify.out.contains(QStringLiteral("0047: file")), qPrintable(verify.out));
        QCOMPARE(testing::overrunsIn(simulator.counters()), 0);
    }

    void aRefusedCopyExitsWithOne()
    {
        testing::SimProcess simulator({QStringLiteral("--refuse-copy"), QStringLiteral("1")});
        QVERIFY(simulator.started());
        const Result copy = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("copy"), QStringLiteral("--ta1"),
                                 QStringLiteral("00"), QStringLiteral("--ta2"), QStringLiteral("00"), QStringLiteral("--es"),
                                 QStringLiteral("1F")});
        QCOMPARE(copy.code, 1);
        QVERIFY(copy.err.contains(QStringLiteral("FF")));
    }

    // The bridge falls silent in the middle of a read: exit 3 naming the receive, about a second
    // after the silence began, and the output file is never created.
    void aSilentBridgeIsALinkFailure()
    {
        QTemporaryDir dir;
        // Packets: 1 configuration, 194 of the scan, then the read; 500 falls in the middle of it.
        testing::SimProcess simulator({QStringLiteral("--silent-from"), QStringLiteral("500")});
        QVERIFY(simulator.started());
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        const Result read = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("read"), out});
        QCOMPARE(read.code, 3);
        QVERIFY2(read.err.contains(QStringLiteral("receive")), qPrintable(read.err));
        QVERIFY(!QFileInfo::exists(out));
        // Scan (about 0.2 s) and most of the read happen before the silence; a hang would run on.
        QVERIFY2(read.elapsedMs < 10000, qPrintable(QString::number(read.elapsedMs)));
    }

    void linkAndFileFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("missing port") << QStringList{"--port", "/dev/orvalin-none", "scan"} << 3 << "open";
        QTest::newRow("missing input file") << QStringList{"--port", "/dev/orvalin-none", "write", "/nonexistent/in.bin"} << 4 << "in.bin";
    }
    void linkAndFileFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, mentions);
        const Result result = cli(arguments);
        QCOMPARE(result.code, code);
        QVERIFY2(result.err.contains(mentions), qPrintable(result.err));
    }

    void anUnwritableOutputIsAFileError()
    {
        testing::SimProcess simulator;
        QVERIFY(simulator.started());
        const Result read = cli({QStringLiteral("--port"), simulator.port(), QStringLiteral("read"), QStringLiteral("/nonexistent/dir/out.bin")});
        QCOMPARE(read.code, 4);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"--port", "x", "erase"};
        QTest::newRow("unknown option") << QStringList{"--port", "x", "scan", "--fast"};
        QTest::newRow("read without a file") << QStringList{"--port", "x", "read"};
        QTest::newRow("bad ROM") << QStringList{"--port", "x", "dump", "--rom", "23 00"};
        QTest::newRow("copy without E/S") << QStringList{"--port", "x", "copy", "--ta1", "00", "--ta2", "00"};
        QTest::newRow("TA1 not hex") << QStringList{"--port", "x", "scratchpad", "write", "--ta1", "G1", "--ta2", "00", "f"};
        QTest::newRow("verify on read") << QStringList{"--port", "x", "read", "--verify", "f"};
        QTest::newRow("no port") << QStringList{"scan"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Result result = cli(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY(result.err.contains(QStringLiteral("orvalin-cli")));
    }

    void helpOnEveryCommand()
    {
        for (const char* command : {"ports", "scan", "read", "write", "verify", "dump", "scratchpad", "copy"}) {
            const Result help = cli({QString::fromLatin1(command), QStringLiteral("--help")});
            QCOMPARE(help.code, 0);
            QVERIFY2(help.out.startsWith(QStringLiteral("Usage: orvalin-cli")), command);
        }
        const Result help = cli({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains(QStringLiteral("Exit codes")));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
