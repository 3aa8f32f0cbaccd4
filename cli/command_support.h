#pragma once

// What orvalin-cli's commands share: the command line, the output, the line to the bridge, image
// files and comparisons. Internal to orvalin-cli.

#include "cli/cli.h"
#include "cli/result_text.h"
#include "files/image_formats.h"
#include "link/connection.h"
#include "onewire/ds24b33.h"
#include "onewire/result.h"
#include "onewire/rom.h"
#include "onewire/transactions.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvalin::cli
{

using onewire::Result;
using onewire::RomCode;

constexpr int kMemorySize = onewire::kDS24B33.dataMemorySize;
constexpr int kScratchpadSize = onewire::kDS24B33.scratchpadSize;
constexpr int kPageSize = onewire::kDS24B33.scratchpadSize;
constexpr int kPages = kMemorySize / kPageSize;
// Comparisons list this many differing addresses and count the rest.
constexpr int kDifferencesListed = 16;

// Ends the command with an exit code and a message for the user; `fields` go into the JSON document.
struct Stop {
    int code;
    QString message;
    QJsonObject fields;
};

// --- arguments ------------------------------------------------------------------------------

struct Options {
    QString command;
    QStringList positional;
    QString port;
    QString rom;
    QString ta1, ta2, es;
    bool json = false;
    bool verify = false;   // write: compare the memory afterwards (the default; kept for scripts)
    bool noVerify = false; // write: skip that comparison
    bool allPages = false; // write, program: write pages that already equal the image too
    bool all = false;
    bool pad = false;
    bool fast = false;
    bool help = false;
    bool version = false;
    bool noBackup = false; // write, copy, program: no backup of the memory before writing
    bool each = false;     // program: every new chip that arrives, until stopped
    QString format;        // --format: raw, ihex, srec, dump
    QString serial;        // program --serial ADDR:START[:STEP[:WIDTH[:ENDIAN]]]
    QString log;           // program --log FILE
    QStringList given;     // option names seen ("--rom"), for the per-command checks
};

Options parse(const QStringList& arguments, const QString& defaultPort);
// Ends with a usage error when an option other than these (and the ones every command takes) was given.
void allowOnly(const Options& options, const QStringList& allowed);
void expectPositional(const Options& options, qsizetype count, const QString& missing);
std::uint8_t byteOption(const QString& value, const char* name);
// The chip given with --rom, its CRC checked; nothing when --rom was not given.
std::optional<RomCode> romOption(const Options& options);

// --- output ---------------------------------------------------------------------------------

QString hexText(std::uint8_t value);
QString romText(const RomCode& rom);     // "28 1C 8B 5A 00 00 00 3E " as scan prints it
QString romArgument(const RomCode& rom); // the same without the trailing blank
QString hexString(const std::vector<std::uint8_t>& bytes);
QString signalName(int signal);
QString pageRange(int first, int last);
QString addressText(int address); // four hex digits

// Text goes out as the command goes; with --json everything is gathered into one document that is
// printed at the end, the error included.
class Output
{
public:
    Output(Environment& environment, bool json) : env_(&environment), json_(json) {}

    bool json() const { return json_; }
    void text(const QString& line) const
    {
        if (!json_)
            env_->out.write((line + u'\n').toUtf8());
    }
    void bytes(const QByteArray& data) const { env_->out.write(data); }
    void note(const QString& line) const
    {
        if (!json_)
            env_->err.write((line + u'\n').toUtf8());
    }
    void set(const QString& key, const QJsonValue& value) { document_[key] = value; }
    void addResult(const QJsonObject& result)
    {
        QJsonArray results = document_.value(QStringLiteral("results")).toArray();
        results.append(result);
        document_[QStringLiteral("results")] = results;
    }
    void finish(const Stop* stop)
    {
        if (stop) {
            env_->err.write(QStringLiteral("orvalin-cli: %1\n").arg(stop->message).toUtf8());
            if (stop->code == kUsage)
                env_->err.write("Try 'orvalin-cli --help'.\n");
        }
        if (!json_)
            return;
        QJsonObject document = document_;
        if (stop) {
            for (auto field = stop->fields.begin(); field != stop->fields.end(); ++field)
                document[field.key()] = field.value();
            document[QStringLiteral("error")] = stop->message;
            document[QStringLiteral("exit")] = stop->code;
        }
        env_->out.write(QJsonDocument(document).toJson(QJsonDocument::Compact) + '\n');
    }

    // Progress on standard error, when a person is watching it.
    std::function<void(int)> progress(const QString& label) const
    {
        if (!env_->progressToTerminal)
            return {};
        return [this, label](int percent) {
            env_->err.write(QStringLiteral("\r%1 %2%").arg(label).arg(percent, 3).toUtf8());
            if (percent >= 100)
                env_->err.write("\n");
        };
    }

private:
    Environment* env_;
    bool json_;
    QJsonObject document_;
};

// --- the line to the bridge -----------------------------------------------------------------

QStringList portsPresent(Environment& env);

// The connection to the bridge for one command: a failure to open it, or a failed transaction, ends
// the command with the matching exit code.
class Line
{
public:
    Line(Environment& environment, const Options& options, Output& out)
        : env_(environment), out_(out), port_(options.port), connection_(environment.clock)
    {
        if (port_.isEmpty())
            throw Stop{kUsage, QStringLiteral("no port: give --port PORT (or set ORVALIN_PORT)"), {}};
        if (const auto failure = connection_.connect(environment.opener, port_.toStdString()))
            throw Stop{kLinkFailure,
                       describe(*failure, portsPresent(environment)),
                       {{QStringLiteral("link"), toJson(*failure)}}};
        connection_.session().setReadPacing(options.fast ? link::ReadPacing::Fast : link::ReadPacing::Fixed);
    }

    link::BridgeSession& bus() { return connection_.session(); }

    int stopSignal() const { return env_.stopSignal ? env_.stopSignal() : 0; }
    // Asked by the transactions between the steps they may be left at.
    std::function<bool()> stopRequest() const
    {
        return [this] { return stopSignal() != 0; };
    }
    void stopIfAsked(const QString& what) const
    {
        if (const int signal = stopSignal())
            throw Stop{kStoppedBySignal + signal,
                       QStringLiteral("stopped by %1 %2").arg(signalName(signal), what),
                       {}};
    }

    // A transaction's result, or the command's end when it failed. `rom` names the chip it addressed.
    Result checked(Result result, const RomCode* rom = nullptr) const
    {
        if (result.ok())
            return result;
        int code = kMismatchOrRefusal;
        QString message = describeFailure(result);
        switch (result.status) {
        case Result::Status::LinkFailed:
            code = kLinkFailure;
            break;
        case Result::Status::TwoOnes:
        case Result::Status::NoDevice:
            code = kNoDevice;
            if (rom)
                message = QStringLiteral("%1: %2").arg(romArgument(*rom), message);
            break;
        case Result::Status::Stopped:
            code = kStoppedBySignal + stopSignal();
            message = QStringLiteral("stopped by %1; nothing was written").arg(signalName(stopSignal()));
            break;
        default:
            break;
        }
        throw Stop{code, message, failureJson(result)};
    }

    std::vector<RomCode> scan()
    {
        const Result found = checked(onewire::scanNetwork(bus(), {}));
        tellIfAnswersAreHeldBack(found.typicalAnswerDelay);
        return found.roms;
    }

private:
    // The scan waits for every answer; when they come late every time, a USB adapter holds them,
    // which slows everything: say how to set its latency timer.
    void tellIfAnswersAreHeldBack(std::optional<link::Nanos> delay)
    {
        if (!delay || *delay < link::kHeldBackAnswer)
            return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*delay).count();
        QString device = port_.section(u'/', -1);
        out_.set(QStringLiteral("answerDelayMs"), static_cast<int>(ms));
        out_.note(QStringLiteral(
                      "note: the bridge's answers arrive about %1 ms late: a USB serial adapter holds them, "
                      "which slows every command. Set its latency timer to 1 ms:\n"
                      "  Linux:   echo 1 | sudo tee /sys/bus/usb-serial/devices/%2/latency_timer "
                      "(or a udev rule to keep it)\n"
                      "  Windows: Device Manager, the port's Properties, Port Settings, Advanced, "
                      "Latency Timer (msec)")
                      .arg(ms)
                      .arg(device));
    }

    Environment& env_;
    Output& out_;
    QString port_;
    link::Connection connection_;
};

