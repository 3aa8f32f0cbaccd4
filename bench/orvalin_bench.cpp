// orvalin-bench: times every transaction against its pacing budget, over a pseudo-terminal to
// merrowgate-sim on the real clock. The budget is the sum of the pauses the protocol demands; the
// ratio is wall time over budget; CPU is the process's CPU time as a share of the wall time; ovr
// counts packets that reached the simulated bridge while it was still busy.
//
// 1. Every transaction with Orvalin's pacing, against a simulator that never sleeps (--prompt), so
//    that the harness's own lateness is kept apart; the pauses alone give the machine's floor.
// 2. The same against an ordinary (sleeping) simulator, beside a naive pacer (one relative sleep
//    per pause), and Read Data Memory through the main window; where the time over the budget goes.
// 3. Behind a USB adapter's latency timer (0, 1, 16 ms): fixed pauses with answers taken as they
//    arrive, the same waiting for every answer (what a program that reads one answer at a time
//    gets), and fast reads.
#include "app/main_window.h"
#include "app/platform.h"
#include "link/clock.h"
#include "link/clock_portable.h"
#include "link/connection.h"
#include "link/realtime.h"
#include "link/serial_port.h"
#include "onewire/transactions.h"
#include "sim/sim_process.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace orvalin;

namespace
{

using Simulator = sim::SimProcess;

// Sums the whole process's user and system CPU time. Seconds and microseconds are added separately
// and divided afterwards, so microsecond parts that together pass one million still give the right
// total. Callers subtract two readings, so only the span between them matters.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Converts nanoseconds to fractional milliseconds, e.g. 1 500 000 ns gives 1.5.
double ms(link::Nanos t)
{
    return static_cast<double>(t.count()) / 1e6;
}

// Time spent inside the line's calls during one transaction.
struct LineCost {
    // Wall time summed over every write() and read() call. runOnce clears the whole struct after
    // the preparation step, so only the timed body is counted.
    link::Nanos writing{};
    link::Nanos reading{};
    // Counts write() calls whatever their size; printBreakdown divides writing by it to get the
    // cost of one write.
    long long writes = 0;
};

// The real serial port with a stopwatch around each call.
class TimedTransport final : public link::Transport
{
public:
    // Wraps the transport the real opener returned. cost is held by reference, so the LineCost
    // must outlive this transport.
    TimedTransport(std::unique_ptr<link::Transport> line, LineCost& cost)
        : line_(std::move(line)), cost_(cost)
    {
    }

