// orvalin-cli on a production bench: backups before writes, image formats, diff, and batches that
// program every new chip with a serial number and a log, on the virtual clock.
#include "cli_runner.h"
#include "files/image_formats.h"
#include "sim/ds24b33_model.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace orvalin;
using testing::CliInProcess;
using testing::CliResult;
using testing::memoryOf;
using testing::readFile;
using testing::writeFile;

namespace
{

QByteArray pattern(int seed)
{
    QByteArray bytes(512, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 31) & 0xFF);
    return bytes;
}

void setMemory(sim::Ds24b33& chip, const QByteArray& bytes)
{
    std::copy(bytes.begin(), bytes.end(), chip.memory().begin());
}

std::vector<std::uint8_t> asVector(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

QString romDigits(const onewire::RomCode& rom)
{
    return QString::fromStdString(onewire::RomText(rom)).remove(u' ');
}

// One chip on a simulated bench, its memory set, and a scratch folder for files.
struct OneChip {
    OneChip(std::uint64_t seed, const QByteArray& memory) : cli(sim::generateRoms(1, seed))
    {
        setMemory(cli.bench.device(0), memory);
    }
    // Writes a file in the scratch folder: its path, or nothing when it could not be written.
    QString file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    CliInProcess cli;
    QTemporaryDir dir;
};

QStringList backupsOf(const CliInProcess& cli, const onewire::RomCode& rom)
{
    const QDir folder(cli.backupRoot + u'/' + romDigits(rom));
    return folder.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
}

QStringList lines(const QByteArray& text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

// The fields of one CSV log line, read as RFC 4180 says: a quoted field may hold commas and doubled
// quotes.
QStringList csvFields(const QString& line)
{
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
            fields.back() += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << QString();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The log's columns.
constexpr int kLogColumns = 9;
constexpr int kResultColumn = 5;
constexpr int kDetailColumn = 8;

} // namespace

class ProductionTest : public QObject
{
    Q_OBJECT
private slots:
    // Before the first page is written, the memory as it was is kept; the outcome names the file,
    // and the backups command lists it.
    void aWriteKeepsTheOldMemoryFirst()
    {
        const auto roms = sim::generateRoms(2, 5);
        CliInProcess cli(roms);
        setMemory(cli.bench.device(0), pattern(1));
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(image, pattern(2)));
        const QString rom = romDigits(roms[0]);

        const CliResult write = cli.run({QStringLiteral("write"), QStringLiteral("--rom"), rom, image});
        QCOMPARE(write.code, 0);
        QCOMPARE(memoryOf(cli.bench, 0), pattern(2));
        const QStringList kept = backupsOf(cli, roms[0]);
        QCOMPARE(kept.size(), 1);
        const QString path = cli.backupRoot + u'/' + rom + u'/' + kept.front();
        QCOMPARE(readFile(path), pattern(1));
        QVERIFY2(write.out.contains(path), qPrintable(write.out));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{8}T\\d{6}\\.\\d{3}Z\\.bin$"))
                    .match(kept.front())
                    .hasMatch());

        // --no-backup keeps nothing; the next write keeps one more.
        QCOMPARE(cli.run({QStringLiteral("write"), QStringLiteral("--no-backup"), QStringLiteral("--rom"),
                          rom, image})
                     .code,
                 0);
        QCOMPARE(backupsOf(cli, roms[0]).size(), 1);
        QCOMPARE(cli.run({QStringLiteral("write"), QStringLiteral("--rom"), rom, image}).code, 0);
        QCOMPARE(backupsOf(cli, roms[0]).size(), 2);

        const CliResult listed = cli.runBare({QStringLiteral("backups"), QStringLiteral("--json")});
        QCOMPARE(listed.code, 0);
        const QJsonArray backups = listed.json().value(QStringLiteral("backups")).toArray();
        QCOMPARE(backups.size(), 2);
        QCOMPARE(backups[0].toObject().value(QStringLiteral("rom")).toString(), rom);
        QCOMPARE(backups[0].toObject().value(QStringLiteral("path")).toString(), path);
        const CliResult other =
            cli.runBare({QStringLiteral("backups"), QStringLiteral("--rom"), romDigits(roms[1])});
        QCOMPARE(other.code, 0);
        QCOMPARE(other.out, QString());
        QVERIFY2(other.err.contains(QStringLiteral("no backups")), qPrintable(other.err));
    }

    // A backup that cannot be saved stops the command before anything is written.
    void aBackupThatCannotBeSavedWritesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("write") << QStringList{QStringLiteral("write"), QStringLiteral("IMAGE")};
        QTest::newRow("program") << QStringList{QStringLiteral("program"), QStringLiteral("IMAGE")};
    }
    void aBackupThatCannotBeSavedWritesNothing()
    {
        QFETCH(QStringList, arguments);
        OneChip chip(6, pattern(3));
        CliInProcess& cli = chip.cli;
        const QString image = chip.file(QStringLiteral("image.bin"), pattern(4));
        QVERIFY(!image.isEmpty());
        arguments.replaceInStrings(QStringLiteral("IMAGE"), image);
        // The backup folder's place is taken by a file: no folder can be made there, not even by root.
        const QString blocked = chip.file(QStringLiteral("blocked"), "a file");
        QVERIFY(!blocked.isEmpty());
        cli.backupRoot = blocked + QStringLiteral("/backups");

        const CliResult result = cli.run(arguments);
        QCOMPARE(result.code, 4);
        const QString said = result.out + result.err; // a chip's failure is among the results
        QVERIFY2(said.contains(QStringLiteral("the backup could not be saved (") + blocked),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("nothing was written")), qPrintable(said));
        QCOMPARE(memoryOf(cli.bench, 0), pattern(3));
    }

    // The same chip content from a file in every format, and read back into every format.
    void everyFormatWritesAndReadsTheSameChip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<files::ImageFormat>("format");
        QTest::newRow("raw") << QStringLiteral("image.bin") << files::ImageFormat::Raw;
        QTest::newRow("Intel HEX") << QStringLiteral("image.hex") << files::ImageFormat::IntelHex;
        QTest::newRow("S-record") << QStringLiteral("image.s19") << files::ImageFormat::SRecord;
        QTest::newRow("hex dump") << QStringLiteral("image.txt") << files::ImageFormat::HexDump;
        QTest::newRow("Intel HEX without its extension, --format ihex")
            << QStringLiteral("image.img") << files::ImageFormat::IntelHex;
    }
    void everyFormatWritesAndReadsTheSameChip()
    {
        QFETCH(QString, name);
        QFETCH(files::ImageFormat, format);
        CliInProcess cli(sim::generateRoms(1, 7));
        QTemporaryDir dir;
        const QString in = dir.filePath(name);
        QVERIFY(writeFile(in, files::encodeImage(asVector(pattern(5)), format)));
        // A name that is no text format's is raw unless --format says otherwise.
        const QStringList formatWord = name.endsWith(QLatin1String(".img"))
                                           ? QStringList{QStringLiteral("--format"), QStringLiteral("ihex")}
                                           : QStringList{};
        if (!formatWord.isEmpty()) {
            const CliResult asRaw = cli.run({QStringLiteral("write"), QStringLiteral("--no-backup"), in});
            QCOMPARE(asRaw.code, 4);
            QVERIFY2(asRaw.err.contains(QStringLiteral("the chip's memory holds 512")),
                     qPrintable(asRaw.err));
        }
        const CliResult write = cli.run(QStringList{QStringLiteral("write"), QStringLiteral("--no-backup")} +
                                        formatWord + QStringList{in});
        QCOMPARE(write.code, 0);
        QCOMPARE(memoryOf(cli.bench, 0), pattern(5));

        const QString out = dir.filePath(QStringLiteral("back.") + QFileInfo(name).suffix());
        QCOMPARE(cli.run(QStringList{QStringLiteral("read")} + formatWord + QStringList{out}).code, 0);
        const auto decoded = files::decodeImage(readFile(out), 512);
        QVERIFY(decoded.image);
        QCOMPARE(decoded.image->format, format);
        QCOMPARE(decoded.image->bytes, asVector(pattern(5)));
    }

    // A bad record ends the command with the file's line before the bridge is even opened; holes in
    // a good file are written FFh.
    void badRecordsStopBeforeTheBusAndHolesAreErased()
    {
        CliInProcess cli(sim::generateRoms(1, 8));
        setMemory(cli.bench.device(0), pattern(6));
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.hex"));
        QVERIFY(writeFile(bad, ":0100000011EE\n:0100010022DC\n:0100020033CA\n:0100030044BB\n:00000001FF\n"));
        const CliResult refused = cli.run({QStringLiteral("write"), bad});
        QCOMPARE(refused.code, 4);
        QVERIFY2(refused.err.contains(bad + QStringLiteral(" line 4: the record's checksum does not add up")),
                 qPrintable(refused.err));
        QCOMPARE(cli.opener.opened(), 0);
        QCOMPARE(memoryOf(cli.bench, 0), pattern(6));

        const QString past = dir.filePath(QStringLiteral("past.srec"));
        QVERIFY(writeFile(past, "S104000011EA\nS1040200AA4F\nS9030000FC\n"));
        const CliResult outside = cli.run({QStringLiteral("verify"), past});
        QCOMPARE(outside.code, 4);
        QVERIFY2(outside.err.contains(QStringLiteral("line 2: address 0200h is outside")),
                 qPrintable(outside.err));

        const QString holes = dir.filePath(QStringLiteral("holes.hex"));
        QVERIFY(writeFile(holes, ":04010000DEADBEEFC3\n:00000001FF\n"));
        QCOMPARE(cli.run({QStringLiteral("write"), QStringLiteral("--no-backup"), holes}).code, 0);
        QByteArray expected(512, '\xFF');
        expected.replace(0x100, 4, QByteArray::fromHex("DEADBEEF"));
        QCOMPARE(memoryOf(cli.bench, 0), expected);

        // A .bin file is raw even when its bytes look like a record.
        const QString looksLikeHex = dir.filePath(QStringLiteral("odd.bin"));
        QByteArray raw = QByteArray(":00000001FF\n").leftJustified(512, ' ');
        QVERIFY(writeFile(looksLikeHex, raw));
        QCOMPARE(cli.run({QStringLiteral("write"), QStringLiteral("--no-backup"), looksLikeHex}).code, 0);
        QCOMPARE(memoryOf(cli.bench, 0), raw);
    }

    void diffComparesAChipOrTwoFiles()
    {
        CliInProcess cli(sim::generateRoms(1, 9));
        setMemory(cli.bench.device(0), pattern(7));
        QTemporaryDir dir;
        const QString same = dir.filePath(QStringLiteral("same.bin"));
        QVERIFY(writeFile(same, pattern(7)));
        QByteArray changed = pattern(7);
        for (int i = 0; i < 20; ++i)
            changed[0x40 + i * 3] = static_cast<char>(~changed[0x40 + i * 3]);
        const QString other = dir.filePath(QStringLiteral("other.hex"));
        QVERIFY(writeFile(other, files::encodeImage(asVector(changed), files::ImageFormat::IntelHex)));

        QCOMPARE(cli.run({QStringLiteral("diff"), same}).code, 0);
        const CliResult differs = cli.run({QStringLiteral("diff"), other});
        QCOMPARE(differs.code, 1);
        const QStringList shown = differs.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(shown.front().startsWith(QStringLiteral("20 bytes of ")) &&
                     shown.front().endsWith(QStringLiteral("the first at 0040")),
                 qPrintable(shown.front()));
        QCOMPARE(shown.size(), 1 + 16 + 1);
        QCOMPARE(shown[1], QStringLiteral("  0040: file %1, chip %2")
                               .arg(QString::number(static_cast<std::uint8_t>(changed[0x40]), 16)
                                        .toUpper()
                                        .rightJustified(2, u'0'),
                                    QString::number(static_cast<std::uint8_t>(pattern(7)[0x40]), 16)
                                        .toUpper()
                                        .rightJustified(2, u'0')));
        QCOMPARE(shown.back(), QStringLiteral("  ... and 4 more"));

        const int opened = cli.opener.opened();
        const CliResult files = cli.runBare({QStringLiteral("diff"), QStringLiteral("--json"), same, other});
        QCOMPARE(files.code, 1);
        QCOMPARE(cli.opener.opened(), opened); // two files need no bridge
        QCOMPARE(files.json().value(QStringLiteral("differing")).toInt(), 20);
        QCOMPARE(files.json().value(QStringLiteral("differences")).toArray().size(), 20);
        QCOMPARE(files.json().value(QStringLiteral("first")).toInt(), 0x40);
        QCOMPARE(cli.runBare({QStringLiteral("diff"), same, same}).code, 0);

        // A raw image whose first bytes read as text is raw under any name but a text format's.
        QByteArray text("2024: build 17\n");
        text.append(QByteArray(512 - text.size(), '\xFF'));
        const QString dat = dir.filePath(QStringLiteral("img.dat"));
        QVERIFY(writeFile(dat, text));
        QVERIFY(writeFile(same, text));
        const CliResult raw = cli.runBare({QStringLiteral("diff"), same, dat});
        QVERIFY2(raw.code == 0, qPrintable(raw.err));
    }

    // The backup read shows which pages already hold the image: those are left alone (nothing is sent
    // for them), unless --all-pages; without a backup every page is written. The verify reads all.
    void pagesThatAlreadyHoldTheImageAreLeftAlone_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("pagesWritten");
        QTest::newRow("one page differs") << QStringList{} << 1;
        QTest::newRow("--all-pages") << QStringList{"--all-pages"} << 16;
        QTest::newRow("--no-backup") << QStringList{"--no-backup"} << 16;
    }
    void pagesThatAlreadyHoldTheImageAreLeftAlone()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, pagesWritten);
        OneChip chip(15, pattern(13));
        chip.cli.bench.device(0).memory()[3 * 32 + 5] ^= 0x01; // page 3 differs in one byte
        const QString image = chip.file(QStringLiteral("image.bin"), pattern(13));
        for (const QString& command : {QStringLiteral("write"), QStringLiteral("program")}) {
            chip.cli.bench.bridge.clearTrace();
            const CliResult result =
                chip.cli.run(QStringList{QStringLiteral("--json"), command} + flags + QStringList{image});
            QVERIFY2(result.code == 0, qPrintable(result.err + result.out));
            QCOMPARE(memoryOf(chip.cli.bench, 0), pattern(13));
            const QJsonObject chipResult =
                result.json().value(QStringLiteral("results")).toArray().first().toObject();
            const int expected = pagesWritten;
            QCOMPARE(chipResult.value(QStringLiteral("pagesWritten")).toInt(), expected);
            QCOMPARE(chipResult.value(QStringLiteral("pagesSkipped")).toInt(), 16 - expected);
            // Write Scratchpad (61 0F) right after the Match ROM frame: once for each page written.
            std::vector<std::vector<std::uint8_t>> packets;
            for (const sim::TraceEntry& entry : chip.cli.bench.bridge.trace()) {
                if (entry.kind == sim::TraceEntry::Kind::Received)
                    packets.push_back(entry.bytes);
            }
            int writes = 0;
            for (std::size_t i = 10; i < packets.size(); ++i)
                writes += packets[i - 10] == std::vector<std::uint8_t>{0x60} &&
                          packets[i - 9] == std::vector<std::uint8_t>{0x61, 0x55} &&
                          packets[i] == std::vector<std::uint8_t>{0x61, 0x0F};
            QCOMPARE(writes, expected);
            chip.cli.bench.device(0).memory()[3 * 32 + 5] ^= 0x01; // differs again for the next run
        }
        if (pagesWritten == 1) {
            const CliResult text = chip.cli.run({QStringLiteral("write"), image});
            QVERIFY2(
                text.out.contains(QStringLiteral("written (1 of 16 pages; 15 already equal, left alone), "
                                                 "verified")),
                qPrintable(text.out));
        }
    }

    // One chip: backup, write with the serial number stamped in, verify, and a JSON line in the log.
    void programStampsTheSerialAndLogsTheChip()
    {
        const auto roms = sim::generateRoms(1, 10);
        CliInProcess cli(roms);
        QTemporaryDir dir;
        // Intel HEX, so that the file's SHA-256 differs from that of the bytes it holds.
        const QString image = dir.filePath(QStringLiteral("image.hex"));
        const QByteArray file = files::encodeImage(asVector(pattern(8)), files::ImageFormat::IntelHex);
        QVERIFY(writeFile(image, file));
        const QString log = dir.filePath(QStringLiteral("run.jsonl"));
        const CliResult result =
            cli.run({QStringLiteral("program"), QStringLiteral("--serial"),
                     QStringLiteral("0x1FC:0x01020304:1:4:be"), QStringLiteral("--log"), log, image});
        QCOMPARE(result.code, 0);
        QByteArray expected = pattern(8);
        expected.replace(0x1FC, 4, QByteArray::fromHex("01020304"));
        QCOMPARE(memoryOf(cli.bench, 0), expected);

        const QStringList logged = lines(readFile(log));
        QCOMPARE(logged.size(), 1);
        const QJsonObject record = QJsonDocument::fromJson(logged[0].toUtf8()).object();
        QCOMPARE(record.value(QStringLiteral("rom")).toString(), romDigits(roms[0]));
        QCOMPARE(record.value(QStringLiteral("operation")).toString(), QStringLiteral("program"));
        QCOMPARE(record.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
        QCOMPARE(record.value(QStringLiteral("serial")).toString(), QString::number(0x01020304));
        QCOMPARE(record.value(QStringLiteral("fileSha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()));
        QVERIFY(record.value(QStringLiteral("durationS")).toDouble() > 1.0); // a write takes seconds
        QVERIFY(QFileInfo::exists(record.value(QStringLiteral("backup")).toString()));
        QVERIFY(QDateTime::fromString(record.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
                    .isValid());

        // The little-endian default, two bytes wide.
        QCOMPARE(cli.run({QStringLiteral("program"), QStringLiteral("--no-backup"),
                          QStringLiteral("--serial"), QStringLiteral("10:258:1:2"), image})
                     .code,
                 0);
        QCOMPARE(memoryOf(cli.bench, 0).mid(0x10, 2), QByteArray::fromHex("0201"));
    }

    // --each: chips come and go; each new one is programmed once, a chip that failed is tried again
    // after it was taken out and put back, the log holds every chip as soon as it is done, and no two
    // chips get the same serial number.
    void eachProgramsEveryNewChipOnce()
    {
        CliInProcess cli({});
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(image, pattern(9)));
        const QString log = dir.filePath(QStringLiteral("run.csv"));
        const auto roms = sim::generateRoms(4, 11);
        const QByteArray imageBytes = pattern(9);
        const auto pageWritten = [&](int device, int page) {
            return memoryOf(cli.bench, device).mid(page * 32, 32) == imageBytes.mid(page * 32, 32);
        };

        int phase = 0;
        link::Nanos mark{};
        int a = -1, b = -1, c = -1, d = -1;
        // A chip of another family shares the bus the whole run: it is never programmed.
        const int stranger = cli.bench.plugIn(sim::makeRom(0x4242, 0x2D));
        const QByteArray strangerMemory = memoryOf(cli.bench, stranger);
        bool flushedInTime = true;
        cli.stopSignal = [&]() -> int {
            const qsizetype logged = lines(readFile(log)).size() - 1; // the header line
            if (cli.clock.now() > link::Nanos(std::chrono::minutes(10)))
                return SIGINT; // a run that never finishes fails below
            switch (phase) {
            case 0: // an empty bus for a second, then the first chip
                if (cli.clock.now() > link::Nanos(std::chrono::seconds(1))) {
                    a = cli.bench.plugIn(roms[0]);
                    phase = 1;
                }
                break;
            case 1: // A done: it is taken out, two more go in
                if (logged == 1) {
                    cli.bench.bus.detach(a);
                    b = cli.bench.plugIn(roms[1]);
                    c = cli.bench.plugIn(roms[2]);
                    phase = 2;
                }
                break;
            case 2: // B and C done: they leave; A comes back (changed, to show whether it is rewritten),
                    // and D goes in
                if (logged == 3) {
                    cli.bench.bus.detach(b);
                    cli.bench.bus.detach(c);
                    cli.bench.device(a).memory()[0] ^= 0xFF;
                    cli.bench.bus.reattach(a);
                    d = cli.bench.plugIn(roms[3]);
                    phase = 3;
                }
                flushedInTime &= logged >= 1;
                break;
            case 3: // D is pulled out in the middle of its write
                if (pageWritten(d, 0) && pageWritten(d, 1)) {
                    cli.bench.bus.detach(d);
                    phase = 4;
                }
                break;
            case 4: // D's failure is logged; a second later it is put back
                if (logged == 4 && mark == link::Nanos{})
                    mark = cli.clock.now();
                if (mark != link::Nanos{} && cli.clock.now() > mark + link::Nanos(std::chrono::seconds(1))) {
                    cli.bench.bus.reattach(d);
                    phase = 5;
                }
                break;
            case 5: // D done at its second try: Ctrl-C
                if (logged == 5)
                    return SIGINT;
                break;
            }
            return 0;
        };
        const CliResult result =
            cli.run({QStringLiteral("program"), QStringLiteral("--each"), QStringLiteral("--serial"),
                     QStringLiteral("1F0:1000:7"), QStringLiteral("--log"), log, image});
        QCOMPARE(phase, 5);
        QCOMPARE(result.code, 1); // one chip failed on the way
        QVERIFY(flushedInTime);
        QVERIFY2(result.err.contains(QStringLiteral("Run ended by SIGINT: 4 chips programmed, 1 failed")),
                 qPrintable(result.err));

        const QStringList logged = lines(readFile(log));
        QCOMPARE(logged.size(), 6);
        QCOMPARE(logged[0],
                 QStringLiteral("time,rom,operation,file_sha256,serial,result,duration_s,backup,detail"));
        QStringList order;
        QStringList serials;
        QStringList results;
        for (const QString& line : logged.mid(1)) {
            const QStringList fields = csvFields(line);
            QCOMPARE(fields.size(), kLogColumns);
            order << fields[1];
            serials << fields[4];
            results << fields[kResultColumn];
        }
        QCOMPARE(order[0], romDigits(roms[0]));
        QCOMPARE(QSet<QString>(order.begin() + 1, order.begin() + 3),
                 QSet<QString>({romDigits(roms[1]), romDigits(roms[2])}));
        QCOMPARE(order[3], romDigits(roms[3]));
        QCOMPARE(order[4], romDigits(roms[3]));
        QCOMPARE(serials,
                 QStringList({"1000", "1007", "1014", "1021", "1028"})); // STEP 7; a failure burns one
        QVERIFY(!order.contains(romDigits(cli.bench.device(stranger).rom())));
        QCOMPARE(memoryOf(cli.bench, stranger), strangerMemory);
        QCOMPARE(results[0], QStringLiteral("ok"));
        QCOMPARE(results[1], QStringLiteral("ok"));
        QCOMPARE(results[2], QStringLiteral("ok"));
        QVERIFY2(results[3] == QStringLiteral("refused") || results[3] == QStringLiteral("no-device"),
                 qPrintable(logged[4]));
        QCOMPARE(results[4], QStringLiteral("ok"));

        // A was not written again; every chip carries the serial its line names.
        QCOMPARE(static_cast<std::uint8_t>(cli.bench.device(a).memory()[0]),
                 static_cast<std::uint8_t>(~static_cast<std::uint8_t>(imageBytes[0])));
        for (int device : {a, b, c, d}) {
            const QString rom = romDigits(cli.bench.device(device).rom());
            const QString serial = serials[order.lastIndexOf(rom)];
            const QByteArray stamped = memoryOf(cli.bench, device).mid(0x1F0, 4);
            quint32 value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<std::uint8_t>(stamped[i]);
            QCOMPARE(QString::number(value), serial);
        }
        QCOMPARE(backupsOf(cli, roms[3]).size(), 2);
    }

    // The verify reads the chip back, not the image: a byte that changes on the chip after the write
    // fails it, and the CSV log keeps the reason whole, comma and all.
    void theVerifyReadsTheChip()
    {
        CliInProcess cli(sim::generateRoms(1, 13));
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(image, pattern(11)));
        const QString log = dir.filePath(QStringLiteral("run.csv"));
        bool changed = false;
        testing::changeByteUnderTheWrite(cli, pattern(11), 0x10,
                                         static_cast<std::uint8_t>(~pattern(11)[0x10]), changed);
        const CliResult result = cli.run({QStringLiteral("program"), QStringLiteral("--log"), log, image});
        QVERIFY(changed);
        QCOMPARE(result.code, 1);
        const QStringList logged = lines(readFile(log));
        QCOMPARE(logged.size(), 2);
        const QStringList fields = csvFields(logged[1]);
        QCOMPARE(fields.size(), kLogColumns);
        QCOMPARE(fields[kResultColumn], QStringLiteral("verify-failed"));
        QVERIFY2(fields[kDetailColumn].contains(QStringLiteral(", the first at 0010")),
                 qPrintable(logged[1]));
    }

    // A signal between two chips found in one scan starts no further chip; a signal inside a chip
    // stops it after a whole page, and the log says so.
    void signalsBetweenAndInsideChips()
    {
        const auto roms = sim::generateRoms(2, 14);
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(image, pattern(12)));
        {
            CliInProcess cli(roms);
            const QByteArray before[] = {memoryOf(cli.bench, 0), memoryOf(cli.bench, 1)};
            const QString log = dir.filePath(QStringLiteral("between.csv"));
            cli.stopSignal = [&] { return lines(readFile(log)).size() == 2 ? SIGINT : 0; }; // one chip logged
            const CliResult result =
                cli.run({QStringLiteral("program"), QStringLiteral("--each"), QStringLiteral("--no-backup"),
                         QStringLiteral("--log"), log, image});
            QVERIFY2(result.err.contains(QStringLiteral("Run ended by SIGINT: 1 chips programmed, 0 failed")),
                     qPrintable(result.err));
            QCOMPARE(lines(readFile(log)).size(), 2);
            // One chip programmed, the other untouched.
            const int done = memoryOf(cli.bench, 0) == pattern(12) ? 0 : 1;
            QCOMPARE(memoryOf(cli.bench, done), pattern(12));
            QCOMPARE(memoryOf(cli.bench, 1 - done), before[1 - done]);
        }
        {
            CliInProcess cli({roms[0]});
            const QString log = dir.filePath(QStringLiteral("inside.csv"));
            const auto& memory = cli.bench.device(0).memory();
            cli.stopSignal = [&] {
                return memory[2 * 32 + 31] == static_cast<std::uint8_t>(pattern(12)[2 * 32 + 31]) ? SIGINT
                                                                                                  : 0;
            };
            const CliResult result = cli.run({QStringLiteral("program"), QStringLiteral("--no-backup"),
                                              QStringLiteral("--log"), log, image});
            QCOMPARE(result.code, 128 + SIGINT);
            const QStringList logged = lines(readFile(log));
            QCOMPARE(logged.size(), 2);
            const QStringList fields = csvFields(logged[1]);
            QCOMPARE(fields[kResultColumn], QStringLiteral("stopped"));
            QVERIFY2(fields[kDetailColumn].contains(QStringLiteral("stopped by SIGINT")),
                     qPrintable(logged[1]));
        }
    }

    // On a terminal the run shows the chip, the stage and page, and the time left.
    void progressShowsTheChipThePageAndTheTimeLeft()
    {
        CliInProcess cli(sim::generateRoms(1, 12));
        cli.progressToTerminal = true;
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(writeFile(image, pattern(10)));
        const CliResult result = cli.run({QStringLiteral("program"), image});
        QCOMPARE(result.code, 0);
        for (const char* expected :
             {"chip 1 (", ": backup page 1/16", ": writing page 8/16", ": verifying page 16/16"})
            QVERIFY2(result.err.contains(QLatin1String(expected)), expected);
        // The estimate shrinks as the write goes on.
        const QRegularExpression left(QStringLiteral("writing page (\\d+)/16, about (\\d+) s left"));
        int firstLeft = -1;
        int lastLeft = -1;
        for (auto match = left.globalMatch(result.err); match.hasNext();) {
            const int seconds = match.next().captured(2).toInt();
            if (firstLeft < 0)
                firstLeft = seconds;
            lastLeft = seconds;
        }
        QVERIFY2(firstLeft > lastLeft && lastLeft <= 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(firstLeft).arg(lastLeft)));
    }

    void productionUsageAndFileErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString program = QStringLiteral("program");
        const QString serial = QStringLiteral("--serial");
        QTest::newRow("serial past the end")
            << QStringList{program, serial, QStringLiteral("1FE:1:1:4"), QStringLiteral("IMAGE")} << 2
            << QStringLiteral("run past the end");
        QTest::newRow("serial address")
            << QStringList{program, serial, QStringLiteral("zz:1"), QStringLiteral("IMAGE")} << 2
            << QStringLiteral("the address must be hex");
        QTest::newRow("serial endian")
            << QStringList{program, serial, QStringLiteral("0:1:1:4:middle"), QStringLiteral("IMAGE")} << 2
            << QStringLiteral("ENDIAN is le or be");
        QTest::newRow("serial too wide")
            << QStringList{program, serial, QStringLiteral("0:300:1:1"), QStringLiteral("IMAGE")} << 2
            << QStringLiteral("START does not fit in 1 bytes");
        QTest::newRow("log extension") << QStringList{program, QStringLiteral("--log"),
                                                      QStringLiteral("run.txt"), QStringLiteral("IMAGE")}
                                       << 2 << QStringLiteral("the log is .csv or .jsonl");
        QTest::newRow("log folder missing")
            << QStringList{program, QStringLiteral("--log"), QStringLiteral("/nonexistent/run.csv"),
                           QStringLiteral("IMAGE")}
            << 4 << QStringLiteral("cannot write the log");
        QTest::newRow("each with rom")
            << QStringList{program, QStringLiteral("--each"), QStringLiteral("--rom"),
                           QStringLiteral("23000000000000AC"), QStringLiteral("IMAGE")}
            << 2 << QStringLiteral("--each programs every new chip");
        QTest::newRow("format word") << QStringList{QStringLiteral("write"), QStringLiteral("--format"),
                                                    QStringLiteral("elf"), QStringLiteral("IMAGE")}
                                     << 2 << QStringLiteral("--format needs raw, ihex, srec or dump");
        QTest::newRow("serial on write")
            << QStringList{QStringLiteral("write"), serial, QStringLiteral("0:1"), QStringLiteral("IMAGE")}
            << 2 << QStringLiteral("--serial does not apply to write");
    }
    void productionUsageAndFileErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        OneChip chip(13, pattern(11));
        CliInProcess& cli = chip.cli;
        const QString image = chip.file(QStringLiteral("image.bin"), pattern(12));
        QVERIFY(!image.isEmpty());
        arguments.replaceInStrings(QStringLiteral("IMAGE"), image);
        const CliResult result = cli.run(arguments);
        QCOMPARE(result.code, code);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QCOMPARE(memoryOf(cli.bench, 0), pattern(11));
        QVERIFY(!QFileInfo::exists(cli.backupRoot));
    }
};

QTEST_GUILESS_MAIN(ProductionTest)
#include "tst_production.moc"
