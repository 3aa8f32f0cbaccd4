#include "link/bridge_commands.h"
#include "link/bridge_session.h"
#include "link/clock.h"
#include "link/clock_portable.h"
#if ORVALIN_POSIX_IO
#include "link/clock_posix.h"
#endif
#include "link/connection.h"
#include "link/pacer.h"
#include "sim_link.h"

#include <QtTest>

using namespace orvalin;
using namespace std::chrono_literals;
using link::Nanos;
using testing::SimLink;

class LinkTest : public QObject
{
    Q_OBJECT
private slots:
    // Pauses count from the last action and add up; work done meanwhile happens inside them.
    void pausesRunToADeadlineFromTheLastAction()
    {
        link::VirtualClock clock;
        link::Pacer pacer(clock);
        clock.advance(5ms);
        pacer.actionCompleted();
        pacer.pause(1ms);
        pacer.pause(1ms);
        clock.advance(700us); // the program's own work, inside the pause
        pacer.awaitDue();
        QCOMPARE(clock.now(), Nanos(7ms));
        pacer.awaitDue(); // nothing more is due
        QCOMPARE(clock.now(), Nanos(7ms));
        QCOMPARE(pacer.budget(), Nanos(2ms));

        // Work longer than the pause is not waited for again.
        pacer.actionCompleted();
        pacer.pause(1ms);
        clock.advance(3ms);
        pacer.awaitDue();
        QCOMPARE(clock.now(), Nanos(10ms));
    }

    void relativePacerSleepsEachPauseOnItsOwn()
    {
        link::VirtualClock clock;
        link::Pacer pacer(clock, link::Pacer::Mode::Relative);
        pacer.actionCompleted();
        pacer.pause(1ms);
        clock.advance(700us); // work between the pauses comes on top of them
        pacer.pause(1ms);
        QCOMPARE(clock.now(), Nanos(2700us));
        pacer.awaitDue(); // nothing left to wait for: each pause was slept where it was asked for
        QCOMPARE(clock.now(), Nanos(2700us));
        QCOMPARE(pacer.budget(), Nanos(2ms)); // the budget is the same as with deadlines
    }

    // Both real clocks keep their deadlines: never early, whichever the build chose.
    void realClocksNeverWakeEarly()
    {
        link::PortableClock portable;
        std::vector<link::PreciseClock*> clocks{&portable};
#if ORVALIN_POSIX_IO
        link::PosixClock posix;
        clocks.push_back(&posix);
#endif
        for (link::PreciseClock* clock : clocks) {
            for (int i = 0; i < 50; ++i) {
                const Nanos deadline = clock->now() + Nanos(200us);
                clock->sleepUntil(deadline);
                QVERIFY(clock->now() >= deadline);
            }
        }
    }