    // Every write is timed and counted even when it fails, and its result passes through
    // unchanged.
    bool write(std::span<const std::uint8_t> bytes) override
    {
        const link::Nanos start = link::systemClock().now();
        const bool ok = line_->write(bytes);
        cost_.writing += link::systemClock().now() - start;
        ++cost_.writes;
        return ok;
    }
    // The timed span includes any waiting up to limit for bytes to arrive, so it counts the
    // bridge's answer time as well as the call's own overhead.
    std::size_t read(std::span<std::uint8_t> into, link::Nanos limit) override
    {
        const link::Nanos start = link::systemClock().now();
        const std::size_t got = line_->read(into, limit);
        cost_.reading += link::systemClock().now() - start;
        return got;
    }
    // Passed through without timing.
    void purge() override { line_->purge(); }

private:
    std::unique_ptr<link::Transport> line_;
    LineCost& cost_;
};

// Opens ports through a SerialPortOpener that uses the chosen I/O. A transport that comes back is
// wrapped in a TimedTransport; a failed open is returned as it is, without a wrapper.
class TimedOpener final : public link::PortOpener
{
public:
    TimedOpener(LineCost& cost, link::SerialIo io) : real_(io), cost_(cost) {}
    link::OpenResult open(const std::string& portName) override
    {
        link::OpenResult result = real_.open(portName);
        if (result.transport)
            result.transport = std::make_unique<TimedTransport>(std::move(result.transport), cost_);
        return result;
    }

private:
    link::SerialPortOpener real_;
    LineCost& cost_;
};

// Results of one measurement, in milliseconds except overruns. median picks a whole Measurement by
// its wall time, so every field of a printed row comes from the same run.
struct Measurement {
    double budgetMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
    // measure and measureGuiRead fill it from the simulator's running total, taken before and
    // after the run.
    long long overruns = 0;
    bool ok = false;
    LineCost line;
    // Wall time over budget, e.g. 105 ms of wall time against a 100 ms budget gives 1.05. A zero
    // budget gives 0 rather than a division by zero.
    double ratio() const { return budgetMs > 0 ? wallMs / budgetMs : 0; }
    // CPU time as a percentage of wall time, e.g. 20 ms of CPU over 200 ms of wall time gives 10.
    // Zero wall time gives 0.
    double cpuShare() const { return wallMs > 0 ? 100.0 * cpuMs / wallMs : 0; }
};

// The portable build's clock, for a row of its own.
link::PortableClock& portableClock()
{
    // A function-local static, so one clock is built on first use and every kPortable run shares
    // it.
    static link::PortableClock clock;
    return clock;
}

// How the program paces the line for one measurement, and through what it reaches the port.
struct Pacing {
    link::Pacer::Mode mode = link::Pacer::Mode::Deadline;
    link::ReadPacing reads = link::ReadPacing::Fixed;
    // When set, the session waits for every answer instead of taking answers as they arrive.
    bool waitForEveryAnswer = false;
    link::SerialIo io = link::kDefaultSerialIo;
    // Makes runOnce use portableClock() instead of the system clock.
    bool portableClock = false;
};
// The presets fill the fields in declaration order, so a new field must go at the end or every
// positional initializer below shifts. kOrvalin keeps every default: deadline pacing, fixed reads,
// answers taken as they arrive and the default I/O.
const Pacing kOrvalin{};
// Relative sleeps with every answer waited for: the naive columns of table 2.
const Pacing kNaive{link::Pacer::Mode::Relative, link::ReadPacing::Fixed, true};
// Deadline pacing like kOrvalin, but waiting for every answer: the blocking column of table 3.
const Pacing kBlocking{link::Pacer::Mode::Deadline, link::ReadPacing::Fixed, true};
// Fast reads with deadline pacing: the fast column of table 3.
const Pacing kFast{link::Pacer::Mode::Deadline, link::ReadPacing::Fast, false};
// Portable serial I/O together with the portable clock, for a row of its own in table 2.
const Pacing kPortable{link::Pacer::Mode::Deadline, link::ReadPacing::Fixed, false, link::SerialIo::Portable,
                       true};

using Body = std::function<onewire::Result(link::BridgeSession&)>;

// Each line thread overwrites this with its own preferTimelyWakeups result, so the final report
// shows the last thread's outcome. main reads it only after every thread has been waited for.
bool timelyGranted = false;

// Runs the work on a thread of its own with the scheduling the program's own line thread asks for,
// while the main thread stays an ordinary one (as the window's thread is).
template <typename Work> auto onLineThread(Work&& work)
{
    // Default-constructed here and assigned inside the thread, so work's result type must be
    // default-constructible and assignable.
    decltype(work()) result{};
    // The lambda captures result and work by reference. This relies on wait() below blocking until
    // the thread ends, before either of them leaves scope.
    std::unique_ptr<QThread> line(QThread::create([&] {
        // Asked for on the thread that does the work, so only that thread's scheduling changes.
        timelyGranted = link::preferTimelyWakeups();
        result = work();
    }));
    line->start();
    line->wait();
    return result;
}

// One transaction over a fresh connection, timed on the line thread.
Measurement runOnce(const QString& port, const Pacing& pacing, const Body& body, const Body& prepare)
{
    // The whole connection is built, used and destroyed on the line thread.
    return onLineThread([&] {
        Measurement m;
        // cost and opener are declared before connection, so, destroyed in reverse order, both
        // outlive it.
        LineCost cost;
        TimedOpener opener(cost, pacing.io);
        link::Clock& clock =
            pacing.portableClock ? static_cast<link::Clock&>(portableClock()) : link::systemClock();
        link::Connection connection(clock, pacing.mode);
        // A true result from connect ends the run at once with a default Measurement, whose ok is
        // false, so the row prints as failed.
        if (connection.connect(opener, port.toStdString()))
            return m;
        link::Pacer& pacer = connection.pacer();
        link::BridgeSession& bus = connection.session();
        bus.setReadPacing(pacing.reads);
        bus.setWaitForEveryAnswer(pacing.waitForEveryAnswer);
        // The preparation runs untimed; the copy row uses it to write the scratchpad before each
        // copy.
        if (prepare)
            prepare(bus);
        // Finishing the session, resetting the budget and clearing cost here keep the
        // preparation's pauses and line time out of the timed numbers.
        bus.finish();
        pacer.resetBudget();
        cost = {};
        const double cpuBefore = cpuSeconds();
        const link::Nanos start = link::systemClock().now();
        // Wall time and CPU time bracket only the body. The budget read next holds the pauses the
        // pacer asked for since resetBudget.
        const onewire::Result outcome = body(bus);
        m.wallMs = ms(link::systemClock().now() - start);
        m.cpuMs = (cpuSeconds() - cpuBefore) * 1000.0;
        m.budgetMs = ms(pacer.budget());
        m.ok = outcome.ok();
        m.line = cost;
        return m;
    });
}

// Takes the vector by value and sorts it by wall time. With an even count the upper middle run
// wins, e.g. runs of 3, 5, 7 and 9 ms give index 2, the 7 ms run. The vector must not be empty;
// main clamps --runs to at least 1.
Measurement median(std::vector<Measurement> results)
{
    std::sort(results.begin(), results.end(),
              [](const Measurement& a, const Measurement& b) { return a.wallMs < b.wallMs; });
    return results[results.size() / 2];
}

// Each run opens a fresh connection, so between runs only the simulator's own state carries over.
// Overruns are counted per run as the difference of the simulator's running total.
Measurement measure(Simulator& simulator, const Pacing& pacing, const Body& body, int runs,
                    const Body& prepare = {})
{
    std::vector<Measurement> results;
    for (int run = 0; run < runs; ++run) {
        const long long overrunsBefore = simulator.overruns();
        Measurement m = runOnce(simulator.port(), pacing, body, prepare);
        m.overruns = simulator.overruns() - overrunsBefore;
        results.push_back(m);
    }
    return median(results);
}

// Answers the window's boxes at once and keeps their captions.
class OutcomePlatform final : public app::Platform
{
public:
    // Captions of every message box, in order. measureGuiRead counts a run as good only when
    // exactly one box appeared, captioned "OK".
    QStringList captions;
    void showMessage(QWidget*, const QString&, const QString& caption, Icon, const QString&) override
    {
        captions << caption;
    }
    // Every confirmation is declined at once, so no dialog can hold up the timed handler.
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return false; }
    void openUrl(const QUrl&) override {}
    // The file choosers return an empty choice.
    FileChoice chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    FileChoice chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
};