// The chips a command works on: --rom, every DS24B33 (--all), or the only chip on the bus.
std::vector<RomCode> targets(Line& line, const Options& options, bool allowAll);
// The whole memory; `progress` (may be empty) hears how far the read is.
std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, std::function<void(int)> progress);
// The same with "Reading ROM" as progress on a terminal.
std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, const Output& out);
// What a write stopped by a signal did: "stopped by SIGINT: pages 0-4 written, pages 5-15 not written".
QString writeStoppedText(int signal, int pagesCommitted);

// --- files ----------------------------------------------------------------------------------

QByteArray readFileOrInput(Environment& env, const QString& name, int limit);

// A whole data memory image as loaded from a file.
struct LoadedImage {
    std::vector<std::uint8_t> bytes; // kMemorySize bytes
    files::ImageFormat format = files::ImageFormat::Raw;
    QByteArray sha256; // of the file's content, as hex digits
};
// Reads an image in the format --format names, or (but for a .bin file, always raw) the one its
// content shows. A raw image must hold exactly 512 bytes, or with --pad at least one; the other
// formats may leave holes, which read FFh.
LoadedImage readImage(Environment& env, const QString& name, const Options& options);
// The first `size` bytes of FILE ('-' for standard input), the rest FFh.
std::vector<std::uint8_t> readLeading(Environment& env, const QString& name, int size);
// The format an image is written in: --format, else the file name's extension, else raw.
files::ImageFormat saveFormat(const Options& options, const QString& name);
QStringList hexDump(const std::vector<std::uint8_t>& bytes);

// Where two memory images differ.
struct Comparison {
    int count = 0;
    int first = -1;         // the first differing address
    QJsonArray differences; // every one, for JSON
    QStringList lines;      // the first kDifferencesListed, for people
};

// `expected` against `actual`; the lines name the two sides with these words.
Comparison compare(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                   const QString& expectedName = QStringLiteral("file"),
                   const QString& actualName = QStringLiteral("chip"));
QString differSummary(int count, const QString& file);

// --- commands in other files ----------------------------------------------------------------

int commandDiff(Environment& env, const Options& options, Output& out);
int commandBackups(Environment& env, const Options& options, Output& out);
int commandProgram(Environment& env, const Options& options, Output& out);

// Reads the chip's memory and keeps it as a backup, unless --no-backup: the backup's path and the
// memory as read, or nothing. A backup that cannot be saved ends the command before anything is
// written.
struct KeptMemory {
    QString path;
    std::vector<std::uint8_t> memory;
};
std::optional<KeptMemory> backUpBeforeWriting(Environment& env, Line& line, const RomCode& rom,
                                              const Options& options, std::function<void(int)> progress);
// The memory a write may compare its pages with (so that equal pages are left alone): the backup's,
// unless --all-pages.
std::span<const std::uint8_t> memoryToSkipBy(const std::optional<KeptMemory>& backup, const Options& options);
// "written" with how many pages were, and how many were left alone as already equal.
QString writtenText(const onewire::Result& written, int pages);

} // namespace orvalin::cli
