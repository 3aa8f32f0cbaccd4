// orvalin-bench: times every transaction against its pacing budget, over a pseudo-terminal to
// merrowgate-sim on the real clock. For each it reports the pause budget (the sum of the pauses the
// protocol demands), the wall time, their ratio, the CPU time as a share of the wall time and the
// simulated bridge's overruns, once with Orvalin's pacer (absolute deadlines) and once with a naive
// pacer (one relative sleep per pause) as the baseline. Read Data Memory is also timed through the
// main window's handler on the offscreen platform, views included. A second table splits the time
// over the budget into what the line's writes cost, the waits for replies, and the rest (the pacing's
// own lateness and the program's work).
#include "app/main_window.h"
#include "app/platform.h"
#include "link/clock.h"
#include "link/connection.h"
#include "link/realtime.h"
#include "link/serial_port.h"
#include "onewire/transactions.h"
#include "sim/sim_process.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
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

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Time spent inside the line's calls during one transaction.
struct LineCost {
    link::Nanos writing{};
    link::Nanos reading{};
    long long writes = 0;
};

// The real serial port with a stopwatch around each call.
class TimedTransport final : public link::Transport
{
public:
    TimedTransport(std::unique_ptr<link::Transport> line, LineCost& cost)
        : line_(std::move(line)), cost_(cost)
    {
    }

    bool write(std::span<const std::uint8_t> bytes) override
    {
        const link::Nanos start = link::systemClock().now();
        const bool ok = line_->write(bytes);
        cost_.writing += link::systemClock().now() - start;
        ++cost_.writes;
        return ok;
    }
    std::size_t read(std::span<std::uint8_t> into, link::Nanos limit) override
    {
        const link::Nanos start = link::systemClock().now();
        const std::size_t got = line_->read(into, limit);
        cost_.reading += link::systemClock().now() - start;
        return got;
    }
    void purge() override { line_->purge(); }

private:
    std::unique_ptr<link::Transport> line_;
    LineCost& cost_;
};

class TimedOpener final : public link::PortOpener
{
public:
    explicit TimedOpener(LineCost& cost) : cost_(cost) {}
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

struct Measurement {
    double budgetMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
    long long overruns = 0;
    bool ok = false;
    LineCost line;
    double ratio() const { return budgetMs > 0 ? wallMs / budgetMs : 0; }
    double cpuShare() const { return wallMs > 0 ? 100.0 * cpuMs / wallMs : 0; }
};

using Body = std::function<onewire::Result(link::BridgeSession&)>;

bool timelyGranted = false;

// Runs the work on a thread of its own with the scheduling the program's own line thread asks for,
// while the main thread stays an ordinary one (as the window's thread is).
template <typename Work> auto onLineThread(Work&& work)
{
    decltype(work()) result{};
    std::unique_ptr<QThread> line(QThread::create([&] {
        timelyGranted = link::preferTimelyWakeups();
        result = work();
    }));
    line->start();
    line->wait();
    return result;
}

// One transaction over a fresh connection, timed on the line thread.
Measurement runOnce(const QString& port, link::Pacer::Mode mode, const Body& body, const Body& prepare)
{
    return onLineThread([&] {
        Measurement m;
        LineCost cost;
        TimedOpener opener(cost);
        link::Connection connection(link::systemClock(), mode);
        if (connection.connect(opener, port.toStdString()))
            return m;
        link::Pacer& pacer = connection.pacer();
        link::BridgeSession& bus = connection.session();
        if (prepare)
            prepare(bus);
        pacer.awaitDue();
        pacer.resetBudget();
        cost = {};
        const double cpuBefore = cpuSeconds();
        const link::Nanos start = link::systemClock().now();
        const onewire::Result outcome = body(bus);
        m.wallMs = static_cast<double>((link::systemClock().now() - start).count()) / 1e6;
        m.cpuMs = (cpuSeconds() - cpuBefore) * 1000.0;
        m.budgetMs = static_cast<double>(pacer.budget().count()) / 1e6;
        m.ok = outcome.ok();
        m.line = cost;
        return m;
    });
}

Measurement median(std::vector<Measurement> results)
{
    std::sort(results.begin(), results.end(),
              [](const Measurement& a, const Measurement& b) { return a.wallMs < b.wallMs; });
    return results[results.size() / 2];
}

Measurement measure(Simulator& simulator, link::Pacer::Mode mode, const Body& body, int runs,
                    const Body& prepare = {})
{
    std::vector<Measurement> results;
    for (int run = 0; run < runs; ++run) {
        const long long overrunsBefore = simulator.overruns();
        Measurement m = runOnce(simulator.port(), mode, body, prepare);
        m.overruns = simulator.overruns() - overrunsBefore;
        results.push_back(m);
    }
    return median(results);
}

// Answers the window's boxes at once and keeps the caption of the last one.
class OutcomePlatform final : public app::Platform
{
public:
    QStringList captions;
    void showMessage(QWidget*, const QString&, const QString& caption, Icon, const QString&) override
    {
        captions << caption;
    }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return false; }
    void openUrl(const QUrl&) override {}
    QString chooseOpenFile(QWidget*, const QString&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&) override { return {}; }
};