// Read Data Memory through the window: connect, scan and select the chip, then time the handler.
Measurement measureGuiRead(Simulator& simulator, int runs, const QString& settingsFile)
{
    // Each run builds a new window with its own platform and opener and disconnects at the end, so
    // no two runs share a connection.
    std::vector<Measurement> results;
    for (int run = 0; run < runs; ++run) {
        link::SerialPortOpener opener;
        OutcomePlatform platform;
        app::Form1Resources resources;
        resources.settingsFile = settingsFile;
        app::TForm1 form(platform, opener, link::systemClock(), resources);
        form.show();
        // Lets the shown window handle its pending events before the scripted clicks.
        QCoreApplication::processEvents();
        form.ComboBox1->setEditText(simulator.port());
        form.Button3Click();
        form.Button5Click();
        form.setGridCurrentRow(1);
        form.Select1Click();
        // Drains the events queued by connecting, scanning and selecting, so they do not run
        // inside the timed handler.
        QCoreApplication::processEvents();
        const long long overrunsBefore = simulator.overruns();
        // Captions from the setup steps are dropped, so only the timed handler's boxes decide ok.
        platform.captions.clear();
        const double cpuBefore = cpuSeconds();
        const link::Nanos start = link::systemClock().now();
        form.Button1Click();
        Measurement m;
        m.wallMs = ms(link::systemClock().now() - start);
        m.cpuMs = (cpuSeconds() - cpuBefore) * 1000.0;
        // A fixed figure, because this function has no pacer whose budget it could read.
        m.budgetMs = 1050 + 27; // the read and the proof that the chip is there
        m.ok = platform.captions == QStringList{QStringLiteral("OK")};
        // Disconnecting comes after the stopwatch stops but before the overrun count is taken, so
        // overruns during it still count toward the row.
        form.Button4Click();
        m.overruns = simulator.overruns() - overrunsBefore;
        results.push_back(m);
    }
    return median(results);
}

