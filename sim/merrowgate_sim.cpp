// merrowgate-sim: a Merrowgate bridge with DS24B33 chips on its 1-Wire bus, served on a
// pseudo-terminal so that Orvalin (or any program) can open it like a serial port.
#include "common/hex.h"
#include "files/image_file.h"
#include "link/clock.h"
#include "link/realtime.h"
#include "onewire/rom.h"
#include "sim/pty_server.h"
#include "sim/simulated_bench.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace orvalin;

namespace
{

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t statsRequested = 0;

void onStop(int)
{
    stopRequested = 1;
}
void onStats(int)
{
    statsRequested = 1;
}

[[noreturn]] void usageError(const QString& message)
{
    std::fprintf(stderr, "merrowgate-sim: %s\nTry 'merrowgate-sim --help'.\n", qPrintable(message));
    std::exit(2);
}

// A count that may be 0 (an empty bus).
int countOf(const QString& text, const QString& option)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        usageError(QStringLiteral("--%1 needs a number, 0 or more, not '%2'").arg(option, text));
    return value;
}

int positiveNumber(const QString& text, const QString& option)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        usageError(QStringLiteral("--%1 needs a positive number, not '%2'").arg(option, text));
    return value;
}

// "A:B" with two positive numbers.
std::pair<int, int> numberPair(const QString& text, const QString& option)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        usageError(QStringLiteral("--%1 takes two numbers as A:B, not '%2'").arg(option, text));
    return {positiveNumber(parts[0], option), positiveNumber(parts[1], option)};
}

QString romHex(const onewire::RomCode& rom)
{
    QString text;
    for (std::uint8_t byte : rom)
        text += QString::fromStdString(hexByte(byte));
    return text;
}