// Read Data Memory through the window: connect, scan and select the chip, then time the handler.
Measurement measureGuiRead(Simulator& simulator, int runs)
{
    std::vector<Measurement> results;
    for (int run = 0; run < runs; ++run) {
        link::SerialPortOpener opener;
        OutcomePlatform platform;
        app::TForm1 form(platform, opener, link::systemClock());
        form.show();
        QCoreApplication::processEvents();
        form.ComboBox1->setEditText(simulator.port());
        form.Button3Click();
        form.Button5Click();
        form.setGridCurrentRow(1);
        form.Select1Click();
        QCoreApplication::processEvents();
        const long long overrunsBefore = simulator.overruns();
        platform.captions.clear();
        const double cpuBefore = cpuSeconds();
        const link::Nanos start = link::systemClock().now();
        form.Button1Click();
        Measurement m;
        m.wallMs = static_cast<double>((link::systemClock().now() - start).count()) / 1e6;
        m.cpuMs = (cpuSeconds() - cpuBefore) * 1000.0;
        m.budgetMs = 1050;
        m.ok = platform.captions == QStringList{QStringLiteral("OK")};
        form.Button4Click();
        m.overruns = simulator.overruns() - overrunsBefore;
        results.push_back(m);
    }
    return median(results);
}

onewire::RomCode firstRom(Simulator& simulator)
{
    onewire::RomCode found{};
    measure(
        simulator, link::Pacer::Mode::Deadline,
        [&found](link::BridgeSession& bus) {
            onewire::TransactionObserver observer;
            observer.deviceFound = [&found](int, const onewire::RomCode& rom) { found = rom; };
            return onewire::scanNetwork(bus, observer);
        },
        1);
    return found;
}

void printRow(const char* name, const Measurement& paced, const Measurement& naive)
{
    std::printf("| %-26s | %8.1f | %9.1f | %6.3f | %5.1f%% | %3lld | %9.1f | %6.3f | %5.1f%% | %3lld |%s\n",
                name, paced.budgetMs, paced.wallMs, paced.ratio(), paced.cpuShare(), paced.overruns,
                naive.wallMs, naive.ratio(), naive.cpuShare(), naive.overruns,
                paced.ok && naive.ok ? "" : "  (failed)");
    std::fflush(stdout);
}

double ms(link::Nanos t)
{
    return static_cast<double>(t.count()) / 1e6;
}

struct Breakdown {
    std::string name;
    Measurement paced;
};

