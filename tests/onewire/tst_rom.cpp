#include "onewire/crc.h"
#include "onewire/rom.h"

#include <QtTest>

using namespace orvalin::onewire;

class RomTest : public QObject
{
    Q_OBJECT
private slots:
    void crc8OfRomCodes_data()
    {
        QTest::addColumn<QByteArray>("first7");
        QTest::addColumn<int>("crc");
        QTest::newRow("02 1C B8 01 00 00 00") << QByteArray::fromHex("021CB801000000") << 0xA2;
        QTest::newRow("all zero") << QByteArray(7, '\0') << 0x00;
        QTest::newRow("28 FF 64 1E 0F 16 03") << QByteArray::fromHex("28FF641E0F1603") << 0x90;
    }
    void crc8OfRomCodes()
    {
        QFETCH(QByteArray, first7);
        QFETCH(int, crc);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(first7.constData());
        QCOMPARE(int(crc8(std::span(bytes, 7))), crc);
        RomCode rom{};
        std::copy(bytes, bytes + 7, rom.begin());
        rom[7] = static_cast<std::uint8_t>(crc);
        QVERIFY(romCrcValid(rom));
        rom[3] ^= 0x10; // one bit off
        QVERIFY(!romCrcValid(rom));
    }

    void crc16OfTheWriteScratchpadCheck()
    {
        // 0F 00 00 followed by 32 bytes of 00: the value the device sends (inverted) after a full page.
        std::array<std::uint8_t, 35> stream{0x0F, 0x00, 0x00};
        const std::uint16_t crc = crc16(stream);
        // Feeding the transmitted (inverted, low byte first) CRC back in leaves the magic residue.
        const std::uint8_t tail[] = {static_cast<std::uint8_t>(~crc & 0xFF),
                                     static_cast<std::uint8_t>((~crc >> 8) & 0xFF)};
        QCOMPARE(crc16(tail, crc), std::uint16_t{0xB001});
    }

    void romTextAndBack()
    {
        const RomCode rom{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
        const std::string text = RomText(rom);
        QCOMPARE(text, std::string("02 1C B8 01 00 00 00 A2 "));
        QCOMPARE(text.size(), std::size_t(24));
        QCOMPARE(romFromRomText(text), std::optional<RomCode>(rom));
        QCOMPARE(romFromRomText("02 1c b8 01 00 00 00 a2"), std::optional<RomCode>(rom));
        QCOMPARE(romFromRomText("02 1C B8"), std::nullopt);
        QCOMPARE(romFromRomText("02 1C B8 01 00 00 00 XZ "), std::nullopt);
    }

    void typedRomCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("packed") << "021CB801000000A2" << true;
        QTest::newRow("spaced") << "02 1C B8 01 00 00 00 A2" << true;
        QTest::newRow("lower case") << "021cb801000000a2" << true;
        QTest::newRow("15 digits") << "021CB801000000A" << false;
        QTest::newRow("17 digits") << "021CB801000000A20" << false;
        QTest::newRow("not hex") << "021CB801000000AG" << false;
    }
    void typedRomCodes()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto rom = parseRom(text.toStdString());
        QCOMPARE(rom.has_value(), valid);
        if (valid)
            QCOMPARE(RomText(*rom), std::string("02 1C B8 01 00 00 00 A2 "));
    }
};

QTEST_GUILESS_MAIN(RomTest)
#include "tst_rom.moc"
