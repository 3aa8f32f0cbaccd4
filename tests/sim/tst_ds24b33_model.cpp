#include "onewire/crc.h"
#include "onewire/transactions.h"
#include "sim_link.h"

#include <QtTest>

#include <set>

using namespace orvalin;
using namespace std::chrono_literals;
using onewire::RomCode;
using testing::SimLink;

namespace
{

constexpr std::uint8_t kSkipRom = 0xCC;
constexpr std::uint8_t kReadRom = 0x33;

std::vector<std::uint8_t> readBytes(link::BridgeSession& bus, int count)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(bus.readByte());
    return bytes;
}

void selectDevice(SimLink& sim, int index)
{
    onewire::matchRom(sim.bus, sim.bench.device(index).rom());
}

// Match ROM, a memory function command with its 10 ms pause, and the target address TA1, TA2.
void beginCommand(SimLink& sim, int index, std::uint8_t command, std::uint8_t ta1, std::uint8_t ta2)
{
    selectDevice(sim, index);
    sim.bus.writeByte(command, 10ms);
    sim.bus.writeByte(ta1);
    sim.bus.writeByte(ta2);
}

std::vector<std::uint8_t> pattern(int count, int seed)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(seed + 37 * i));
    return bytes;
}

std::uint16_t invertedCrcFrom(const std::vector<std::uint8_t>& twoBytes)
{
    return static_cast<std::uint16_t>(~(twoBytes[0] | twoBytes[1] << 8));
}

// A ROM code equal to `base` below bit `k` and different at k, with its own correct CRC.
RomCode differingAt(const RomCode& base, int k)
{
    RomCode other = base;
    other[static_cast<std::size_t>(k / 8)] ^= static_cast<std::uint8_t>(1U << (k % 8));
    other[7] = onewire::crc8(std::span<const std::uint8_t>(other.data(), 7));
    return other;
}

} // namespace