// Runs one scan with Orvalin's pacing and keeps the first ROM code found. On an empty bus found
// stays value-initialised, and the later transactions are sent to that code.
onewire::RomCode firstRom(Simulator& simulator)
{
    onewire::RomCode found{};
    measure(
        simulator, kOrvalin,
        [&found](link::BridgeSession& bus) {
            const onewire::Result scan = onewire::scanNetwork(bus, {});
            if (!scan.roms.empty())
                found = scan.roms.front();
            return scan;
        },
        1);
    return found;
}

// Gives the marker if any of the given measurements failed, and an empty suffix otherwise.
const char* failed(std::initializer_list<const Measurement*> measurements)
{
    for (const Measurement* m : measurements) {
        if (!m->ok)
            return "  (failed)";
    }
    return "";
}

// Prints one row in table 1's layout and flushes, so rows appear while later, slower measurements
// are still running.
void printOne(const char* name, const Measurement& m)
{
    std::printf("| %-30s | %8.1f | %9.1f | %6.3f | %5.1f%% | %3lld |%s\n", name, m.budgetMs, m.wallMs,
                m.ratio(), m.cpuShare(), m.overruns, failed({&m}));
    std::fflush(stdout);
}

// The budget column comes from the paced run; the other run's ratio uses its own budgetMs.
void printPair(const char* name, const Measurement& paced, const Measurement& other)
{
    std::printf("| %-30s | %8.1f | %9.1f | %6.3f | %5.1f%% | %3lld | %9.1f | %6.3f | %5.1f%% | %3lld |%s\n",
                name, paced.budgetMs, paced.wallMs, paced.ratio(), paced.cpuShare(), paced.overruns,
                other.wallMs, other.ratio(), other.cpuShare(), other.overruns, failed({&paced, &other}));
    std::fflush(stdout);
}

// A table 2 row's name together with its paced measurement, kept for printBreakdown.
struct Breakdown {
    std::string name;
    Measurement paced;
};

void printBreakdown(const std::vector<Breakdown>& rows)
{
    std::printf("\nWhere the time over the budget goes (the paced runs of table 2):\n\n");
    std::printf(
        "| transaction                    | over ms | writes | in write() ms | us each | in read() ms | "
        "rest ms |\n");
    std::printf(
        "|--------------------------------|--------:|-------:|--------------:|--------:|-------------:|"
        "--------:|\n");
    for (const Breakdown& row : rows) {
        const Measurement& m = row.paced;
        // over is wall time minus budget, and rest is what remains after the time spent in the
        // line's calls. For example, 12 ms over with 5 ms writing and 4 ms reading leaves 3 ms.
        // The per-write figure turns 5 ms over 1000 writes into 5 us, and no writes into 0 instead
        // of a division by zero.
        const double over = m.wallMs - m.budgetMs;
        const double writing = ms(m.line.writing);
        const double reading = ms(m.line.reading);
        std::printf("| %-30s | %7.1f | %6lld | %13.1f | %7.1f | %12.1f | %7.1f |\n", row.name.c_str(), over,
                    m.line.writes, writing,
                    m.line.writes ? 1000.0 * writing / static_cast<double>(m.line.writes) : 0.0, reading,
                    over - writing - reading);
    }
}