void printBreakdown(const std::vector<Breakdown>& rows)
{
    std::printf("\nWhere the time over the budget goes (the paced runs above):\n\n");
    std::printf("| transaction                | over ms | writes | in write() ms | us each | in read() ms | "
                "rest ms |\n");
    std::printf("|----------------------------|--------:|-------:|--------------:|--------:|-------------:|--"
                "------:|\n");
    for (const Breakdown& row : rows) {
        const Measurement& m = row.paced;
        const double over = m.wallMs - m.budgetMs;
        const double writing = ms(m.line.writing);
        const double reading = ms(m.line.reading);
        std::printf("| %-26s | %7.1f | %6lld | %13.1f | %7.1f | %12.1f | %7.1f |\n", row.name.c_str(), over,
                    m.line.writes, writing,
                    m.line.writes ? 1000.0 * writing / static_cast<double>(m.line.writes) : 0.0, reading,
                    over - writing - reading);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Times every transaction against its pacing budget."));
    options.addHelpOption();
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Runs per measurement; the median is shown (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption sim(
        QStringLiteral("sim"), QStringLiteral("The merrowgate-sim program."), QStringLiteral("PATH"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/merrowgate-sim"));
    const QCommandLineOption skipWrite(QStringLiteral("skip-write"),
                                       QStringLiteral("Leave out the 17-second Write Data Memory."));
    options.addOption(runs);
    options.addOption(sim);
    options.addOption(skipWrite);
    options.process(application);
    const int count = std::max(1, options.value(runs).toInt());
    const QString program = options.value(sim);

    std::printf("| transaction                | budget ms | wall ms  | ratio  | CPU    | ovr | naive wall | "
                "ratio  | CPU    | ovr |\n");
    std::printf("|----------------------------|----------:|---------:|-------:|-------:|----:|-----------:|--"
                "-----:|-------:|----:|\n");

    std::vector<Breakdown> breakdown;
    auto both = [&](Simulator& simulator, const char* name, const Body& body, const Body& prepare = {}) {
        const Measurement paced = measure(simulator, link::Pacer::Mode::Deadline, body, count, prepare);
        const Measurement naive = measure(simulator, link::Pacer::Mode::Relative, body, count, prepare);
        printRow(name, paced, naive);
        breakdown.push_back({name, paced});
    };
    // What the machine allows at all: the pauses of a read with no line in between.
    {
        auto pacingAlone = [](link::Pacer::Mode mode) {
            return onLineThread([mode] {
                link::Pacer pacer(link::systemClock(), mode);
                Measurement m;
                const double cpuBefore = cpuSeconds();
                const link::Nanos start = link::systemClock().now();
                pacer.actionCompleted();
                for (int i = 0; i < 1050; ++i) {
                    pacer.pause(link::kPacketPause);
                    pacer.awaitDue();
                    pacer.actionCompleted();
                }
                m.wallMs = static_cast<double>((link::systemClock().now() - start).count()) / 1e6;
                m.cpuMs = (cpuSeconds() - cpuBefore) * 1000.0;
                m.budgetMs = static_cast<double>(pacer.budget().count()) / 1e6;
                m.ok = true;
                return m;
            });
        };
        std::vector<Measurement> paced;
        std::vector<Measurement> naive;
        for (int run = 0; run < count; ++run) {
            paced.push_back(pacingAlone(link::Pacer::Mode::Deadline));
            naive.push_back(pacingAlone(link::Pacer::Mode::Relative));
        }
        printRow("Pauses alone, 1050 x 1 ms", median(paced), median(naive));
    }

    const onewire::TransactionObserver none;
    for (int devices : {1, 4, 16}) {
        Simulator simulator(program, {QStringLiteral("--devices"), QString::number(devices)});
        if (simulator.port().isEmpty()) {
            std::fprintf(stderr, "orvalin-bench: cannot start %s\n", qPrintable(program));
            return 1;
        }
        const std::string name =
            "Network scan, " + std::to_string(devices) + (devices == 1 ? " device" : " devices");
        both(simulator, name.c_str(),
             [&none](link::BridgeSession& bus) { return onewire::scanNetwork(bus, none); });
    }

    Simulator simulator(program, {QStringLiteral("--devices"), QStringLiteral("1")});
    const onewire::RomCode rom = firstRom(simulator);
    std::vector<std::uint8_t> image(512);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> page(image.begin(), image.begin() + 32);

    both(simulator, "Read Data Memory", [&](link::BridgeSession& bus) {
        return onewire::readDataMemory(bus, rom, onewire::kDS24B33, none);
    });
    if (!options.isSet(skipWrite)) {
        both(simulator, "Write Data Memory", [&](link::BridgeSession& bus) {
            return onewire::writeDataMemory(bus, rom, onewire::kDS24B33, image, none);
        });
    }
    both(simulator, "Write Scratchpad", [&](link::BridgeSession& bus) {
        return onewire::writeScratchpad(bus, rom, 0x00, 0x00, page, none);
    });
    both(simulator, "Read Scratchpad", [&](link::BridgeSession& bus) {
        return onewire::readScratchpad(bus, rom, onewire::kDS24B33, none);
    });
    // Each copy needs a freshly written scratchpad: a copied one reports AA in E/S.
    both(
        simulator, "Copy Scratchpad to Memory",
        [&](link::BridgeSession& bus) {
            return onewire::copyScratchpad(bus, rom, {0x00, 0x00, 0x1F}, none);
        },
        [&](link::BridgeSession& bus) { return onewire::writeScratchpad(bus, rom, 0x00, 0x00, page, none); });

    const Measurement gui = measureGuiRead(simulator, count);
    std::printf(
        "| %-26s | %8.1f | %9.1f | %6.3f | %5.1f%% | %3lld |            |        |        |     |%s\n",
        "Read Data Memory (window)", gui.budgetMs, gui.wallMs, gui.ratio(), gui.cpuShare(), gui.overruns,
        gui.ok ? "" : "  (failed)");
    printBreakdown(breakdown);
    std::printf(
        "\nReal-time scheduling of the transaction thread: %s. Early-wake margin at the end: %.0f us.\n",
        timelyGranted ? "granted" : "not granted (ordinary scheduling)",
        static_cast<double>(link::systemClock().margin().count()) / 1e3);
    return 0;
}
