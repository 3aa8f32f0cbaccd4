// Image files in every format: round trips, srec_cat as an independent oracle for Intel HEX and
// S-record in both directions, and bad files refused with the line that is wrong.
#include "files/image_formats.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvalin;
using files::ImageError;
using files::ImageFormat;

namespace
{

constexpr int kMemory = 512;

std::vector<std::uint8_t> randomImage(quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<std::uint8_t> bytes(kMemory);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random.bounded(256));
    return bytes;
}

QByteArray asBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QString srecCat()
{
    return QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
}

// Runs srec_cat; the output file's content.
QByteArray convert(const QTemporaryDir& dir, const QByteArray& input, const QStringList& from,
                   const QStringList& to)
{
    QFile in(dir.filePath(QStringLiteral("in")));
    if (!in.open(QIODevice::WriteOnly))
        return {};
    in.write(input);
    in.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    QProcess process;
    process.start(srecCat(), QStringList{in.fileName()} + from + QStringList{QStringLiteral("-o"), out} + to);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(ImageFormat)
Q_DECLARE_METATYPE(ImageError::Kind)

class ImageFormatsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyFormatRoundTrips_data()
    {
        QTest::addColumn<ImageFormat>("format");
        QTest::newRow("raw") << ImageFormat::Raw;
        QTest::newRow("Intel HEX") << ImageFormat::IntelHex;
        QTest::newRow("S-record") << ImageFormat::SRecord;
        QTest::newRow("hex dump") << ImageFormat::HexDump;
    }
    void everyFormatRoundTrips()
    {
        QFETCH(ImageFormat, format);
        for (const auto& image : {randomImage(1), randomImage(2), std::vector<std::uint8_t>(kMemory, 0xFF),
                                  std::vector<std::uint8_t>(kMemory, 0x00)}) {
            const QByteArray file = files::encodeImage(image, format);
            const auto decoded = files::decodeImage(file, kMemory); // recognised by content
            QVERIFY(decoded.image);
            QCOMPARE(decoded.image->format, format);
            QCOMPARE(decoded.image->bytes, image);
            QCOMPARE(decoded.image->filled, kMemory);
        }
    }

    void contentNamesTheFormat()
    {
        const auto image = randomImage(3);
        for (ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord, ImageFormat::HexDump})
            QCOMPARE(files::recogniseFormat(files::encodeImage(image, format)), format);
        QCOMPARE(files::recogniseFormat(asBytes(image)), ImageFormat::Raw);
        QCOMPARE(files::recogniseFormat(QByteArray("plain words\n")), ImageFormat::Raw);
        QCOMPARE(files::formatFromName(QStringLiteral("a/b.HEX")), std::optional(ImageFormat::IntelHex));
        QCOMPARE(files::formatFromName(QStringLiteral("b.s19")), std::optional(ImageFormat::SRecord));
        QCOMPARE(files::formatFromName(QStringLiteral("b.img")), std::nullopt);
    }

    // A raw image may begin with text of any kind; only a text format's name lets the content
    // decide. Every other name reads raw, byte for byte.
    void rawImagesThatLookLikeTextStayRaw_data()
    {
        QTest::addColumn<QByteArray>("content");
        const auto padded = [](QByteArray text) {
            text.append(QByteArray(kMemory - text.size(), '\xFF'));
            return text;
        };
        const auto image = randomImage(5);
        QTest::newRow("build line, erased rest") << padded("2024: build 17 of the feeder firmware\n");
        QTest::newRow("a hex dump's first bytes")
            << files::encodeImage(image, ImageFormat::HexDump).left(kMemory);
        QTest::newRow("an Intel HEX file's first bytes")
            << files::encodeImage(image, ImageFormat::IntelHex).left(kMemory);
        QTest::newRow("an S-record file's first bytes")
            << files::encodeImage(image, ImageFormat::SRecord).left(kMemory);
    }
    void rawImagesThatLookLikeTextStayRaw()
    {
        QFETCH(QByteArray, content);
        QCOMPARE(content.size(), kMemory);
        const std::vector<std::uint8_t> bytes(content.begin(), content.end());
        for (const char* name :
             {"img.dat", "fw.bin", "FW.BIN", "chip", "dir.hex/eeprom.img", "cabin", "a.hex.bak"}) {
            const auto format = files::formatForReading(QString::fromLatin1(name));
            QCOMPARE(format, std::optional(ImageFormat::Raw));
            const auto decoded = files::decodeImage(content, kMemory, format);
            QVERIFY2(decoded.image, name);
            QCOMPARE(decoded.image->bytes, bytes);
        }
        // The text formats' names, and standard input, go by the content.
        for (const char* name :
             {"a.hex", "a.IHX", "a.srec", "a.s19", "a.s28", "a.s37", "a.mot", "a.txt", "a.dump", "-"})
            QCOMPARE(files::formatForReading(QString::fromLatin1(name)), std::nullopt);
    }

    // srec_cat reads what Orvalin writes, and Orvalin reads what srec_cat writes (with every
    // address length it offers), byte for byte.
    void srecCatAgrees_data()
    {
        QTest::addColumn<ImageFormat>("format");
        QTest::addColumn<QStringList>("theirs");
        const QString intel = QStringLiteral("-intel"), motorola = QStringLiteral("-motorola");
        QTest::newRow("Intel HEX") << ImageFormat::IntelHex << QStringList{intel};
        QTest::newRow("Intel HEX, linear addresses")
            << ImageFormat::IntelHex << QStringList{intel, QStringLiteral("-address-length=4")};
        QTest::newRow("S1") << ImageFormat::SRecord << QStringList{motorola};
        QTest::newRow("S2") << ImageFormat::SRecord
                            << QStringList{motorola, QStringLiteral("-address-length=3")};
        QTest::newRow("S3") << ImageFormat::SRecord
                            << QStringList{motorola, QStringLiteral("-address-length=4")};
    }
    void srecCatAgrees()
    {
        QFETCH(ImageFormat, format);
        QFETCH(QStringList, theirs);
        if (srecCat().isEmpty())
            QSKIP("srec_cat is not installed (apt install srecord)");
        QTemporaryDir dir;
        const QStringList binary{QStringLiteral("-binary")};
        const auto image = randomImage(4);
        QCOMPARE(convert(dir, files::encodeImage(image, format), theirs.mid(0, 1), binary), asBytes(image));

        const QByteArray written = convert(dir, asBytes(image), binary, theirs);
        QVERIFY(!written.isEmpty());
        const auto decoded = files::decodeImage(written, kMemory);
        QVERIFY(decoded.image);
        QCOMPARE(decoded.image->format, format);
        QCOMPARE(decoded.image->bytes, image);
    }

    void holesReadAsErased()
    {
        const QByteArray hex(":04010000DEADBEEFC3\n:00000001FF\n");
        const auto decoded = files::decodeImage(hex, kMemory);
        QVERIFY(decoded.image);
        QCOMPARE(decoded.image->filled, 4);
        QCOMPARE(decoded.image->bytes[0x100], std::uint8_t{0xDE});
        QCOMPARE(decoded.image->bytes[0x103], std::uint8_t{0xEF});
        QCOMPARE(decoded.image->bytes[0x0FF], std::uint8_t{0xFF});
        QCOMPARE(decoded.image->bytes[0x104], std::uint8_t{0xFF});

        // An extended segment address (record 02) counts in sixteens: segment 0010h is 0100h.
        const auto segmented = files::decodeImage(":020000020010EC\n:02000800CAFE2E\n:00000001FF\n", kMemory);
        QVERIFY(segmented.image);
        QCOMPARE(segmented.image->filled, 2);
        QCOMPARE(segmented.image->bytes[0x108], std::uint8_t{0xCA});
        QCOMPARE(segmented.image->bytes[0x109], std::uint8_t{0xFE});
    }

    void badFilesAreRefusedWithTheLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ImageError::Kind>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("address");
        using K = ImageError::Kind;
        QTest::newRow("HEX checksum")
            << QByteArray(":0100000011EE\n:0100010022DC\n:0100020033CB\n:00000001FF\n") << K::Checksum << 3
            << -1;
        QTest::newRow("HEX past 01FFh")
            << QByteArray(":0201FF00AABB99\n:00000001FF\n") << K::OutOfRange << 1 << 0x200;
        QTest::newRow("HEX extended address")
            << QByteArray(":020000040001F9\n:0100000011EE\n:00000001FF\n") << K::OutOfRange << 2 << 0x10000;
        QTest::newRow("HEX extended segment address")
            << QByteArray(":02000002001FDD\n:0100100011DE\n:00000001FF\n") << K::OutOfRange << 2 << 0x200;
        QTest::newRow("HEX overlap") << QByteArray(":020000001122CB\n:0100010033CB\n:00000001FF\n")
                                     << K::Overlap << 2 << 1;
        QTest::newRow("HEX unknown type")
            << QByteArray(":0100000611E8\n:00000001FF\n") << K::UnknownType << 1 << -1;
        QTest::newRow("HEX without end") << QByteArray(":0100000011EE\n") << K::NoEnd << 0 << -1;
        QTest::newRow("HEX after end")
            << QByteArray(":00000001FF\n:0100000011EE\n") << K::AfterEnd << 2 << -1;
        QTest::newRow("HEX short line")
            << QByteArray(":0100000011EE\n:01000100\n:00000001FF\n") << K::Syntax << 2 << -1;
        QTest::newRow("S-record checksum")
            << QByteArray("S104000011EA\nS104000122D9\nS9030000FC\n") << K::Checksum << 2 << -1;
        QTest::newRow("S-record past 01FFh")
            << QByteArray("S1040200AA4F\nS9030000FC\n") << K::OutOfRange << 1 << 0x200;
        QTest::newRow("S-record S4") << QByteArray("S104000011EA\nS4030000FC\n") << K::UnknownType << 2 << -1;
        QTest::newRow("dump not hex") << QByteArray("0000: 11 22 33\n0003: 44 GG\n") << K::Syntax << 2 << -1;
        QTest::newRow("dump overlap") << QByteArray("0000: 11 22 33\n0002: 44\n") << K::Overlap << 2 << 2;
    }
    void badFilesAreRefusedWithTheLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(ImageError::Kind, kind);
        QFETCH(int, line);
        QFETCH(int, address);
        const auto decoded = files::decodeImage(content, kMemory);
        QVERIFY(!decoded.image);
        QVERIFY(decoded.error);
        QCOMPARE(decoded.error->kind, kind);
        QCOMPARE(decoded.error->line, line);
        QCOMPARE(decoded.error->address, address);
    }
};

QTEST_GUILESS_MAIN(ImageFormatsTest)
#include "tst_image_formats.moc"