    void commandsSendTheirPackets_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("configure") << 0 << QByteArray::fromHex("0A0803");
        QTest::newRow("reset") << 1 << QByteArray::fromHex("60");
        QTest::newRow("write byte") << 2 << QByteArray::fromHex("615A");
        QTest::newRow("read byte") << 3 << QByteArray::fromHex("62");
        QTest::newRow("write bit 1") << 4 << QByteArray::fromHex("6301");
        QTest::newRow("write bit 0") << 5 << QByteArray::fromHex("6300");
        QTest::newRow("read bit") << 6 << QByteArray::fromHex("64");
    }
    void commandsSendTheirPackets()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, packet);
        SimLink sim({sim::makeRom(1)});
        bool sent = false;
        switch (command) {
        case 0:
            sent = link::CmdConfigure(sim.link);
            break;
        case 1:
            sent = link::CmdReset(sim.link);
            break;
        case 2:
            sent = link::CmdWriteByte(sim.link, 0x5A);
            break;
        case 3:
            sent = link::CmdReadByte(sim.link);
            break;
        case 4:
            sent = link::CmdWriteBit(sim.link, 1);
            break;
        case 5:
            sent = link::CmdWriteBit(sim.link, 0);
            break;
        default:
            sent = link::CmdReadBit(sim.link);
            break;
        }
        QVERIFY(sent);
        QCOMPARE(sim.link.TxCount, packet.size());
        const auto packets = sim.wire->packets();
        QCOMPARE(packets.size(), std::size_t(1));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(packets[0].data()),
                            static_cast<qsizetype>(packets[0].size())),
                 packet);
    }

    void readBitAnswerCoding_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("bit");
        QTest::newRow("0F") << 0x0F << 0;
        QTest::newRow("00") << 0x00 << 1;
        QTest::newRow("0E") << 0x0E << 1;
        QTest::newRow("1F") << 0x1F << 1;
        QTest::newRow("FF") << 0xFF << 1;
    }
    void readBitAnswerCoding()
    {
        QFETCH(int, answer);
        QFETCH(int, bit);
        QCOMPARE(link::bitFromAnswer(static_cast<std::uint8_t>(answer)), bit);
    }

    // Two answers queued at once: both are taken, the first is the reply.
    void receiveTakesEverythingQueued()
    {
        SimLink sim({sim::makeRom(1)});
        sim.bench.bridge.faults.extraAnswerAt = 1; // the read's answer is followed by a stray byte
        QVERIFY(link::CmdReadByte(sim.link));
        sim.clock.advance(5ms);
        QVERIFY(link::ReceivePacket(sim.link));
        QCOMPARE(sim.link.RxCount, 2);
        QCOMPARE(sim.link.RxBuffer[0], std::uint8_t{0xFF}); // an idle bus reads ones
        QCOMPARE(sim.link.RxBuffer[1], std::uint8_t{0xA5});
    }

    // Nothing arrives: false after one second, RxCount 0, RxBuffer as it was.
    void receiveGivesUpAfterOneSecond()
    {
        SimLink sim({sim::makeRom(1)});
        sim.link.RxBuffer[0] = 0x42;
        const Nanos before = sim.clock.now();
        QVERIFY(!link::ReceivePacket(sim.link));
        QCOMPARE(sim.clock.now() - before, Nanos(1000ms));
        QCOMPARE(sim.link.RxCount, 0);
        QCOMPARE(sim.link.RxBuffer[0], std::uint8_t{0x42});
    }

    // The reply is taken the moment it arrives, not on a polling step.
    void receiveReturnsWhenTheReplyArrives()
    {
        SimLink sim({sim::makeRom(1)});
        sim.bench.bridge.faults.delayAnswerAt = 1;
        sim.bench.bridge.faults.answerDelay = 300ms;
        QVERIFY(link::CmdReadByte(sim.link));
        QVERIFY(link::ReceivePacket(sim.link));
        // one byte in, eight time slots, one byte out, and the delay
        QCOMPARE(sim.clock.now(), Nanos(95'486 + 560'000 + 95'486) + Nanos(300ms));
    }

    void sessionFailuresNameTheirKind()
    {
        {
            SimLink sim({sim::makeRom(1)});
            sim.transport->failWriteAt = 2;
            sim.bus.reset();
            try {
                sim.bus.writeByte(0x55);
                QFAIL("the failed send went unnoticed");
            } catch (const link::LinkFailure& failure) {
                QCOMPARE(failure.error().step, link::LinkError::Step::Send);
            }
        }
        {
            SimLink sim({sim::makeRom(1)});
            sim.bench.bridge.faults.silentFrom = 1;
            try {
                sim.bus.readByte();
                QFAIL("the missing reply went unnoticed");
            } catch (const link::LinkFailure& failure) {
                QCOMPARE(failure.error().step, link::LinkError::Step::Receive);
            }
        }
    }

    // A read whose answer is overdue stops the session before anything more is sent, even with room
    // for more reads; the failure leaves no read outstanding.
    void nothingIsSentOnceAnAnswerIsOverdue()
    {
        SimLink sim({sim::makeRom(1)});
        sim.bench.bridge.faults.silentFrom = 1;
        sim.bus.readByteLater({});
        sim.bus.pause(link::Millis{1500});
        const std::size_t sent = sim.wire->packets().size();
        try {
            sim.bus.readByteLater({});
            QFAIL("a read left after an overdue answer");
        } catch (const link::LinkFailure& failure) {
            QCOMPARE(failure.error().step, link::LinkError::Step::Receive);
        }
        QCOMPARE(sim.wire->packets().size(), sent);
        QCOMPARE(sim.bus.readsInFlight(), std::size_t{0});
    }

    // Bytes waiting from before the connection are not taken as the first reply.
    void openingPurgesWhatWasQueued()
    {
        link::VirtualClock clock;
        sim::SimulatedBench bench({sim::makeRom(1)});
        sim::SimPortOpener opener(bench, clock);
        bench.bridge.faults.garbageAfter = 1;
        std::uint8_t reset[] = {0x60};
        bench.bridge.receive(reset, clock.now()); // a stray byte is on its way
        clock.advance(5ms);
        link::LinkState state;
        QVERIFY(!link::openPort(state, opener, "sim"));
        QVERIFY(state.connected());
        QVERIFY(!link::ReceivePacket(state));

        const auto failure = link::openPort(state, opener, "nonexistent");
        QVERIFY(failure);
        QCOMPARE(failure->step, link::LinkError::Step::Open);
    }

    // A connection opens, configures the bridge and closes; each step that fails is named, and a
    // configuration that cannot be sent leaves nothing open.
    void connectionStepsAndTheirFailures()
    {
        link::VirtualClock clock;
        sim::SimulatedBench bench({sim::makeRom(1)});
        sim::SimPortOpener opener(bench, clock);
        link::Connection connection(clock);

        const auto missing = connection.connect(opener, "nonexistent");
        QVERIFY(missing);
        QCOMPARE(missing->step, link::LinkError::Step::Open);
        QCOMPARE(missing->cause, link::LinkError::Cause::NotFound);
        QVERIFY(!connection.connected());

        QVERIFY(!connection.connect(opener, "sim"));
        QVERIFY(connection.connected());
        QVERIFY(bench.bridge.configured());
        connection.session().reset();
        connection.close();
        QVERIFY(!connection.connected());

        opener.failWriteAt = 1; // the configuration packet
        const auto unconfigured = connection.connect(opener, "sim");
        QVERIFY(unconfigured);
        QCOMPARE(unconfigured->step, link::LinkError::Step::Configure);
        QVERIFY(!connection.connected());
    }
};

QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
