#include "link/bridge_commands.h"
#include "onewire/transactions.h"
#include "sim/simulated_bench.h"
#include "sim_link.h"

#include <QtTest>

using namespace orvalin;
using namespace std::chrono_literals;
using link::Nanos;
using testing::SimLink;

namespace
{

const Nanos kByte{95'486};

std::vector<std::uint8_t> take(sim::MerrowgateBridge& bridge, Nanos now)
{
    std::array<std::uint8_t, 64> buffer{};
    const std::size_t count = bridge.takeAnswers(now, buffer);
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count)};
}

} // namespace

class BridgeSimTest : public QObject
{
    Q_OBJECT
private slots:
    // The same stream gives the same packets whether its bytes come one at a time or all together;
    // only the read commands are answered.
    void parsesSplitAndJoinedStreams()
    {
        const std::vector<std::uint8_t> stream{0x0A, 0x08, 0x03, 0x60, 0x61, 0xCC, 0x62, 0x63, 0x01, 0x64};
        for (bool joined : {true, false}) {
            sim::SimulatedBench bench({sim::makeRom(1)});
            Nanos at{0};
            if (joined) {
                bench.bridge.receive(stream, at);
            } else {
                for (std::uint8_t byte : stream) {
                    bench.bridge.receive(std::span(&byte, 1), at);
                    at += 2ms;
                }
            }
            QVERIFY(bench.bridge.configured());
            QCOMPARE(bench.bridge.stats().packets, 6LL);
            QCOMPARE(bench.bridge.stats().answers, 2LL);
            QCOMPARE(bench.bridge.stats().unparsed, 0LL);
            QCOMPARE(take(bench.bridge, 1s).size(), std::size_t(2));
        }
    }

    void countsWhatItCannotParse()
    {
        sim::SimulatedBench bench({sim::makeRom(1)});
        const std::vector<std::uint8_t> stream{0x00, 0x0A, 0x07, 0x60, 0x99};
        bench.bridge.receive(stream, Nanos{0});
        QCOMPARE(bench.bridge.stats().unparsed, 4LL); // 00, the broken 0A and the 07 after it, 99
        QCOMPARE(bench.bridge.stats().packets, 1LL);  // the reset after them still counts
        QVERIFY(!bench.bridge.configured());
        QVERIFY(bench.bridge.traceText().find("??") != std::string::npos);
    }

    // A read's answer is ready one byte, eight time slots and one byte after the packet was sent.
    void answersArriveInBusTime()
    {
        sim::SimulatedBench bench({sim::makeRom(1)});
        const std::uint8_t read[] = {0x62};
        bench.bridge.receive(read, Nanos{0});
        QCOMPARE(bench.bridge.nextAnswerTime(), std::optional<Nanos>(kByte + Nanos(560us) + kByte));
        QVERIFY(take(bench.bridge, Nanos(700us)).empty());
        QCOMPARE(take(bench.bridge, Nanos(800us)), std::vector<std::uint8_t>{0xFF});

        const std::uint8_t readBit[] = {0x64};
        bench.bridge.receive(readBit, Nanos(2ms));
        QCOMPARE(bench.bridge.nextAnswerTime(),
                 std::optional<Nanos>(Nanos(2ms) + kByte + Nanos(70us) + kByte));
    }

    // A packet that comes in while the reset still runs is an overrun; a strict bridge drops it.
    void overrunsAreCountedAndStrictBridgesDropThem()
    {
        for (bool strict : {false, true}) {
            sim::SimulatedBench bench({sim::makeRom(1)}, {}, strict);
            const std::uint8_t reset[] = {0x60};
            const std::uint8_t read[] = {0x62};
            bench.bridge.receive(reset, Nanos{0});
            bench.bridge.receive(read, Nanos(500us)); // the reset takes 960 us
            QCOMPARE(bench.bridge.stats().overruns, 1LL);
            QCOMPARE(bench.bridge.stats().dropped, strict ? 1LL : 0LL);
            QCOMPARE(bench.bridge.nextAnswerTime().has_value(), !strict);

            bench.bridge.receive(read, Nanos(5ms)); // well after: fine
            QCOMPARE(bench.bridge.stats().overruns, 1LL);
        }
    }

    // A simulator that wakes late reads packets sent far apart as one lump: it only knows they were
    // sent between the moment it last saw the line empty and the moment it read them. Neither the
    // bridge nor the chip may hold that against the host: a copy's status read 10 ms after E/S is
    // after the 5 ms of programming, however late the simulator learnt of it.
    void theSimulatorsOwnLatenessFakesNothing()
    {
        const onewire::RomCode rom = sim::makeRom(7);
        sim::SimulatedBench bench({rom});
        Nanos at{0};
        const auto send = [&](std::vector<std::uint8_t> bytes, Nanos gap = 2ms) {
            bench.bridge.receive(bytes, at);
            at += gap;
        };
        const auto matchRom = [&] {
            send({0x60});
            send({0x61, 0x55});
            for (std::uint8_t byte : rom)
                send({0x61, byte});
        };
        matchRom();
        send({0x61, 0x0F}, 10ms); // Write Scratchpad of a whole page at 0000h
        send({0x61, 0x00});
        send({0x61, 0x00});
        for (int i = 0; i < 32; ++i)
            send({0x61, static_cast<std::uint8_t>(i)});
        send({0x60});
        matchRom();
        send({0x61, 0x55}, 10ms); // Copy Scratchpad
        send({0x61, 0x00});
        send({0x61, 0x00});
        take(bench.bridge, at);

        // E/S at `at`, the status read 10 ms later; the simulator reads both only 11 ms after E/S left.
        const std::vector<std::uint8_t> lump{0x61, 0x1F, 0x62};
        bench.bridge.receive(lump, at, at + 11ms);
        QCOMPARE(take(bench.bridge, at + 20ms), std::vector<std::uint8_t>{0xAA});
        QCOMPARE(bench.bridge.stats().overruns, 0LL);
        QCOMPARE(bench.device(0).memory()[31], std::uint8_t{31});

        // With no doubt about the timing (the status read right behind E/S, which now reads 9Fh with
        // AA set), the read falls inside the programming time and sees a line left alone, as on a
        // real bus.
        send({0x60}, 20ms);
        matchRom();
        send({0x61, 0x55}, 10ms);
        send({0x61, 0x00});
        send({0x61, 0x00});
        take(bench.bridge, at);
        bench.bridge.receive(std::vector<std::uint8_t>{0x61, 0x9F, 0x62}, at, at);
        QCOMPARE(take(bench.bridge, at + 20ms), std::vector<std::uint8_t>{0xFF});
        QCOMPARE(bench.device(0).es(), std::uint8_t{0x9F}); // and yet the copy was taken
    }

