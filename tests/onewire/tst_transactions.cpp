#include "onewire/transactions.h"
#include "sim/ds24b33_model.h"
#include "sim_link.h"

#include <QFile>
#include <QtTest>

using namespace orvalin;
using namespace std::chrono_literals;
using onewire::Refusal;
using onewire::Result;
using onewire::RomCode;
using testing::SimLink;

namespace
{

using Run = std::function<Result(SimLink&, const onewire::TransactionObserver&)>;

// Every byte of page p holds D0h + p, so the pages tell apart in a trace.
std::uint8_t pageFill(int page)
{
    return static_cast<std::uint8_t>(0xD0 + page);
}

std::vector<std::uint8_t> pageNumbers()
{
    std::vector<std::uint8_t> image(512);
    for (int i = 0; i < 512; ++i)
        image[static_cast<std::size_t>(i)] = pageFill(i / 32);
    return image;
}

std::vector<std::uint8_t> scratchpadData()
{
    std::vector<std::uint8_t> data(32);
    for (int i = 0; i < 32; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
    return data;
}

// Each transaction as the tests run it, against the golden ROM code.
Run transaction(const QString& name)
{
    const RomCode rom = testing::goldenRom();
    if (name == QLatin1String("read_data_memory"))
        return [rom](SimLink& sim, const auto& observer) {
            return onewire::readDataMemory(sim.bus, rom, onewire::kDS24B33, observer);
        };
    if (name == QLatin1String("write_data_memory"))
        return [rom](SimLink& sim, const auto& observer) {
            return onewire::writeDataMemory(sim.bus, rom, onewire::kDS24B33, pageNumbers(), observer);
        };
    if (name == QLatin1String("read_scratchpad"))
        return [rom](SimLink& sim, const auto& observer) {
            return onewire::readScratchpad(sim.bus, rom, onewire::kDS24B33, observer);
        };
    if (name == QLatin1String("write_scratchpad"))
        return [rom](SimLink& sim, const auto& observer) {
            return onewire::writeScratchpad(sim.bus, rom, 0x40, 0x00, scratchpadData(), observer);
        };
    if (name == QLatin1String("copy_scratchpad"))
        return [rom](SimLink& sim, const auto& observer) {
            return onewire::copyScratchpad(sim.bus, rom, {0x40, 0x00, 0x1F}, observer);
        };
    return [](SimLink& sim, const auto& observer) { return onewire::scanNetwork(sim.bus, observer); };
}

// The bench each golden trace is taken on: the golden chip with known memory and scratchpad, and
// for the scan two more chips beside it.
std::unique_ptr<SimLink> benchFor(const QString& name)
{
    std::vector<RomCode> roms{testing::goldenRom()};
    if (name == QLatin1String("scan_three_devices")) {
        roms.push_back(sim::makeRom(0x52'9B'4A'8B'63'20ULL));
        roms.push_back(sim::makeRom(0x00'00'00'00'00'01ULL));
    }
    auto sim = std::make_unique<SimLink>(roms);
    auto& memory = sim->bench.device(0).memory();
    std::fill(memory.begin(), memory.end(), 0x5A);
    if (name == QLatin1String("read_scratchpad") || name == QLatin1String("copy_scratchpad")) {
        onewire::writeScratchpad(sim->bus, testing::goldenRom(), 0x40, 0x00, scratchpadData(), {});
        sim->wire->clear();
    }
    return sim;
}

std::string goldenPath(const QString& name)
{
    return std::string(ORVALIN_GOLDEN_DIR "/") + name.toStdString() + ".trace";
}

// The packet numbers of a transaction's reads (1-based, in wire order), taken from a clean run.
std::vector<int> readPackets(const QString& name)
{
    auto sim = benchFor(name);
    transaction(name)(*sim, {});
    std::vector<int> reads;
    const auto packets = sim->wire->packets();
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i][0] == 0x62 || packets[i][0] == 0x64)
            reads.push_back(static_cast<int>(i) + 1);
    }
    return reads;
}

int packetCount(const QString& name)
{
    auto sim = benchFor(name);
    transaction(name)(*sim, {});
    return static_cast<int>(sim->wire->packets().size());
}

// What each golden trace shows, for the header of its file.
QString describe(const QString& name)
{
    static const QMap<QString, QString> descriptions{
        {QStringLiteral("read_data_memory"),
         QStringLiteral("Read Data Memory; every byte of the chip holds 5Ah.")},
        {QStringLiteral("write_data_memory"),
         QStringLiteral("Write Data Memory; page p holds D0h + p, so each page shows its own data.")},
        {QStringLiteral("read_scratchpad"),
         QStringLiteral("Read Scratchpad after a write of A0h..BFh to address 0040h.")},
        {QStringLiteral("write_scratchpad"),
         QStringLiteral("Write Scratchpad of A0h..BFh to TA1 40h, TA2 00h.")},
        {QStringLiteral("copy_scratchpad"),
         QStringLiteral("Copy Scratchpad with TA1 40h, TA2 00h, E/S 1Fh after that write.")},
        {QStringLiteral("scan_three_devices"), QStringLiteral("Search of a bus with three chips.")},
    };
    static const QStringList proved{QStringLiteral("read_data_memory"), QStringLiteral("write_data_memory"),
                                    QStringLiteral("read_scratchpad"), QStringLiteral("write_scratchpad")};
    if (proved.contains(name))
        return descriptions.value(name) +
               QStringLiteral(
                   "\n# The first lines, up to the reset after E/S, prove that the chip is on the bus.");
    return descriptions.value(name);
}

// The packets that prove a chip is there: reset, Match ROM and the ROM code, Read Scratchpad, three
// reads up to E/S, reset.
constexpr int kProofPackets = 1 + 1 + 8 + 1 + 3 + 1;

const QStringList kTransactions{QStringLiteral("read_data_memory"), QStringLiteral("write_data_memory"),
                                QStringLiteral("read_scratchpad"),  QStringLiteral("write_scratchpad"),
                                QStringLiteral("copy_scratchpad"),  QStringLiteral("scan_three_devices")};

} // namespace

Q_DECLARE_METATYPE(onewire::Result::Status)

class TransactionsTest : public QObject
{
    Q_OBJECT
private slots:
    // Every packet and every pause of each transaction, against its expected trace in tests/golden.
    // ORVALIN_UPDATE_GOLDEN=1 rewrites the files from the current code, for review in the diff.
    void goldenTraces_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : kTransactions)
            QTest::newRow(qPrintable(name)) << name;
    }
    void goldenTraces()
    {
        QFETCH(QString, name);
        auto sim = benchFor(name);
        const Result outcome = transaction(name)(*sim, {});
        QVERIFY(outcome.ok());
        const std::string actual = sim->trace();
        if (qEnvironmentVariableIsSet("ORVALIN_UPDATE_GOLDEN")) {
            QFile file(QString::fromStdString(goldenPath(name)));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QString header = QStringLiteral("# %1\n").arg(describe(name));
            if (!name.startsWith(QLatin1String("scan")))
                header += QStringLiteral("# Addressed to %1\n")
                              .arg(QString::fromStdString(onewire::RomText(testing::goldenRom())).trimmed());
            header += QStringLiteral("# packet (hex), answer, then the pauses in ms: after the packet,\n"
                                     "# and after the answer for a read; xN: N identical lines.\n");
            file.write(header.toUtf8() + QByteArray(actual.c_str()));
        }
        const std::string expected = testing::readGoldenTrace(goldenPath(name));
        QVERIFY2(!expected.empty(), goldenPath(name).c_str());
        QCOMPARE(QString::fromStdString(testing::normaliseTrace(actual)), QString::fromStdString(expected));
        QCOMPARE(sim->bench.bridge.stats().overruns, 0LL);
    }