// The transactions, as bodies over one chip.
struct Transactions {
    // Set from firstRom for each simulator. The bodies capture this, not the value, so they use
    // whatever rom holds when they run.
    onewire::RomCode rom{};
    // 512 bytes, each i*7 truncated to a byte, e.g. index 40 gives 280, stored as 24.
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(512);
    std::vector<std::uint8_t> page;
    Transactions()
    {
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 7);
        // The first 32 bytes of image are the data Write Scratchpad sends.
        page.assign(image.begin(), image.begin() + 32);
    }
    Body scan() const
    {
        return [](link::BridgeSession& bus) { return onewire::scanNetwork(bus, {}); };
    }
    Body readMemory() const
    {
        // Capturing this ties every body to this object's lifetime; main's t outlives all of them.
        return [this](link::BridgeSession& bus) {
            return onewire::readDataMemory(bus, rom, onewire::kDS24B33, {});
        };
    }
    Body writeMemory() const
    {
        return [this](link::BridgeSession& bus) {
            return onewire::writeDataMemory(bus, rom, onewire::kDS24B33, image, {});
        };
    }
    Body writeScratchpad() const
    {
        return [this](link::BridgeSession& bus) {
            return onewire::writeScratchpad(bus, rom, 0x00, 0x00, page, {});
        };
    }
    Body readScratchpad() const
    {
        return [this](link::BridgeSession& bus) {
            return onewire::readScratchpad(bus, rom, onewire::kDS24B33, {});
        };
    }
    // Each copy needs a freshly written scratchpad: a copied one reports AA in E/S.
    Body copy() const
    {
        return [this](link::BridgeSession& bus) {
            return onewire::copyScratchpad(bus, rom, {0x00, 0x00, 0x1F}, {});
        };
    }
};

// Times the pacer with no line at all: 1050 pauses of kPacketPause, each awaited and marked
// complete, on a line thread like real transactions. The result is the floor the pacer and clock
// alone reach.
Measurement pausesAlone(link::Pacer::Mode mode)
{
    return onLineThread([mode] {
        link::Pacer pacer(link::systemClock(), mode);
        Measurement m;
        const double cpuBefore = cpuSeconds();
        const link::Nanos start = link::systemClock().now();
        // Marks the point the first pause is measured from.
        pacer.actionCompleted();
        for (int i = 0; i < 1050; ++i) {
            pacer.pause(link::kPacketPause);
            pacer.awaitDue();
            pacer.actionCompleted();
        }
        m.wallMs = ms(link::systemClock().now() - start);
        m.cpuMs = (cpuSeconds() - cpuBefore) * 1000.0;
        m.budgetMs = ms(pacer.budget());
        m.ok = true;
        return m;
    });
}