class Ds24b33ModelTest : public QObject
{
    Q_OBJECT
private slots:
    // A full page through the scratchpad: E/S reads 1Fh after the write, both CRC-16s check out, the
    // copy answers AAh after tPROG and sets AA.
    void fullPageRoundTrip()
    {
        SimLink sim({sim::makeRom(7)});
        const auto data = pattern(32, 3);
        beginCommand(sim, 0, onewire::command::kWriteScratchpad, 0x40, 0x01);
        for (std::uint8_t byte : data)
            sim.bus.writeByte(byte);
        std::vector<std::uint8_t> written{0x0F, 0x40, 0x01};
        written.insert(written.end(), data.begin(), data.end());
        QCOMPARE(invertedCrcFrom(readBytes(sim.bus, 2)), onewire::crc16(written));
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xFF});

        selectDevice(sim, 0);
        sim.bus.writeByte(onewire::command::kReadScratchpad, 10ms);
        const auto header = readBytes(sim.bus, 3);
        QCOMPARE(header, (std::vector<std::uint8_t>{0x40, 0x01, 0x1F}));
        QCOMPARE(readBytes(sim.bus, 32), data);
        std::vector<std::uint8_t> readBack{0xAA, 0x40, 0x01, 0x1F};
        readBack.insert(readBack.end(), data.begin(), data.end());
        QCOMPARE(invertedCrcFrom(readBytes(sim.bus, 2)), onewire::crc16(readBack));
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xFF});

        beginCommand(sim, 0, onewire::command::kCopyScratchpad, 0x40, 0x01);
        sim.bus.writeByte(0x1F, 10ms);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xAA});
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xAA});
        auto& memory = sim.bench.device(0).memory();
        QVERIFY(std::equal(data.begin(), data.end(), memory.begin() + 0x140));
        QCOMPARE(memory[0x13F], std::uint8_t{0xFF});
        QCOMPARE(memory[0x160], std::uint8_t{0xFF});
        QCOMPARE(sim.bench.device(0).es(), std::uint8_t{0x9F}); // AA set
    }

    void copyWithWrongAuthorizationIsRefused_data()
    {
        QTest::addColumn<int>("ta1");
        QTest::addColumn<int>("ta2");
        QTest::addColumn<int>("es");
        QTest::newRow("E/S still 00") << 0x00 << 0x00 << 0x00;
        QTest::newRow("other TA1") << 0x20 << 0x00 << 0x1F;
        QTest::newRow("other TA2") << 0x00 << 0x01 << 0x1F;
    }
    void copyWithWrongAuthorizationIsRefused()
    {
        QFETCH(int, ta1);
        QFETCH(int, ta2);
        QFETCH(int, es);
        SimLink sim({sim::makeRom(7)});
        beginCommand(sim, 0, onewire::command::kWriteScratchpad, 0x00, 0x00);
        for (int i = 0; i < 32; ++i)
            sim.bus.writeByte(0x11);
        beginCommand(sim, 0, onewire::command::kCopyScratchpad, static_cast<std::uint8_t>(ta1),
                     static_cast<std::uint8_t>(ta2));
        sim.bus.writeByte(static_cast<std::uint8_t>(es), 10ms);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xFF});
        QCOMPARE(sim.bench.device(0).memory()[0], std::uint8_t{0xFF});
        QCOMPARE(sim.bench.device(0).es() & 0x80, 0);
    }

    // Four bytes at offset 5 of page 1: E/S ends at offset 8, the read starts at the offset, and the
    // copy touches exactly those four bytes.
    void partialWriteAtAnOffset()
    {
        SimLink sim({sim::makeRom(9)});
        auto& memory = sim.bench.device(0).memory();
        std::fill(memory.begin(), memory.end(), 0x77);
        beginCommand(sim, 0, onewire::command::kWriteScratchpad, 0x25, 0x00);
        for (int byte : {0xA1, 0xA2, 0xA3, 0xA4})
            sim.bus.writeByte(static_cast<std::uint8_t>(byte));

        selectDevice(sim, 0);
        sim.bus.writeByte(onewire::command::kReadScratchpad, 10ms);
        QCOMPARE(readBytes(sim.bus, 3), (std::vector<std::uint8_t>{0x25, 0x00, 0x08}));
        QCOMPARE(readBytes(sim.bus, 4), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));

        beginCommand(sim, 0, onewire::command::kCopyScratchpad, 0x25, 0x00);
        sim.bus.writeByte(0x08, 10ms);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xAA});
        QCOMPARE(memory[0x24], std::uint8_t{0x77});
        QCOMPARE(memory[0x25], std::uint8_t{0xA1});
        QCOMPARE(memory[0x28], std::uint8_t{0xA4});
        QCOMPARE(memory[0x29], std::uint8_t{0x77});
    }

    // A write cut off inside a byte sets PF, and a copy is refused while PF is set.
    void incompleteByteSetsPartialFlag()
    {
        SimLink sim({sim::makeRom(9)});
        beginCommand(sim, 0, onewire::command::kWriteScratchpad, 0x00, 0x00);
        sim.bus.writeByte(0x12);
        sim.bus.writeBit(1);
        sim.bus.writeBit(0);
        sim.bus.reset();
        QCOMPARE(sim.bench.device(0).es(), std::uint8_t{0x20});
        beginCommand(sim, 0, onewire::command::kCopyScratchpad, 0x00, 0x00);
        sim.bus.writeByte(0x20, 10ms);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xFF});
    }

    void readMemoryRunsIntoOnesPastTheEnd()
    {
        SimLink sim({sim::makeRom(4)});
        auto& memory = sim.bench.device(0).memory();
        for (int i = 0; i < 512; ++i)
            memory[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        beginCommand(sim, 0, onewire::command::kReadMemory, 0xFC, 0x01);
        QCOMPARE(readBytes(sim.bus, 6), (std::vector<std::uint8_t>{0xFC, 0xFD, 0xFE, 0xFF, 0xFF, 0xFF}));
        QCOMPARE(memory[0x1FC], std::uint8_t{0xFC});

        // Upper address bits beyond 01FFh read as zero.
        beginCommand(sim, 0, onewire::command::kReadMemory, 0x10, 0x06);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0x10});
    }

    void refusingDeviceAnswersOnes()
    {
        SimLink sim({sim::makeRom(4)});
        sim.bench.device(0).copiesBeforeRefusing = 0;
        beginCommand(sim, 0, onewire::command::kWriteScratchpad, 0x00, 0x00);
        for (int i = 0; i < 32; ++i)
            sim.bus.writeByte(0x00);
        beginCommand(sim, 0, onewire::command::kCopyScratchpad, 0x00, 0x00);
        sim.bus.writeByte(0x1F, 10ms);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0xFF});
    }

    void romCommandsSelectAndReport()
    {
        const auto roms = sim::generateRoms(3, 5);
        SimLink sim(roms);
        // Match ROM leaves the others deselected: only the matched device answers a read.
        sim.bench.device(1).memory()[0] = 0x0F;
        sim.bench.device(0).memory()[0] = 0xF0;
        sim.bench.device(2).memory()[0] = 0xF0;
        beginCommand(sim, 1, onewire::command::kReadMemory, 0x00, 0x00);
        QCOMPARE(sim.bus.readByte(), std::uint8_t{0x0F});

        SimLink single({roms[0]});
        single.bus.reset();
        single.bus.writeByte(kReadRom);
        const auto rom = readBytes(single.bus, 8);
        QVERIFY(std::equal(rom.begin(), rom.end(), roms[0].begin()));
        single.bus.reset();
        single.bus.writeByte(kSkipRom);
        single.bus.writeByte(onewire::command::kReadMemory, 10ms);
        single.bus.writeByte(0x00);
        single.bus.writeByte(0x00);
        QCOMPARE(single.bus.readByte(), std::uint8_t{0xFF});
    }

    // The host's search over the simulated bus finds every code exactly once.
    void searchFindsEveryDevice_data()
    {
        QTest::addColumn<QList<QByteArray>>("codes");
        auto bytes = [](const RomCode& rom) {
            return QByteArray(reinterpret_cast<const char*>(rom.data()), 8);
        };
        const RomCode base = sim::makeRom(0x0000'1234'5678ULL);
        QTest::newRow("one") << QList<QByteArray>{bytes(base)};
        for (int k : {0, 1, 8, 30, 55})
            QTest::newRow(qPrintable(QStringLiteral("two differing at bit %1").arg(k)))
                << QList<QByteArray>{bytes(base), bytes(differingAt(base, k))};
        QList<QByteArray> shared;
        for (std::uint64_t low : {0x00ULL, 0x01ULL, 0x02ULL, 0x03ULL, 0x80ULL, 0x81ULL, 0xFF00ULL, 0xFF01ULL})
            shared << bytes(sim::makeRom(0xABCD'0000'0000ULL | low));
        QTest::newRow("eight with shared prefixes") << shared;
        QList<QByteArray> many;
        for (const RomCode& rom : sim::generateRoms(16, 11))
            many << bytes(rom);
        QTest::newRow("sixteen") << many;
    }
    void searchFindsEveryDevice()
    {
        QFETCH(QList<QByteArray>, codes);
        std::vector<RomCode> roms;
        for (const QByteArray& code : codes) {
            RomCode rom{};
            std::copy(code.begin(), code.end(), rom.begin());
            roms.push_back(rom);
        }
        SimLink sim(roms);
        const onewire::Result outcome = onewire::scanNetwork(sim.bus, {});
        const auto& found = outcome.roms;
        QVERIFY(outcome.ok());
        QCOMPARE(found.size(), roms.size());
        QCOMPARE(std::set<RomCode>(found.begin(), found.end()), std::set<RomCode>(roms.begin(), roms.end()));
        QCOMPARE(sim.wire->packets().size(), roms.size() * (2 + 64 * 3));
    }

    void searchOfAnEmptyBusOrABadCode()
    {
        SimLink empty({});
        const onewire::Result none = onewire::scanNetwork(empty.bus, {});
        QVERIFY(none.roms.empty());
        QCOMPARE(none.status, onewire::Result::Status::TwoOnes);
        QCOMPARE(empty.wire->packets().size(), std::size_t(4)); // reset, F0, and the two read slots

        RomCode bad = sim::makeRom(99);
        bad[7] ^= 0x01;
        SimLink corrupt({sim::makeRom(1), bad});
        const onewire::Result outcome = onewire::scanNetwork(corrupt.bus, {});
        QCOMPARE(outcome.status, onewire::Result::Status::CrcError);
        QVERIFY(outcome.roms.size() <= 1);
    }
};

QTEST_GUILESS_MAIN(Ds24b33ModelTest)
#include "tst_ds24b33_model.moc"