    // The pause budgets the pacing must honour, summed by the pacer over each whole transaction.
    void pauseBudgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("budgetMs");
        // The transactions that address a chip by its ROM code first prove that it is there: 27 ms.
        const int proof = 27;
        QTest::newRow("read data memory") << "read_data_memory" << proof + 1050;
        QTest::newRow("write data memory") << "write_data_memory" << proof + 16 * 1076;
        QTest::newRow("read scratchpad") << "read_scratchpad" << proof + 94;
        QTest::newRow("write scratchpad") << "write_scratchpad" << proof + 62;
        QTest::newRow("copy scratchpad") << "copy_scratchpad" << 35;
        QTest::newRow("scan of three") << "scan_three_devices" << 3 * 194;
    }
    void pauseBudgets()
    {
        QFETCH(QString, name);
        QFETCH(int, budgetMs);
        auto sim = benchFor(name);
        sim->pacer.resetBudget();
        const link::Nanos start = sim->clock.now();
        QVERIFY(transaction(name)(*sim, {}).ok());
        QCOMPARE(sim->pacer.budget(), link::Nanos(std::chrono::milliseconds(budgetMs)));
        QCOMPARE(sim->clock.now() - start, link::Nanos(std::chrono::milliseconds(budgetMs)));
    }

    void progressPositions()
    {
        auto positions = [](const QString& name) {
            auto sim = benchFor(name);
            std::vector<int> seen;
            onewire::TransactionObserver observer;
            observer.progress = [&seen](int percent) { seen.push_back(percent); };
            transaction(name)(*sim, observer);
            return seen;
        };
        const auto read = positions(QStringLiteral("read_data_memory"));
        QCOMPARE(read.size(), std::size_t(512));
        QCOMPARE(read.front(), 0);
        QCOMPARE(read[255], 50);
        QCOMPARE(read.back(), 100);
        QVERIFY(std::is_sorted(read.begin(), read.end()));

        const auto write = positions(QStringLiteral("write_data_memory"));
        QCOMPARE(write.size(), std::size_t(512));
        QCOMPARE(write.front(), 0);
        QCOMPARE(write[31], 6);   // last byte of page 0
        QCOMPARE(write[255], 50); // last byte of page 7
        QCOMPARE(write.back(), 100);

        for (const QString& name : {QStringLiteral("read_scratchpad"), QStringLiteral("write_scratchpad")}) {
            const auto scratchpad = positions(name);
            QCOMPARE(scratchpad.size(), std::size_t(32));
            QCOMPARE(scratchpad[0], 3);
            QCOMPARE(scratchpad[15], 50);
            QCOMPARE(scratchpad[31], 100);
        }
        QVERIFY(positions(QStringLiteral("copy_scratchpad")).empty());

        const auto scan = positions(QStringLiteral("scan_three_devices"));
        QCOMPARE(scan.size(), std::size_t(3 * 64)); // every pass runs the bar up again
        QCOMPARE(scan[0], 1);
        QCOMPARE(scan[63], 100);
        QCOMPARE(scan[64], 1);
    }

    // A failed send or a missing reply ends the transaction at once: nothing more goes on the wire.
    void failuresStopTheWire_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("send");
        QTest::addColumn<int>("at"); // packet number for a send, read number for a reply
        for (const QString& name : kTransactions) {
            const int packets = packetCount(name);
            const int reads = static_cast<int>(readPackets(name).size());
            QTest::newRow(qPrintable(name + " send first")) << name << true << 1;
            QTest::newRow(qPrintable(name + " send middle")) << name << true << packets / 2;
            QTest::newRow(qPrintable(name + " send last")) << name << true << packets;
            QTest::newRow(qPrintable(name + " reply first")) << name << false << 1;
            QTest::newRow(qPrintable(name + " reply middle")) << name << false << (reads + 1) / 2;
            QTest::newRow(qPrintable(name + " reply last")) << name << false << reads;
        }
    }
    void failuresStopTheWire()
    {
        QFETCH(QString, name);
        QFETCH(bool, send);
        QFETCH(int, at);
        auto sim = benchFor(name);
        int packetNumber = at;
        if (send) {
            sim->transport->failWriteAt = sim->transport->writes() + at;
        } else {
            packetNumber = readPackets(name)[static_cast<std::size_t>(at - 1)];
            sim->bench.bridge.faults.silentFrom =
                static_cast<int>(sim->bench.bridge.stats().packets) + packetNumber;
        }
        const Result outcome = transaction(name)(*sim, {});
        QCOMPARE(outcome.status, Result::Status::LinkFailed);
        QCOMPARE(outcome.linkError->step,
                 send ? link::LinkError::Step::Send : link::LinkError::Step::Receive);
        QVERIFY(outcome.dropsConnection());
        // The session forgets the reads it sent for the transaction that failed: the next one starts
        // from a clean line.
        QCOMPARE(sim->bus.readsInFlight(), std::size_t{0});
        // A failed send is not on the wire, and nothing after it. A read whose answer never came is,
        // and after it only reads that did not wait for it: never a write or a reset.
        const auto packets = sim->wire->packets();
        if (send) {
            QCOMPARE(static_cast<int>(packets.size()), packetNumber - 1);
            return;
        }
        QVERIFY(static_cast<int>(packets.size()) >= packetNumber);
        for (std::size_t i = static_cast<std::size_t>(packetNumber); i < packets.size(); ++i)
            QVERIFY2(packets[i][0] == 0x62 || packets[i][0] == 0x64, qPrintable(QString::number(i)));
        // At most 32 reads wait for their answers, the unanswered one among them: then the wire
        // stops, long before the unanswered one's second is up.
        const int readsAfter = static_cast<int>(packets.size()) - packetNumber;
        QVERIFY2(readsAfter <= 31, qPrintable(QString::number(readsAfter)));
    }

    // Write Data Memory stops at the first page the chip refuses to copy; earlier pages stay.
    void writeStopsAtARefusedCopy()
    {
        auto sim = benchFor(QStringLiteral("write_data_memory"));
        sim->bench.device(0).copiesBeforeRefusing = 4;
        const Result outcome =
            onewire::writeDataMemory(sim->bus, testing::goldenRom(), onewire::kDS24B33, pageNumbers(), {});
        QCOMPARE(outcome.status, Result::Status::Refused);
        QVERIFY(!outcome.dropsConnection());
        QCOMPARE(outcome.pagesCommitted, 4);
        QCOMPARE(outcome.refusal->field, Refusal::Field::CopyStatus);
        QCOMPARE(outcome.refusal->page, std::optional<int>(4));
        QCOMPARE(outcome.refusal->got, std::uint8_t{0xFF});
        QCOMPARE(outcome.refusal->firstAddress, 4 * 32);
        const auto& memory = sim->bench.device(0).memory();
        QCOMPARE(memory[3 * 32 + 31], pageFill(3));
        QCOMPARE(memory[4 * 32], std::uint8_t{0x5A});
        // Page 4 ends with its closing reset; page 5 never starts.
        const auto packets = sim->wire->packets();
        QCOMPARE(packets.back(), std::vector<std::uint8_t>{0x60});
        QCOMPARE(std::count(packets.begin(), packets.end(), std::vector<std::uint8_t>{0x61, 0x0F}), 5L);
    }

    // A page the scratchpad did not take as sent is never copied.
    void writeChecksThePageReadBack_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("offset"); // of the packet within page 2's packets
        QTest::addColumn<Refusal::Field>("field");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("got");
        QTest::addColumn<int>("firstAddress");
        QTest::addColumn<int>("count");
        // 0 reset, 1 Match ROM, 2-9 ROM, 10 Write Scratchpad, 11 TA1, 12 TA2, 13.. data
        // TA1 lost: TA2 is taken for TA1 and the first data byte for TA2.
        QTest::newRow("TA1 lost: the address reads back wrong")
            << true << 11 << Refusal::Field::TA1 << 0x40 << 0x00 << 64 << 1;
        // TA2 changed: the page would go to another address; only TA2 tells.
        QTest::newRow("TA2 changed on the line: the page's address reads back wrong")
            << false << 12 << Refusal::Field::TA2 << 0x00 << 0x01 << 64 << 1;
        // A data byte lost: the rest moves up one place (every byte of the page is D2h) and the first
        // read after the data clocks in FFh as the last byte.
        QTest::newRow("a data byte lost: the page ends short")
            << true << 20 << Refusal::Field::Data << 0xD2 << 0xFF << 0x5F << 1;
        QTest::newRow("a data byte changed on the line")
            << false << 20 << Refusal::Field::Data << 0xD2 << 0xD3 << 0x47 << 1;
    }
    void writeChecksThePageReadBack()
    {
        QFETCH(bool, lost);
        QFETCH(int, offset);
        QFETCH(Refusal::Field, field);
        QFETCH(int, expected);
        QFETCH(int, got);
        QFETCH(int, firstAddress);
        QFETCH(int, count);
        auto sim = benchFor(QStringLiteral("write_data_memory"));
        const int pagePackets = (packetCount(QStringLiteral("write_data_memory")) - kProofPackets) / 16;
        const int packet = kProofPackets + 2 * pagePackets + 1 + offset;
        (lost ? sim->bench.bridge.faults.dropPacketAt : sim->bench.bridge.faults.corruptPacketAt) = packet;
        const Result outcome =
            onewire::writeDataMemory(sim->bus, testing::goldenRom(), onewire::kDS24B33, pageNumbers(), {});
        QCOMPARE(outcome.status, Result::Status::Refused);
        QCOMPARE(outcome.refusal->page, std::optional<int>(2));
        QCOMPARE(outcome.refusal->field, field);
        QCOMPARE(int(outcome.refusal->expected), expected);
        QCOMPARE(int(outcome.refusal->got), got);
        QCOMPARE(outcome.refusal->firstAddress, firstAddress);
        QCOMPARE(outcome.refusal->count, count);
        QCOMPARE(outcome.pagesCommitted, 2);
        const auto& memory = sim->bench.device(0).memory();
        QCOMPARE(memory[32], pageFill(1));        // page 1 was copied
        QCOMPARE(memory[64], std::uint8_t{0x5A}); // page 2 was not
        // Copy Scratchpad went out for pages 0 and 1 only (each Match ROM is 61 55 as well: one for the
        // proof, three a page, two for page 2).
        const auto packets = sim->wire->packets();
        QCOMPARE(std::count(packets.begin(), packets.end(), std::vector<std::uint8_t>{0x61, 0x55}),
                 1 + 3L * 2 + 2 + 2);
        QCOMPARE(packets.back(), std::vector<std::uint8_t>{0x60});
    }

    // Behind a USB adapter that holds answers for its latency timer, the pauses still set the pace:
    // a read's answer is waited for only where the next step needs it. Waiting for every answer (as
    // a program that reads one answer at a time does) pays the timer on every read.
    void answersHeldByAnAdapterCostOnlyWhereTheyAreNeeded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("collectPoints"); // where every answer must be in: resets, decisions
        QTest::newRow("read data memory") << "read_data_memory" << 1077 << 2;
        QTest::newRow("read scratchpad") << "read_scratchpad" << 121 << 2;
        QTest::newRow("write scratchpad") << "write_scratchpad" << 89 << 2;
    }
    void answersHeldByAnAdapterCostOnlyWhereTheyAreNeeded()
    {
        QFETCH(QString, name);
        QFETCH(int, budgetMs);
        QFETCH(int, collectPoints);
        const auto latency = std::chrono::milliseconds(16);
        const auto reference = benchFor(name);
        const Result expected = transaction(name)(*reference, {});
        QVERIFY(expected.ok());

        for (bool waitForEach : {false, true}) {
            auto sim = benchFor(name);
            sim->bench.bridge.adapterLatency = latency;
            sim->bus.setWaitForEveryAnswer(waitForEach);
            const link::Nanos start = sim->clock.now();
            const Result outcome = transaction(name)(*sim, {});
            const link::Nanos took = sim->clock.now() - start;
            QVERIFY(outcome.ok());
            QCOMPARE(outcome.data, expected.data);
            QCOMPARE(outcome.registers, expected.registers);
            QCOMPARE(outcome.test, expected.test);
            const int reads = static_cast<int>(readPackets(name).size());
            if (waitForEach)
                QVERIFY(took >= link::Nanos(std::chrono::milliseconds(budgetMs)) + reads * latency / 2);
            else
                QVERIFY(took <= link::Nanos(std::chrono::milliseconds(budgetMs)) + collectPoints * latency);
            QCOMPARE(sim->bench.bridge.stats().overruns, 0LL);
        }
    }

    // Fast read pacing: a read's pauses end when its answer is in, everything else keeps its pause;
    // the results are the same, and a bridge without a receive buffer is never overrun.
    void fastReadPacingGivesTheSameResults_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : kTransactions)
            QTest::newRow(qPrintable(name)) << name;
    }
    void fastReadPacingGivesTheSameResults()
    {
        QFETCH(QString, name);
        const auto reference = benchFor(name);
        const link::Nanos referenceStart = reference->clock.now();
        const Result expected = transaction(name)(*reference, {});
        const link::Nanos paced = reference->clock.now() - referenceStart;

        std::vector<onewire::RomCode> roms;
        for (const auto& device : reference->bench.devices)
            roms.push_back(device->rom());
        testing::SimLink strict(roms, true);
        const auto fresh = benchFor(name);
        for (std::size_t i = 0; i < roms.size(); ++i)
            strict.bench.device(static_cast<int>(i)).memory() =
                fresh->bench.device(static_cast<int>(i)).memory();
        if (name == QLatin1String("read_scratchpad") || name == QLatin1String("copy_scratchpad"))
            onewire::writeScratchpad(strict.bus, testing::goldenRom(), 0x40, 0x00, scratchpadData(), {});
        strict.bus.setReadPacing(link::ReadPacing::Fast);
        const link::Nanos start = strict.clock.now();
        const Result outcome = transaction(name)(strict, {});
        const link::Nanos fast = strict.clock.now() - start;
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.data, expected.data);
        QCOMPARE(outcome.roms, expected.roms);
        QCOMPARE(outcome.registers, expected.registers);
        QCOMPARE(outcome.test, expected.test);
        QCOMPARE(strict.bench.bridge.stats().overruns, 0LL);
        QCOMPARE(strict.bench.bridge.stats().dropped, 0LL);
        QVERIFY(fast < paced);
        if (name == QLatin1String("read_data_memory"))
            QVERIFY(fast < paced / 2);
    }

    // A chip is proved to be there before anything is read from it or written to it: reading from
    // nobody gives all FFh, which must never pass for data.
    void anAbsentChipIsNotTakenForData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        for (const QString& name : {QStringLiteral("read_data_memory"), QStringLiteral("write_data_memory"),
                                    QStringLiteral("read_scratchpad"), QStringLiteral("write_scratchpad")}) {
            QTest::addRow("%s, another chip on the bus", qPrintable(name))
                << name << QStringLiteral("elsewhere");
            QTest::addRow("%s, an empty bus", qPrintable(name)) << name << QStringLiteral("empty");
        }
    }
    void anAbsentChipIsNotTakenForData()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        auto sim = benchFor(name);
        sim->bench.bus.detach(0);
        if (how == QLatin1String("elsewhere"))
            sim->bench.bus.attach(std::make_shared<sim::Ds24b33>(sim::makeRom(0x77)));
        const Result outcome = transaction(name)(*sim, {});
        QCOMPARE(outcome.status, Result::Status::NoDevice);
        QVERIFY(!outcome.dropsConnection());
        QVERIFY(outcome.data.empty());
        QCOMPARE(static_cast<int>(sim->wire->packets().size()), kProofPackets); // nothing after the proof
        QCOMPARE(sim->bench.device(0).memory()[0], std::uint8_t{0x5A});
    }

    // The proof reads E/S: every state the scratchpad can be in keeps bit 6 clear on a present chip.
    void aPresentChipPassesInEveryScratchpadState()
    {
        auto sim = benchFor(QStringLiteral("copy_scratchpad")); // a full page in the scratchpad (E/S 1Fh)
        QVERIFY(onewire::chipAnswers(sim->bus, testing::goldenRom()));
        QVERIFY(
            onewire::copyScratchpad(sim->bus, testing::goldenRom(), {0x40, 0x00, 0x1F}, {}).ok()); // AA set
        QVERIFY(onewire::chipAnswers(sim->bus, testing::goldenRom()));
        const std::uint8_t few[] = {1, 2, 3};
        QVERIFY(onewire::writeScratchpad(sim->bus, testing::goldenRom(), 0x45, 0x01, few, {})
                    .ok()); // a short write
        QVERIFY(onewire::chipAnswers(sim->bus, testing::goldenRom()));
        sim->bench.bus.detach(0);
        QVERIFY(!onewire::chipAnswers(sim->bus, testing::goldenRom()));
    }

    // With every page alike, a page the chip took only in part reads back with the right address and
    // the right data (the rest is the previous page's, the same): only E/S tells. Copying it would
    // commit part of the page while the write reported success.
    void onlyEsTellsAPageTakenInPart()
    {
        auto sim = benchFor(QStringLiteral("write_data_memory"));
        const std::vector<std::uint8_t> alike(512, 0x3C);
        const int pagePackets = (packetCount(QStringLiteral("write_data_memory")) - kProofPackets) / 16;
        // A glitch while page 2's data byte 20 goes out: the chip sees a reset and stops taking data.
        sim->bench.bridge.faults.glitchResetAt = kProofPackets + 2 * pagePackets + 1 + 13 + 20;
        const Result outcome =
            onewire::writeDataMemory(sim->bus, testing::goldenRom(), onewire::kDS24B33, alike, {});
        QCOMPARE(outcome.status, Result::Status::Refused);
        QCOMPARE(outcome.refusal->page, std::optional<int>(2));
        QCOMPARE(outcome.refusal->field, Refusal::Field::ES);
        QCOMPARE(outcome.refusal->readBack.ta1, std::uint8_t{0x40});
        QCOMPARE(outcome.refusal->readBack.es, std::uint8_t{19}); // the last byte it took: offset 19
        QCOMPARE(outcome.pagesCommitted, 2);
        QCOMPARE(sim->bench.device(0).memory()[64 + 25], std::uint8_t{0x5A}); // page 2 untouched
    }

    // The chip's done pattern after a copy alternates ones and zeros: 55h is as good as AAh.
    void aCopyDoneWith55IsAccepted()
    {
        auto sim = benchFor(QStringLiteral("write_data_memory"));
        sim->bench.device(0).donePattern = 0x55;
        const Result write =
            onewire::writeDataMemory(sim->bus, testing::goldenRom(), onewire::kDS24B33, pageNumbers(), {});
        QVERIFY(write.ok());
        QCOMPARE(write.pagesCommitted, 16);
        QCOMPARE(write.test, std::optional<std::uint8_t>(0x55));

        const std::uint8_t page[32]{};
        QVERIFY(onewire::writeScratchpad(sim->bus, testing::goldenRom(), 0x00, 0x00, page, {}).ok());
        QVERIFY(onewire::copyScratchpad(sim->bus, testing::goldenRom(), {0x00, 0x00, 0x1F}, {}).ok());
    }

    // A stop asked for during a write takes effect after the page in progress, its copy included.
    void aStopEndsTheWriteAfterAWholePage()
    {
        auto sim = benchFor(QStringLiteral("write_data_memory"));
        onewire::TransactionObserver observer;
        int bytesSent = 0;
        observer.progress = [&bytesSent](int) { ++bytesSent; };
        observer.stopRequested = [&bytesSent] { return bytesSent > 3 * 32 + 5; }; // asked during page 3
        const Result outcome = onewire::writeDataMemory(sim->bus, testing::goldenRom(), onewire::kDS24B33,
                                                        pageNumbers(), observer);
        QCOMPARE(outcome.status, Result::Status::Stopped);
        QVERIFY(!outcome.dropsConnection());
        QCOMPARE(outcome.pagesCommitted, 4);
        const auto& memory = sim->bench.device(0).memory();
        QCOMPARE(memory[3 * 32 + 31], pageFill(3));
        QCOMPARE(memory[4 * 32], std::uint8_t{0x5A});
        const auto packets = sim->wire->packets();
        QCOMPARE(std::count(packets.begin(), packets.end(), std::vector<std::uint8_t>{0x61, 0x0F}), 4L);
        QCOMPARE(packets.back(), std::vector<std::uint8_t>{0x60}); // page 3's closing reset

        // A read stops between two bytes and keeps what it read.
        auto reading = benchFor(QStringLiteral("read_data_memory"));
        int read = 0;
        onewire::TransactionObserver reader;
        reader.dataByte = [&read](int, std::uint8_t) { ++read; };
        reader.stopRequested = [&read] { return read == 100; };
        const Result partial =
            onewire::readDataMemory(reading->bus, testing::goldenRom(), onewire::kDS24B33, reader);
        QCOMPARE(partial.status, Result::Status::Stopped);
        QCOMPARE(partial.data.size(), std::size_t(100));
    }

    // What answers the bridge was not asked for, or gives late, do to a read and to a write. The
    // bridge protocol has no framing: an unasked byte queued before a read's answer is taken as that
    // answer. A read cannot tell; a write's read-back can, and the page is not copied.
    void unaskedExtraAndLateAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("at"); // the packet the fault comes with
        QTest::addColumn<Result::Status>("status");
        QTest::addColumn<int>("wrongBytes"); // of a read's data
        const auto reads =
            readPackets(QStringLiteral("read_data_memory")); // the proof's three, then the data's
        const int hundredth = reads[3 + 99];
        const int ta2 = reads[3] - 1; // Read Memory's address, right before the first data read
        QTest::newRow("read, answer 900 ms late") << "read_data_memory"
                                                  << "late 900" << hundredth << Result::Status::Ok << 0;
        QTest::newRow("read, answer 1100 ms late")
            << "read_data_memory"
            << "late 1100" << hundredth << Result::Status::LinkFailed << 0;
        QTest::newRow("read, two extra bytes with an answer")
            << "read_data_memory"
            << "extra" << hundredth << Result::Status::Ok << 0;
        QTest::newRow("read, an unasked byte before the first answer")
            << "read_data_memory"
            << "garbage" << ta2 << Result::Status::Ok << 1;
        // Page 0 of a write: 48 packets load the scratchpad, then reset, Match ROM, ROM, Read Scratchpad.
        QTest::newRow("write, an unasked byte before the read-back")
            << "write_data_memory"
            << "garbage" << kProofPackets + 48 + 12 << Result::Status::Refused << 0;
    }
    void unaskedExtraAndLateAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        QFETCH(int, at);
        QFETCH(Result::Status, status);
        QFETCH(int, wrongBytes);
        auto sim = benchFor(name);
        auto& faults = sim->bench.bridge.faults;
        if (fault.startsWith(QLatin1String("late"))) {
            faults.delayAnswerAt = at;
            faults.answerDelay = std::chrono::milliseconds(fault.mid(5).toInt());
        } else if (fault == QLatin1String("extra")) {
            faults.extraAnswerAt = at;
            faults.extraAnswerCount = 2;
        } else {
            faults.garbageAfter = at;
            faults.garbageValue = 0xC3; // not the chip's 5Ah
        }
        const Result outcome = transaction(name)(*sim, {});
        QCOMPARE(outcome.status, status);
        if (name == QLatin1String("read_data_memory") && status == Result::Status::Ok) {
            const auto wrong = std::count_if(outcome.data.begin(), outcome.data.end(),
                                             [](std::uint8_t b) { return b != 0x5A; });
            QCOMPARE(static_cast<int>(wrong), wrongBytes);
        }
        if (status == Result::Status::Refused) {
            QCOMPARE(outcome.refusal->field, Refusal::Field::TA1);
            QCOMPARE(outcome.pagesCommitted, 0);
        }
    }

    // A chip that leaves in the middle of a search pass: nobody drives the bus, two ones are read.
    void aChipThatLeavesDuringAScan()
    {
        SimLink sim({sim::makeRom(0x31)});
        sim.bench.bridge.faults.leaves.push_back({0, 50});
        const Result outcome = onewire::scanNetwork(sim.bus, {});
        QCOMPARE(outcome.status, Result::Status::TwoOnes);
        QVERIFY(outcome.dropsConnection());
        QVERIFY(outcome.roms.empty());
    }

    // A bus that answers inconsistently never keeps the scan going: a chip that drops out between
    // two passes makes the next pass find a code again, and a bus where ever more chips answer ends
    // the scan after a bounded number of passes. Both fail the scan and keep what was found.
    void aScanEndsOnAnInconsistentBus()
    {
        {
            SimLink sim({sim::makeRom(0x0100), sim::makeRom(0x0300)});
            onewire::TransactionObserver observer;
            observer.deviceFound = [&sim](int count, const RomCode& found) {
                if (count == 1)
                    sim.bench.bus.detach(sim.bench.device(0).rom() == found ? 1 : 0);
            };
            const Result outcome = onewire::scanNetwork(sim.bus, observer);
            QCOMPARE(outcome.status, Result::Status::SearchInconsistent);
            QVERIFY(outcome.dropsConnection());
            QCOMPARE(outcome.roms.size(), std::size_t{1});
        }
        {
            // Serial numbers whose bits, read in search order, count up: each new chip comes later
            // in the search than every chip before it, so the search always has one more to find.
            const auto later = [](std::uint64_t n) {
                std::uint64_t reversed = 0;
                for (int bit = 0; bit < 48; ++bit)
                    reversed |= ((n >> bit) & 1U) << (47 - bit);
                return sim::makeRom(reversed);
            };
            SimLink sim({later(1), later(2)});
            constexpr int kEnough = 400; // past any sensible bound: then the chips stop coming
            onewire::TransactionObserver observer;
            observer.deviceFound = [&](int count, const RomCode&) {
                if (count < kEnough)
                    sim.bench.plugIn(later(static_cast<std::uint64_t>(count) + 2));
            };
            const Result outcome = onewire::scanNetwork(sim.bus, observer);
            QCOMPARE(outcome.status, Result::Status::SearchInconsistent);
            QVERIFY2(outcome.roms.size() < kEnough - 1, qPrintable(QString::number(outcome.roms.size())));
            for (std::size_t i = 0; i < outcome.roms.size(); ++i)
                QCOMPARE(outcome.roms[i], later(i + 1));
        }
    }

    void copyReportsARefusal()
    {
        auto sim = benchFor(QStringLiteral("copy_scratchpad"));
        std::optional<std::uint8_t> test;
        onewire::TransactionObserver observer;
        observer.testByte = [&test](std::uint8_t value) { test = value; };
        const Result outcome =
            onewire::copyScratchpad(sim->bus, testing::goldenRom(), {0x40, 0x00, 0x00}, observer);
        QCOMPARE(outcome.status, Result::Status::Refused);
        QCOMPARE(outcome.refusal->field, Refusal::Field::CopyStatus);
        QCOMPARE(outcome.refusal->page, std::nullopt);
        QCOMPARE(outcome.refusal->got, std::uint8_t{0xFF});
        QCOMPARE(outcome.test, std::optional<std::uint8_t>(0xFF));
        QCOMPARE(test, std::optional<std::uint8_t>(0xFF));
        QCOMPARE(sim->wire->packets().back(), std::vector<std::uint8_t>{0x60}); // the closing reset was sent
    }
};

QTEST_GUILESS_MAIN(TransactionsTest)
#include "tst_transactions.moc"