void printStats(const sim::MerrowgateBridge& bridge)
{
    const sim::BridgeStats& stats = bridge.stats();
    std::printf("merrowgate-sim: packets %lld, answers %lld, overruns %lld, dropped %lld, unparsed %lld\n",
                stats.packets, stats.answers, stats.overruns, stats.dropped, stats.unparsed);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merrowgate-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVALIN_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "A simulated Merrowgate serial-to-1-Wire bridge with DS24B33 EEPROMs on its bus, served on a\n"
        "pseudo-terminal. The first line printed is the port to open (115200 baud, 8N2). Packets are\n"
        "numbered from 1 in the order they arrive, the configuration packet included.\n"
        "Stop with Ctrl+C (SIGINT) or SIGTERM; SIGUSR1 prints the counters."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption devices(
        QStringLiteral("devices"),
        QStringLiteral("Number of DS24B33 chips on the bus (default 1; 0 for an empty bus)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption rom(
        QStringLiteral("rom"),
        QStringLiteral("A chip with this ROM code (16 hex digits, family first). Repeat for more chips; "
                       "replaces --devices. The CRC is not checked, so a bad code can be given on purpose."),
        QStringLiteral("HEX"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed for the generated ROM codes (default 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption link(
        QStringLiteral("link"),
        QStringLiteral("Also make a symbolic link to the port at PATH (removed on exit)."),
        QStringLiteral("PATH"));
    const QCommandLineOption stateDir(
        QStringLiteral("state-dir"),
        QStringLiteral(
            "Keep each chip's memory in DIR/<ROM>.bin: loaded at start, saved after every copy and on exit."),
        QStringLiteral("DIR"));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral(
            "Write every packet received and byte answered, with times, to FILE ('-' for standard error)."),
        QStringLiteral("FILE"));
    const QCommandLineOption strict(
        QStringLiteral("strict"),
        QStringLiteral(
            "Drop packets that arrive while the bridge is still busy (a bridge without a receive buffer)."));
    const QCommandLineOption adapterLatency(
        QStringLiteral("adapter-latency"),
        QStringLiteral(
            "Put a USB serial adapter between bridge and host whose latency timer fires every MS "
            "milliseconds: answers wait for it (62 waiting bytes leave at once), as with FTDI chips."),
        QStringLiteral("MS"));
    const QCommandLineOption prompt(
        QStringLiteral("prompt"),
        QStringLiteral("Never sleep: watch the line and send answers on a busy processor, so that the "
                       "simulator's own wake-up lateness plays no part in a measurement."));
    const QCommandLineOption silentFrom(QStringLiteral("silent-from"),
                                        QStringLiteral("Stop answering (and acting) from packet N on."),
                                        QStringLiteral("N"));
    const QCommandLineOption extraAnswer(
        QStringLiteral("extra-answer"),
        QStringLiteral("Follow the answer to packet N with COUNT extra bytes (N or N:COUNT)."),
        QStringLiteral("N[:COUNT]"));
    const QCommandLineOption garbage(QStringLiteral("garbage-after"),
                                     QStringLiteral("Send one unasked byte (5Ah) after packet N."),
                                     QStringLiteral("N"));
    const QCommandLineOption delay(QStringLiteral("delay-answer"),
                                   QStringLiteral("Send the answer to packet N MS milliseconds late."),
                                   QStringLiteral("N:MS"));
    const QCommandLineOption hangUp(QStringLiteral("hang-up-after"),
                                    QStringLiteral("Close the line after packet N."), QStringLiteral("N"));
    const QCommandLineOption leave(
        QStringLiteral("leave"),
        QStringLiteral("Chip DEV (from 1) leaves the bus after N packets. Repeatable."),
        QStringLiteral("DEV:N"));
    const QCommandLineOption drop(QStringLiteral("drop"),
                                  QStringLiteral("Lose packet N on the line: it is never executed."),
                                  QStringLiteral("N"));
    const QCommandLineOption corrupt(
        QStringLiteral("corrupt"),
        QStringLiteral("Flip the lowest bit of packet N's parameter byte on the line."), QStringLiteral("N"));
    const QCommandLineOption glitch(
        QStringLiteral("glitch-reset"),
        QStringLiteral("A glitch on the bus while packet N runs: the chips see a reset instead."),
        QStringLiteral("N"));
    const QCommandLineOption refuse(QStringLiteral("refuse-copy"),
                                    QStringLiteral("Chip DEV (from 1) refuses every copy. Repeatable."),
                                    QStringLiteral("DEV"));
    for (const QCommandLineOption* option :
         {&devices, &rom, &seed, &link, &stateDir, &trace, &strict, &adapterLatency, &prompt, &silentFrom,
          &extraAnswer, &garbage, &delay, &hangUp, &drop, &corrupt, &glitch, &leave, &refuse})
        options.addOption(*option);
    options.process(application);
    if (!options.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument '%1'").arg(options.positionalArguments().first()));

    std::vector<onewire::RomCode> roms;
    for (const QString& text : options.values(rom)) {
        const auto parsed = onewire::parseRom(text.toStdString());
        if (!parsed)
            usageError(QStringLiteral("--rom needs 16 hex digits, not '%1'").arg(text));
        roms.push_back(*parsed);
    }
    if (roms.empty())
        roms = sim::generateRoms(countOf(options.value(devices), QStringLiteral("devices")),
                                 options.value(seed).toULongLong());

    sim::SimulatedBench bench(roms, {}, options.isSet(strict));
    sim::MerrowgateBridge& bridge = bench.bridge;
    bridge.keepTrace = false;
    if (options.isSet(adapterLatency))
        bridge.adapterLatency =
            link::Millis(positiveNumber(options.value(adapterLatency), QStringLiteral("adapter-latency")));

    sim::BridgeFaults& faults = bridge.faults;
    if (options.isSet(silentFrom))
        faults.silentFrom = positiveNumber(options.value(silentFrom), QStringLiteral("silent-from"));
    if (options.isSet(extraAnswer)) {
        const QString value = options.value(extraAnswer);
        if (value.contains(u':')) {
            std::tie(faults.extraAnswerAt, faults.extraAnswerCount) =
                numberPair(value, QStringLiteral("extra-answer"));
        } else {
            faults.extraAnswerAt = positiveNumber(value, QStringLiteral("extra-answer"));
        }
    }
    if (options.isSet(garbage))
        faults.garbageAfter = positiveNumber(options.value(garbage), QStringLiteral("garbage-after"));
    if (options.isSet(delay)) {
        const auto [packet, ms] = numberPair(options.value(delay), QStringLiteral("delay-answer"));
        faults.delayAnswerAt = packet;
        faults.answerDelay = link::Millis(ms);
    }
    if (options.isSet(hangUp))
        faults.hangUpAfter = positiveNumber(options.value(hangUp), QStringLiteral("hang-up-after"));
    if (options.isSet(drop))
        faults.dropPacketAt = positiveNumber(options.value(drop), QStringLiteral("drop"));
    if (options.isSet(corrupt))
        faults.corruptPacketAt = positiveNumber(options.value(corrupt), QStringLiteral("corrupt"));
    if (options.isSet(glitch))
        faults.glitchResetAt = positiveNumber(options.value(glitch), QStringLiteral("glitch-reset"));
    for (const QString& value : options.values(leave)) {
        const auto [device, after] = numberPair(value, QStringLiteral("leave"));
        if (device > static_cast<int>(roms.size()))
            usageError(QStringLiteral("--leave: there is no chip %1").arg(device));
        faults.leaves.push_back({device - 1, after});
    }
    for (const QString& value : options.values(refuse)) {
        const int device = positiveNumber(value, QStringLiteral("refuse-copy"));
        if (device > static_cast<int>(roms.size()))
            usageError(QStringLiteral("--refuse-copy: there is no chip %1").arg(device));
        bench.device(device - 1).copiesBeforeRefusing = 0;
    }

    // Chip memories that outlive the simulator.
    const QString state = options.value(stateDir);
    auto imagePath = [&state](const sim::Ds24b33& chip) {
        return state + u'/' + romHex(chip.rom()) + QStringLiteral(".bin");
    };
    auto saveImage = [&imagePath](sim::Ds24b33& chip) {
        const QByteArray bytes(reinterpret_cast<const char*>(chip.memory().data()),
                               sim::Ds24b33::kMemorySize);
        if (const auto error = files::writeImageFile(imagePath(chip), bytes))
            std::fprintf(stderr, "merrowgate-sim: cannot save %s\n", qPrintable(*error));
    };
    if (!state.isEmpty()) {
        if (!QDir().mkpath(state))
            usageError(QStringLiteral("cannot create the state directory %1").arg(state));
        for (auto& chip : bench.devices) {
            const files::ImageRead image = files::readImageFile(imagePath(*chip), sim::Ds24b33::kMemorySize);
            if (image.ok())
                std::copy(image.bytes.begin(), image.bytes.end(), chip->memory().begin());
            chip->onCopied = [&saveImage, device = chip.get()] { saveImage(*device); };
        }
    }

    std::FILE* traceOut = nullptr;
    if (options.isSet(trace)) {
        const QString file = options.value(trace);
        traceOut = file == QStringLiteral("-") ? stderr : std::fopen(qPrintable(file), "w");
        if (!traceOut)
            usageError(QStringLiteral("cannot write the trace to %1").arg(file));
        std::setvbuf(traceOut, nullptr, _IOLBF, 0);
        bridge.onTrace = [traceOut](const sim::TraceEntry& entry) {
            std::fprintf(traceOut, "%s\n", sim::formatTraceEntry(entry).c_str());
        };
    }

    link::PreciseClock& clock = link::systemClock();
    // The bridge's time starts now, so trace times read from zero.
    struct OffsetClock final : link::Clock {
        explicit OffsetClock(link::PreciseClock& base) : base_(base), origin_(base.now()) {}
        link::Nanos now() const override { return base_.now() - origin_; }
        void sleepUntil(link::Nanos deadline) override { base_.sleepUntil(deadline + origin_); }
        void sleepFor(link::Nanos duration) override { base_.sleepFor(duration); }
        link::PreciseClock& base_;
        link::Nanos origin_;
    } serverClock(clock);

    // Answers must leave on time like a real bridge's; ask for the scheduling that allows it. A prompt
    // simulator never sleeps: with real-time scheduling the kernel would stop it for 50 ms of every
    // second (its limit on real-time processes that never yield), so it keeps ordinary scheduling.
    if (!options.isSet(prompt))
        link::preferTimelyWakeups();
    sim::PtyServer server(bridge, serverClock);
    server.setPrompt(options.isSet(prompt));
    std::string error;
    if (!server.open(error)) {
        std::fprintf(stderr, "merrowgate-sim: %s\n", error.c_str());
        return 1;
    }
    const QString linkPath = options.value(link);
    if (!linkPath.isEmpty()) {
        QFile::remove(linkPath);
        if (!QFile::link(QString::fromStdString(server.portPath()), linkPath)) {
            std::fprintf(stderr, "merrowgate-sim: cannot make the link %s\n", qPrintable(linkPath));
            return 1;
        }
    }

    struct sigaction action {
    };
    action.sa_handler = onStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = onStats;
    sigaction(SIGUSR1, &action, nullptr);
    // The signals are blocked except while the server waits, so none is lost between checks. All of
    // this is in place before the port is printed: whoever waits for that line may signal at once.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);

    std::printf("%s\n", server.portPath().c_str());
    std::fprintf(stderr, "merrowgate-sim: serving %zu DS24B33 chip(s) on %s%s%s\n", roms.size(),
                 server.portPath().c_str(), linkPath.isEmpty() ? "" : " (link ",
                 linkPath.isEmpty() ? "" : qPrintable(linkPath + u')'));
    for (const auto& chip : bench.devices)
        std::fprintf(stderr, "  %s\n", onewire::RomText(chip->rom()).c_str());
    std::fflush(stdout);

    while (!stopRequested) {
        server.run([] { return stopRequested != 0 || statsRequested != 0; }, &waitMask);
        if (statsRequested) {
            statsRequested = 0;
            printStats(bridge);
            continue;
        }
        if (bridge.hungUp()) {
            std::fprintf(stderr, "merrowgate-sim: line hung up after packet %d\n", faults.hangUpAfter);
            break;
        }
    }

    if (!state.isEmpty()) {
        for (auto& chip : bench.devices)
            saveImage(*chip);
    }
    if (!linkPath.isEmpty())
        QFile::remove(linkPath);
    printStats(bridge);
    return 0;
}