// Builds the simulator's command line, e.g. 1 device, not prompt and 16 ms latency give --devices
// 1 --adapter-latency 16. A latency of 0 adds no option.
QStringList simulatorArguments(int devices, bool prompt, int latencyMs = 0)
{
    QStringList arguments{QStringLiteral("--devices"), QString::number(devices)};
    if (prompt)
        arguments << QStringLiteral("--prompt");
    if (latencyMs > 0)
        arguments << QStringLiteral("--adapter-latency") << QString::number(latencyMs);
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    // Defaults to the offscreen platform so the window can be built without a display; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Times every transaction against its pacing budget."));
    options.addHelpOption();
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Runs per measurement; the median is shown (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption simPath(
        QStringLiteral("sim"), QStringLiteral("The merrowgate-sim program."), QStringLiteral("PATH"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/merrowgate-sim"));
    const QCommandLineOption skipWrite(QStringLiteral("skip-write"),
                                       QStringLiteral("Leave out the 17-second Write Data Memory."));
    options.addOption(runs);
    options.addOption(simPath);
    options.addOption(skipWrite);
    options.process(application);
    // A --runs value below 1, or one that is not a number (toInt gives 0), becomes 1, so median
    // never gets an empty vector.
    const int count = std::max(1, options.value(runs).toInt());
    const QString program = options.value(simPath);
    const bool writes = !options.isSet(skipWrite);
    Transactions t;

    // Reports a simulator that failed to start, and main then exits with 1.
    auto started = [&](Simulator& simulator) {
        if (simulator.started())
            return true;
        std::fprintf(stderr, "orvalin-bench: cannot start %s\n", qPrintable(program));
        return false;
    };

    // 1. Fixed pauses against a prompt simulator, and the machine's floor.
    std::printf("1. Orvalin's pacing against a simulator that never sleeps (--prompt)\n\n");
    std::printf("| transaction                    | budget ms | wall ms  | ratio  | CPU    | ovr |\n");
    std::printf("|--------------------------------|----------:|---------:|-------:|-------:|----:|\n");
    {
        std::vector<Measurement> floor;
        for (int run = 0; run < count; ++run)
            floor.push_back(pausesAlone(link::Pacer::Mode::Deadline));
        printOne("Pauses alone, 1050 x 1 ms", median(floor));
    }
    // Each Simulator lives only for its loop pass or block, so every configuration gets a process
    // of its own.
    for (int devices : {4, 16}) {
        Simulator simulator(program, simulatorArguments(devices, true));
        if (!started(simulator))
            return 1;
        const std::string name = "Network scan, " + std::to_string(devices) + " devices";
        printOne(name.c_str(), measure(simulator, kOrvalin, t.scan(), count));
    }
    {
        Simulator simulator(program, simulatorArguments(1, true));
        if (!started(simulator))
            return 1;
        // The ROM must be known before the memory and scratchpad bodies run.
        t.rom = firstRom(simulator);
        printOne("Network scan, 1 device", measure(simulator, kOrvalin, t.scan(), count));
        printOne("Read Data Memory", measure(simulator, kOrvalin, t.readMemory(), count));
        if (writes)
            printOne("Write Data Memory", measure(simulator, kOrvalin, t.writeMemory(), count));
        printOne("Write Scratchpad", measure(simulator, kOrvalin, t.writeScratchpad(), count));
        printOne("Read Scratchpad", measure(simulator, kOrvalin, t.readScratchpad(), count));
        // The prepare body writes the scratchpad again before each timed copy.
        printOne("Copy Scratchpad to Memory",
                 measure(simulator, kOrvalin, t.copy(), count, t.writeScratchpad()));
    }

    // 2. Against an ordinary simulator, beside a naive pacer.
    std::printf("\n2. Against an ordinary (sleeping) simulator, beside a naive pacer (a relative sleep per "
                "pause, every answer waited for)\n\n");
    std::printf(
        "| transaction                    | budget ms | wall ms  | ratio  | CPU    | ovr | naive wall | "
        "ratio  | CPU    | ovr |\n");
    std::printf(
        "|--------------------------------|----------:|---------:|-------:|-------:|----:|-----------:|"
        "-------:|-------:|----:|\n");
    std::vector<Breakdown> breakdown;
    // Runs paced, then naive, on the same simulator; only the paced result goes into the
    // breakdown.
    auto both = [&](Simulator& simulator, const char* name, const Body& body, const Body& prepare = {}) {
        const Measurement paced = measure(simulator, kOrvalin, body, count, prepare);
        const Measurement naive = measure(simulator, kNaive, body, count, prepare);
        printPair(name, paced, naive);
        breakdown.push_back({name, paced});
    };
    {
        std::vector<Measurement> paced;
        std::vector<Measurement> naive;
        for (int run = 0; run < count; ++run) {
            paced.push_back(pausesAlone(link::Pacer::Mode::Deadline));
            // Alternates the two modes run by run, then takes each mode's median on its own.
            naive.push_back(pausesAlone(link::Pacer::Mode::Relative));
        }
        printPair("Pauses alone, 1050 x 1 ms", median(paced), median(naive));
    }
    for (int devices : {1, 4, 16}) {
        Simulator simulator(program, simulatorArguments(devices, false));
        if (!started(simulator))
            return 1;
        const std::string name =
            "Network scan, " + std::to_string(devices) + (devices == 1 ? " device" : " devices");
        both(simulator, name.c_str(), t.scan());
    }
    {
        Simulator simulator(program, simulatorArguments(1, false));
        if (!started(simulator))
            return 1;
        t.rom = firstRom(simulator);
        both(simulator, "Read Data Memory", t.readMemory());
        if (writes)
            both(simulator, "Write Data Memory", t.writeMemory());
        both(simulator, "Write Scratchpad", t.writeScratchpad());
        both(simulator, "Read Scratchpad", t.readScratchpad());
        both(simulator, "Copy Scratchpad to Memory", t.copy(), t.writeScratchpad());
        printOne("Read Data Memory (portable I/O)", measure(simulator, kPortable, t.readMemory(), count));
        // The window's settings go to a new temporary directory, which is removed when settings
        // leaves scope.
        QTemporaryDir settings;
        const Measurement gui =
            measureGuiRead(simulator, count, settings.filePath(QStringLiteral("bench.ini")));
        printOne("Read Data Memory (window)", gui);
    }
    printBreakdown(breakdown);

    // 3. Behind a USB adapter's latency timer.
    std::printf("\n3. Behind a USB adapter's latency timer (--adapter-latency): Orvalin's fixed pauses, the "
                "same waiting for every answer, and fast reads\n\n");
    std::printf(
        "| transaction                    | budget ms | fixed ms | ratio  | CPU    | ovr | blocking ms | "
        "ratio  | fast ms  | ratio  | ovr |\n");
    std::printf(
        "|--------------------------------|----------:|---------:|-------:|-------:|----:|------------:|"
        "-------:|---------:|-------:|----:|\n");
    // One simulator per latency; every row of it runs all three pacings.
    for (int latency : {0, 1, 16}) {
        Simulator simulator(program, simulatorArguments(1, false, latency));
        if (!started(simulator))
            return 1;
        t.rom = firstRom(simulator);
        auto row = [&](const char* what, const Body& body) {
            const Measurement fixed = measure(simulator, kOrvalin, body, count);
            const Measurement blocking = measure(simulator, kBlocking, body, count);
            const Measurement fast = measure(simulator, kFast, body, count);
            const std::string name = std::string(what) + ", " + std::to_string(latency) + " ms";
            // The fast column's ratio divides by the fixed run's budget, so it is set against the
            // same pauses as the fixed column.
            std::printf("| %-30s | %8.1f | %8.1f | %6.3f | %5.1f%% | %3lld | %11.1f | %6.3f | %8.1f | %6.3f "
                        "| %3lld |%s\n",
                        name.c_str(), fixed.budgetMs, fixed.wallMs, fixed.ratio(), fixed.cpuShare(),
                        fixed.overruns, blocking.wallMs, blocking.ratio(), fast.wallMs,
                        fast.wallMs / fixed.budgetMs, fast.overruns, failed({&fixed, &blocking, &fast}));
            std::fflush(stdout);
        };
        row("Network scan, 1 device", t.scan());
        row("Read Data Memory", t.readMemory());
        if (writes)
            row("Write Data Memory", t.writeMemory());
    }

    // Reports the last line thread's scheduling outcome, and the system clock's early-wake margin
    // in microseconds.
    std::printf(
        "\nReal-time scheduling of the transaction thread: %s. Early-wake margin at the end: %.0f us.\n",
        timelyGranted ? "granted" : "not granted (ordinary scheduling)",
        static_cast<double>(link::systemClock().margin().count()) / 1e3);
    return 0;
}