    // An FTDI-like adapter holds answers until its latency timer fires, or sends 62 at once.
    void anAdapterHoldsAnswersForItsTimer()
    {
        sim::SimulatedBench bench({sim::makeRom(1)});
        bench.bridge.adapterLatency = 16ms;
        const std::uint8_t read[] = {0x62};
        bench.bridge.receive(read, Nanos(1ms)); // answered by the bridge at about 1.75 ms
        QCOMPARE(bench.bridge.nextAnswerTime(), std::optional<Nanos>(16ms));
        QVERIFY(take(bench.bridge, Nanos(15ms)).empty());
        QCOMPARE(take(bench.bridge, Nanos(16ms)).size(), std::size_t(1));

        // 62 time slots read in one burst (a byte on the line each): the 62nd answer sends the USB
        // packet before the timer's next tick at 48 ms.
        const std::vector<std::uint8_t> burst(62, 0x64);
        bench.bridge.receive(burst, Nanos(33ms));
        const Nanos sent = *bench.bridge.nextAnswerTime();
        QVERIFY(sent > Nanos(33ms) && sent < Nanos(48ms));
        QVERIFY(take(bench.bridge, sent - Nanos(1)).empty());
        QCOMPARE(take(bench.bridge, sent).size(), std::size_t(62));
    }

    // The program's own pacing never overruns the bridge, even a strict one.
    void theProgramsPacingNeverOverruns()
    {
        SimLink sim({sim::makeRom(1), sim::makeRom(2)}, true);
        onewire::TransactionObserver none;
        QVERIFY(onewire::scanNetwork(sim.bus, none).ok());
        QVERIFY(onewire::readDataMemory(sim.bus, sim::makeRom(1), onewire::kDS24B33, none).ok());
        std::vector<std::uint8_t> image(512, 0x3C);
        QVERIFY(onewire::writeDataMemory(sim.bus, sim::makeRom(2), onewire::kDS24B33, image, none).ok());
        QCOMPARE(sim.bench.bridge.stats().overruns, 0LL);
        QCOMPARE(sim.bench.device(1).memory()[511], std::uint8_t{0x3C});
    }

    void faultsOnDemand()
    {
        { // silent from packet 2: the first read is answered, the second is not
            SimLink sim({sim::makeRom(1)});
            sim.bench.bridge.faults.silentFrom = 2;
            sim.bus.readByte();
            QVERIFY_THROWS_EXCEPTION(link::LinkFailure, sim.bus.readByte());
        }
        { // garbage: an unasked byte is taken as the next reply
            SimLink sim({sim::makeRom(1)});
            sim.bench.bridge.faults.garbageAfter = 1;
            sim.bus.reset();
            QCOMPARE(sim.bus.readByte(), std::uint8_t{0x5A});
        }
        { // hang-up: the line is gone after the packet
            SimLink sim({sim::makeRom(1)});
            sim.bench.bridge.faults.hangUpAfter = 1;
            sim.bus.reset();
            QVERIFY_THROWS_EXCEPTION(link::LinkFailure, sim.bus.reset());
        }
        { // a device that leaves the bus is no longer found
            SimLink sim({sim::makeRom(1), sim::makeRom(2)});
            sim.bench.bridge.faults.leaves.push_back({1, 0});
            std::vector<onewire::RomCode> found;
            onewire::TransactionObserver observer;
            observer.deviceFound = [&found](int, const onewire::RomCode& rom) { found.push_back(rom); };
            QVERIFY(onewire::scanNetwork(sim.bus, observer).ok());
            QCOMPARE(found, std::vector<onewire::RomCode>{sim::makeRom(1)});
        }
    }

    void traceReadsAsText()
    {
        SimLink sim({sim::makeRom(1)});
        link::CmdConfigure(sim.link);
        sim.bus.reset();
        sim.bus.readByte();
        const std::string trace = sim.bench.bridge.traceText();
        QVERIFY2(trace.find("<- 0A 08 03") != std::string::npos, trace.c_str());
        QVERIFY(trace.find("configure") != std::string::npos);
        QVERIFY(trace.find("<- 60") != std::string::npos);
        QVERIFY(trace.find("-> FF") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(BridgeSimTest)
#include "tst_bridge_sim.moc"
