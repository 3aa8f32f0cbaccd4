#include "cli/cli.h"

#include "cli/result_text.h"
#include "common/hex.h"
#include "link/connection.h"
#include "onewire/crc.h"
#include "onewire/transactions.h"
#include "views/cp1251.h"
#include "views/hex_page.h"
#include "views/image_file.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <csignal>
#include <optional>

namespace orvalin::cli
{

namespace
{

using onewire::Result;
using onewire::RomCode;

constexpr int kMemorySize = onewire::kDS24B33.dataMemorySize;
constexpr int kScratchpadSize = onewire::kDS24B33.scratchpadSize;
constexpr int kPageSize = onewire::kDS24B33.scratchpadSize;
constexpr int kPages = kMemorySize / kPageSize;
// verify lists this many differing addresses and counts the rest.
constexpr int kDifferencesListed = 16;

// Ends the command with an exit code and a message for the user; `fields` go into the JSON document.
struct Stop {
    int code;
    QString message;
    QJsonObject fields;
};

// clang-format off
const char* const kUsageText = R"(Usage: orvalin-cli [--port PORT] [--json] COMMAND [OPTIONS] [FILE]

Programs DS24B33 1-Wire EEPROMs through a Merrowgate bridge on a serial port.

Commands:
  ports                                list the serial ports the system knows
  scan                                 list the ROM codes on the 1-Wire bus
  read [--rom ROM] FILE                read the whole data memory into FILE ('-': standard output)
  write [--rom ROM|--all] [--verify] [--pad] FILE
                                       write the 512-byte image FILE into the whole memory
  verify [--rom ROM|--all] [--pad] FILE
                                       read the memory and compare it with FILE
  dump [--rom ROM]                     print the memory as a hex dump
  scratchpad read [--rom ROM]          print TA1, TA2, E/S and the scratchpad
  scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE
                                       write FILE's first 32 bytes to the scratchpad
  copy --ta1 XX --ta2 XX --es XX [--rom ROM]
                                       copy the scratchpad to memory with these authorization bytes

Options:
  --port PORT   the bridge's serial port: a name such as ttyUSB0 or a path (default: $ORVALIN_PORT)
  --rom ROM     the chip to address: 16 hex digits, blanks allowed, with its correct CRC byte.
                Without it a command scans the bus and uses the only chip there; with several it
                stops and lists them.
  --all         write or verify every DS24B33 on the bus, one after another
  --verify      after writing, read the memory back and compare
  --pad         accept an image shorter than 512 bytes and fill the rest with FFh
  --fast        end a read's pauses as soon as the bridge's answer has arrived (writes, resets
                and copies keep their full pauses): reads and scans take about half the time
  --json        print one JSON document: every result obtained, then the error if there was one
  --help        show this text, or a command's own help after the command
  --version     show the program's version
  --            end of the options: what follows is an argument even if it starts with '-'

Before it reads or writes a chip, every command proves that the chip is on the bus.

Exit codes:
  0    success
  1    verify found differences, a chip refused (the page and what differed are named), or a
       ROM code failed its CRC check
  2    usage error
  3    link failure (open, configuration, send, receive)
  4    file error (unreadable, not 512 bytes, not writable)
  5    no device on the bus, or the chip asked for does not answer
  130  stopped by SIGINT (Ctrl-C), 143 by SIGTERM: a write first finishes the page in progress,
       its copy included, and says which pages were written; a read leaves no file behind
)";

const QMap<QString, QString> kCommandHelp{
    {QStringLiteral("ports"), QStringLiteral(R"(Usage: orvalin-cli ports

Lists the serial ports the system knows, one a line.
)")},
    {QStringLiteral("scan"), QStringLiteral(R"(Usage: orvalin-cli --port PORT scan

Searches the 1-Wire bus and prints each ROM code found, in the order found, as eight
pairs of hex digits each followed by a blank. An empty bus exits with 5.
)")},
    {QStringLiteral("read"), QStringLiteral(R"(Usage: orvalin-cli --port PORT read [--rom ROM] FILE

Reads the 512 bytes of data memory into FILE ('-' for standard output). The file is
written only once the whole memory has been read.
)")},
    {QStringLiteral("write"), QStringLiteral(R"(Usage: orvalin-cli --port PORT write [--rom ROM | --all] [--verify] [--pad] FILE

Writes the image FILE ('-' for standard input) page by page through the scratchpad.
The image must be 512 bytes; with --pad a shorter one is filled with FFh. Each page is
read back before it is copied; a page the chip did not take stops the write, naming
the page and what differed. --verify reads the memory back and compares it afterwards.
--all writes every DS24B33 on the bus in turn. SIGINT or SIGTERM stop the write after
the page in progress, its copy included.
)")},
    {QStringLiteral("verify"), QStringLiteral(R"(Usage: orvalin-cli --port PORT verify [--rom ROM | --all] [--pad] FILE

Reads the memory and compares it with the 512-byte image FILE (with --pad a shorter one
is compared as filled with FFh); lists the first 16 differing addresses with both values
and counts them all. Exit code 1 when anything differs.
)")},
    {QStringLiteral("dump"), QStringLiteral(R"(Usage: orvalin-cli --port PORT dump [--rom ROM]

Reads the memory and prints it as a hex dump, eight bytes a line with their characters.
)")},
    {QStringLiteral("scratchpad"), QStringLiteral(R"(Usage: orvalin-cli --port PORT scratchpad read [--rom ROM]
       orvalin-cli --port PORT scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE

Reads the scratchpad with its TA1, TA2 and E/S bytes, or writes FILE's first 32 bytes
(a shorter file leaves the rest FFh) to it for target address TA2:TA1.
)")},
    {QStringLiteral("copy"), QStringLiteral(R"(Usage: orvalin-cli --port PORT copy --ta1 XX --ta2 XX --es XX [--rom ROM]

Copies the scratchpad to memory. The three bytes must be the ones a scratchpad read
reports; the chip refuses the copy otherwise (exit code 1).
)")},
};
// clang-format on

// --- arguments ------------------------------------------------------------------------------

struct Options {
    QString command;
    QStringList positional;
    QString port;
    QString rom;
    QString ta1, ta2, es;
    bool json = false;
    bool verify = false;
    bool all = false;
    bool pad = false;
    bool fast = false;
    bool help = false;
    bool version = false;
    QStringList given; // option names seen ("--rom"), for the per-command checks
};

Options parse(const QStringList& arguments, const QString& defaultPort)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("PORT"));
    const QCommandLineOption rom(QStringLiteral("rom"), {}, QStringLiteral("ROM"));
    const QCommandLineOption ta1(QStringLiteral("ta1"), {}, QStringLiteral("XX"));
    const QCommandLineOption ta2(QStringLiteral("ta2"), {}, QStringLiteral("XX"));
    const QCommandLineOption es(QStringLiteral("es"), {}, QStringLiteral("XX"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption verify(QStringLiteral("verify"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption pad(QStringLiteral("pad"));
    const QCommandLineOption fast(QStringLiteral("fast"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({port, rom, ta1, ta2, es, json, verify, all, pad, fast, help, version});
    if (!parser.parse(QStringList{QStringLiteral("orvalin-cli")} + arguments))
        throw Stop{kUsage, parser.errorText(), {}};

    Options options;
    options.port = parser.isSet(port) ? parser.value(port) : defaultPort;
    options.rom = parser.value(rom);
    options.ta1 = parser.value(ta1);
    options.ta2 = parser.value(ta2);
    options.es = parser.value(es);
    options.json = parser.isSet(json);
    options.verify = parser.isSet(verify);
    options.all = parser.isSet(all);
    options.pad = parser.isSet(pad);
    options.fast = parser.isSet(fast);
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    for (const QString& name : parser.optionNames()) {
        options.given << (name == QLatin1String("h")   ? QStringLiteral("--help")
                          : name == QLatin1String("v") ? QStringLiteral("--version")
                                                       : QStringLiteral("--") + name);
    }
    for (const QCommandLineOption* once : {&port, &rom, &ta1, &ta2, &es}) {
        if (parser.values(*once).size() > 1)
            throw Stop{
                kUsage, QStringLiteral("--%1 given more than once").arg(once->names().constFirst()), {}};
    }
    options.positional = parser.positionalArguments();
    if (!options.positional.isEmpty())
        options.command = options.positional.takeFirst();
    return options;
}

void allowOnly(const Options& options, const QStringList& allowed)
{
    static const QStringList everywhere{QStringLiteral("--port"), QStringLiteral("--json"),
                                        QStringLiteral("--help"), QStringLiteral("--fast"),
                                        QStringLiteral("--version")};
    for (const QString& option : options.given) {
        if (!allowed.contains(option) && !everywhere.contains(option))
            throw Stop{kUsage, QStringLiteral("%1 does not apply to %2").arg(option, options.command), {}};
    }
}

void expectPositional(const Options& options, qsizetype count, const QString& missing)
{
    if (options.positional.size() > count)
        throw Stop{kUsage, QStringLiteral("unexpected argument '%1'").arg(options.positional[count]), {}};
    if (options.positional.size() < count)
        throw Stop{kUsage, missing, {}};
}

std::uint8_t byteOption(const QString& value, const char* name)
{
    if (value.isEmpty())
        throw Stop{kUsage, QStringLiteral("--%1 XX is required").arg(QLatin1String(name)), {}};
    const auto parsed = parseHexByte(value.toStdString());
    if (!parsed || value.size() != 2)
        throw Stop{kUsage,
                   QStringLiteral("--%1 needs two hex digits, not '%2'").arg(QLatin1String(name), value),
                   {}};
    return *parsed;
}

QString hexText(std::uint8_t value)
{
    return QString::fromStdString(hexByte(value));
}

// The chip given with --rom, checked before anything goes on the line: a ROM code's last byte is the
// CRC-8 of the other seven, so a mistyped code is caught here rather than taken for an absent chip.
std::optional<RomCode> romOption(const Options& options)
{
    if (options.rom.isEmpty())
        return std::nullopt;
    if (options.all)
        throw Stop{kUsage, QStringLiteral("--rom and --all exclude each other"), {}};
    const auto rom = onewire::parseRom(options.rom.toStdString());
    if (!rom)
        throw Stop{kUsage, QStringLiteral("--rom needs 16 hex digits, not '%1'").arg(options.rom), {}};
    const std::uint8_t crc = onewire::crc8(std::span<const std::uint8_t>(rom->data(), 7));
    if (crc != (*rom)[7]) {
        throw Stop{
            kUsage,
            QStringLiteral("--rom %1: the last byte is the CRC of the first seven and should be %2, not %3 "
                           "(a mistyped ROM code?)")
                .arg(options.rom, hexText(crc), hexText((*rom)[7])),
            {}};
    }
    return rom;
}

// --- output ---------------------------------------------------------------------------------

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

QString romText(const RomCode& rom)
{
    return QString::fromStdString(onewire::RomText(rom));
}

QString romArgument(const RomCode& rom)
{
    return romText(rom).trimmed();
}

QString hexString(const std::vector<std::uint8_t>& bytes)
{
    QString text;
    for (std::uint8_t byte : bytes)
        text += hexText(byte);
    return text;
}

QString signalName(int signal)
{
    return signal == SIGINT    ? QStringLiteral("SIGINT")
           : signal == SIGTERM ? QStringLiteral("SIGTERM")
                               : QStringLiteral("signal %1").arg(signal);
}

QString pageRange(int first, int last)
{
    return first == last ? QStringLiteral("page %1").arg(first)
                         : QStringLiteral("pages %1-%2").arg(first).arg(last);
}

// --- the line to the bridge -----------------------------------------------------------------

QStringList portsPresent(Environment& env)
{
    QStringList paths;
    if (env.systemPorts) {
        for (const link::PortInfo& port : env.systemPorts())
            paths << QString::fromStdString(port.path);
    }
    return paths;
}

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
std::vector<RomCode> targets(Line& line, const Options& options, bool allowAll)
{
    if (const auto rom = romOption(options))
        return {*rom};
    std::vector<RomCode> found = line.scan();
    line.stopIfAsked(QStringLiteral("after the scan"));
    if (allowAll && options.all) {
        std::erase_if(found, [](const RomCode& rom) { return rom[0] != onewire::kFamilyDS24B33; });
        if (found.empty())
            throw Stop{kNoDevice, QStringLiteral("no DS24B33 on the bus"), {}};
        return found;
    }
    if (found.size() == 1)
        return found;
    QString list;
    for (const RomCode& rom : found)
        list += QStringLiteral("\n  ") + romText(rom);
    throw Stop{kUsage,
               QStringLiteral("%1 devices on the bus; choose one with --rom:%2").arg(found.size()).arg(list),
               {}};
}

// --- files ----------------------------------------------------------------------------------

QByteArray readFileOrInput(Environment& env, const QString& name, int limit)
{
    if (name == QLatin1String("-"))
        return env.in.read(limit);
    const views::ImageRead read = views::readImageFile(name, limit);
    if (!read.ok())
        throw Stop{kFileError, QStringLiteral("cannot read %1").arg(read.error), {}};
    return read.bytes;
}

// A whole data memory image: exactly 512 bytes, or with --pad at least one and at most 512, the
// rest FFh. Anything else is most likely not the image it is taken for.
std::vector<std::uint8_t> readImage(Environment& env, const QString& name, bool pad)
{
    const QByteArray bytes = readFileOrInput(env, name, kMemorySize + 1);
    const qsizetype size = bytes.size();
    if (size > kMemorySize)
        throw Stop{kFileError,
                   QStringLiteral("%1 is longer than the %2 bytes of the chip's memory: not an image of it")
                       .arg(name)
                       .arg(kMemorySize),
                   {}};
    if (size == 0)
        throw Stop{
            kFileError, QStringLiteral("%1 is empty: not an image of the chip's memory").arg(name), {}};
    if (size < kMemorySize && !pad)
        throw Stop{
            kFileError,
            QStringLiteral("%1 holds %2 bytes, the chip's memory %3; give --pad to fill the rest with FFh")
                .arg(name)
                .arg(size)
                .arg(kMemorySize),
            {}};
    std::vector<std::uint8_t> image(static_cast<std::size_t>(kMemorySize), 0xFF);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// The first `size` bytes of FILE ('-' for standard input), the rest FFh.
std::vector<std::uint8_t> readLeading(Environment& env, const QString& name, int size)
{
    const QByteArray bytes = readFileOrInput(env, name, size);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size), 0xFF);
    std::copy(bytes.begin(), bytes.end(), data.begin());
    return data;
}

std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, const Output& out)
{
    onewire::TransactionObserver observer;
    observer.progress = out.progress(QStringLiteral("Reading %1").arg(romArgument(rom)));
    observer.stopRequested = line.stopRequest();
    return line.checked(onewire::readDataMemory(line.bus(), rom, onewire::kDS24B33, observer), &rom).data;
}

QStringList hexDump(const std::vector<std::uint8_t>& bytes)
{
    views::PageText page(views::erasedText(static_cast<int>(bytes.size())));
    for (std::size_t k = 0; k < bytes.size(); ++k)
        views::PutViewByte(page, static_cast<int>(k), bytes[k]);
    QStringList lines;
    QString line;
    const std::string text = page.text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines << line;
            line.clear();
            ++i;
        } else {
            line += QChar(views::displayChar(static_cast<std::uint8_t>(text[i])));
        }
    }
    lines << line;
    return lines;
}

struct Comparison {
    int count = 0;
    QJsonArray differences; // every one, for JSON
    QStringList lines;      // the first kDifferencesListed, for people
};

Comparison compare(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual)
{
    Comparison result;
    for (std::size_t address = 0; address < expected.size(); ++address) {
        if (expected[address] == actual[address])
            continue;
        ++result.count;
        result.differences << QJsonObject{{QStringLiteral("address"), static_cast<int>(address)},
                                          {QStringLiteral("file"), hexText(expected[address])},
                                          {QStringLiteral("chip"), hexText(actual[address])}};
        if (result.lines.size() < kDifferencesListed) {
            const QString where = QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
            result.lines << QStringLiteral("  %1: file %2, chip %3")
                                .arg(where, hexText(expected[address]), hexText(actual[address]));
        }
    }
    if (result.count > kDifferencesListed)
        result.lines << QStringLiteral("  ... and %1 more").arg(result.count - kDifferencesListed);
    return result;
}

QString differSummary(int count, const QString& file)
{
    return count == 1 ? QStringLiteral("1 byte differs from %1").arg(file)
                      : QStringLiteral("%1 bytes differ from %2").arg(count).arg(file);
}

// --- commands -------------------------------------------------------------------------------

int commandPorts(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {});
    expectPositional(options, 0, {});
    QJsonArray ports;
    for (const link::PortInfo& port : env.systemPorts ? env.systemPorts() : std::vector<link::PortInfo>{}) {
        QJsonObject entry{{QStringLiteral("path"), QString::fromStdString(port.path)}};
        QStringList about;
        const auto add = [&](const char* key, const std::string& value, const QString& shown) {
            if (value.empty())
                return;
            entry[QLatin1String(key)] = QString::fromStdString(value);
            about << shown;
        };
        add("description", port.description, QString::fromStdString(port.description));
        add("manufacturer", port.manufacturer, QString::fromStdString(port.manufacturer));
        if (port.vendorId && port.productId) {
            const QString id = QStringLiteral("%1:%2")
                                   .arg(*port.vendorId, 4, 16, QLatin1Char('0'))
                                   .arg(*port.productId, 4, 16, QLatin1Char('0'));
            entry[QStringLiteral("vidPid")] = id;
            about << id;
        }
        add("serialNumber", port.serialNumber,
            QStringLiteral("serial %1").arg(QString::fromStdString(port.serialNumber)));
        ports << entry;
        const QString path = QString::fromStdString(port.path);
        out.text(about.isEmpty() ? path
                                 : QStringLiteral("%1  %2").arg(path, about.join(QStringLiteral(", "))));
    }
    out.set(QStringLiteral("ports"), ports);
    return kSuccess;
}

int commandScan(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {});
    expectPositional(options, 0, {});
    Line line(env, options, out);
    QJsonArray devices;
    for (const RomCode& rom : line.scan()) {
        devices << romArgument(rom);
        out.text(romText(rom));
    }
    out.set(QStringLiteral("devices"), devices);
    return kSuccess;
}

int commandRead(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 1, QStringLiteral("read needs a FILE"));
    const QString file = options.positional.first();
    if (file == QLatin1String("-") && out.json())
        throw Stop{
            kUsage, QStringLiteral("read - writes the bytes to standard output; leave out --json"), {}};
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    const QByteArray bytes(reinterpret_cast<const char*>(memory.data()),
                           static_cast<qsizetype>(memory.size()));
    // Nothing touches the file before the whole memory is in hand, and then it is replaced at once.
    if (file == QLatin1String("-")) {
        out.bytes(bytes);
        return kSuccess;
    }
    if (const auto error = views::writeImageFile(file, bytes))
        throw Stop{kFileError, QStringLiteral("cannot write %1").arg(*error), {}};
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("file"), file);
    out.set(QStringLiteral("bytes"), kMemorySize);
    out.note(QStringLiteral("Read %1 bytes from %2 into %3").arg(kMemorySize).arg(romArgument(rom), file));
    return kSuccess;
}

// One chip of a write or verify. Fills `result` with what was done; throws to end the whole command
// (the line failed, or the user asked to stop), and returns the chip's own exit code otherwise.
int writeOrVerifyChip(Line& line, const RomCode& rom, const Options& options, const Output& out, bool write,
                      const std::vector<std::uint8_t>& image, QJsonObject& result, QString& summary)
{
    const QString file = options.positional.first();
    if (write) {
        onewire::TransactionObserver observer;
        observer.progress = out.progress(QStringLiteral("Writing %1").arg(romArgument(rom)));
        observer.stopRequested = line.stopRequest();
        const Result written = onewire::writeDataMemory(line.bus(), rom, onewire::kDS24B33, image, observer);
        result[QStringLiteral("pagesWritten")] = written.pagesCommitted;
        if (written.status == Result::Status::Stopped) {
            const int signal = line.stopSignal();
            const int done = written.pagesCommitted;
            const QString message =
                QStringLiteral("stopped by %1: %2 written, %3 not written")
                    .arg(signalName(signal), done > 0 ? pageRange(0, done - 1) : QStringLiteral("no page"),
                         pageRange(done, kPages - 1));
            summary += message;
            throw Stop{kStoppedBySignal + signal, QStringLiteral("%1: %2").arg(romArgument(rom), message),
                       failureJson(written)};
        }
        line.checked(written, &rom);
        result[QStringLiteral("written")] = true;
        summary += QStringLiteral("written");
    }
    if (!write || options.verify) {
        const Comparison comparison = compare(image, readMemory(line, rom, out));
        result[QStringLiteral("match")] = comparison.count == 0;
        result[QStringLiteral("differing")] = comparison.count;
        result[QStringLiteral("differences")] = comparison.differences;
        summary += (write ? QStringLiteral(", ") : QString()) +
                   (comparison.count == 0
                        ? QStringLiteral("verified, equal to %1").arg(file)
                        : differSummary(comparison.count, file) + u'\n' + comparison.lines.join(u'\n'));
        if (comparison.count > 0)
            return kMismatchOrRefusal;
    }
    return kSuccess;
}

// write and verify share the loop over the chips and the report.
int commandWriteOrVerify(Environment& env, const Options& options, Output& out, bool write)
{
    allowOnly(options,
              write ? QStringList{QStringLiteral("--rom"), QStringLiteral("--all"),
                                  QStringLiteral("--verify"), QStringLiteral("--pad")}
                    : QStringList{QStringLiteral("--rom"), QStringLiteral("--all"), QStringLiteral("--pad")});
    expectPositional(options, 1, QStringLiteral("%1 needs a FILE").arg(options.command));
    romOption(options);
    const std::vector<std::uint8_t> image = readImage(env, options.positional.first(), options.pad);
    Line line(env, options, out);
    int exitCode = kSuccess;
    bool first = true;
    for (const RomCode& rom : targets(line, options, true)) {
        if (!first)
            line.stopIfAsked(QStringLiteral("before %1").arg(romArgument(rom)));
        first = false;
        QJsonObject result{{QStringLiteral("rom"), romArgument(rom)}};
        QString summary = romArgument(rom) + QStringLiteral(": ");
        try {
            exitCode =
                std::max(exitCode, writeOrVerifyChip(line, rom, options, out, write, image, result, summary));
        } catch (const Stop& stop) {
            result[QStringLiteral("error")] = stop.message;
            for (auto field = stop.fields.begin(); field != stop.fields.end(); ++field)
                result[field.key()] = field.value();
            out.addResult(result);
            // The line is gone, or the user asked to stop: nothing more can be done.
            if (stop.code == kLinkFailure || stop.code > kStoppedBySignal)
                throw;
            exitCode = std::max(exitCode, stop.code);
            out.text(summary + QStringLiteral("failed: ") + stop.message);
            continue;
        }
        out.addResult(result);
        out.text(summary);
    }
    return exitCode;
}

int commandDump(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 0, {});
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    const QStringList lines = hexDump(memory);
    for (const QString& text : lines)
        out.text(text);
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("memory"), hexString(memory));
    out.set(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    return kSuccess;
}

int commandScratchpadRead(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 1, {});
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const Result read = line.checked(onewire::readScratchpad(line.bus(), rom, onewire::kDS24B33, {}), &rom);
    const onewire::ScratchpadRegisters registers = read.registers.value_or(onewire::ScratchpadRegisters{});
    const std::uint8_t test = read.test.value_or(0);
    out.text(QStringLiteral("TA1 %1  TA2 %2  E/S %3  Test %4")
                 .arg(hexText(registers.ta1), hexText(registers.ta2), hexText(registers.es), hexText(test)));
    for (const QString& text : hexDump(read.data))
        out.text(text);
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("ta1"), hexText(registers.ta1));
    out.set(QStringLiteral("ta2"), hexText(registers.ta2));
    out.set(QStringLiteral("es"), hexText(registers.es));
    out.set(QStringLiteral("data"), hexString(read.data));
    out.set(QStringLiteral("test"), hexText(test));
    return kSuccess;
}

int commandScratchpadWrite(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2")});
    expectPositional(options, 2, QStringLiteral("scratchpad write needs one FILE"));
    const std::uint8_t ta1 = byteOption(options.ta1, "ta1");
    const std::uint8_t ta2 = byteOption(options.ta2, "ta2");
    const std::vector<std::uint8_t> data = readLeading(env, options.positional[1], kScratchpadSize);
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const Result written = line.checked(onewire::writeScratchpad(line.bus(), rom, ta1, ta2, data, {}), &rom);
    const std::uint8_t test = written.test.value_or(0);
    out.text(QStringLiteral("Scratchpad written for address %1%2; Test %3")
                 .arg(hexText(ta2), hexText(ta1), hexText(test)));
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("written"), true);
    out.set(QStringLiteral("test"), hexText(test));
    return kSuccess;
}

int commandScratchpad(Environment& env, const Options& options, Output& out)
{
    const QString action = options.positional.value(0);
    if (action == QLatin1String("read"))
        return commandScratchpadRead(env, options, out);
    if (action == QLatin1String("write"))
        return commandScratchpadWrite(env, options, out);
    throw Stop{kUsage, QStringLiteral("scratchpad needs 'read' or 'write'"), {}};
}

int commandCopy(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2"),
                        QStringLiteral("--es")});
    expectPositional(options, 0, {});
    const onewire::ScratchpadRegisters authorization{
        byteOption(options.ta1, "ta1"), byteOption(options.ta2, "ta2"), byteOption(options.es, "es")};
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const Result copy = onewire::copyScratchpad(line.bus(), rom, authorization, {});
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("copied"), copy.ok());
    if (copy.test)
        out.set(QStringLiteral("status"), hexText(*copy.test));
    line.checked(copy, &rom);
    out.text(QStringLiteral("Copied; the chip answered %1").arg(hexText(copy.test.value_or(0))));
    return kSuccess;
}

} // namespace

int run(const QStringList& arguments, Environment& environment)
{
    Output out(environment, arguments.contains(QStringLiteral("--json")));
    try {
        const Options options = parse(arguments, environment.defaultPort);
        out = Output(environment, options.json);
        if (options.version) {
            environment.out.write(
                QStringLiteral("orvalin-cli %1\n").arg(QStringLiteral(ORVALIN_VERSION)).toUtf8());
            return kSuccess;
        }
        if (options.help || options.command.isEmpty()) {
            const QString help = kCommandHelp.value(options.command, QString::fromLatin1(kUsageText));
            const bool asked = options.help;
            (asked ? environment.out : environment.err).write(help.toUtf8());
            return asked ? kSuccess : kUsage;
        }
        using Command = int (*)(Environment&, const Options&, Output&);
        static const QMap<QString, Command> commands{
            {QStringLiteral("ports"), commandPorts},
            {QStringLiteral("scan"), commandScan},
            {QStringLiteral("read"), commandRead},
            {QStringLiteral("write"),
             [](Environment& e, const Options& o, Output& output) {
                 return commandWriteOrVerify(e, o, output, true);
             }},
            {QStringLiteral("verify"),
             [](Environment& e, const Options& o, Output& output) {
                 return commandWriteOrVerify(e, o, output, false);
             }},
            {QStringLiteral("dump"), commandDump},
            {QStringLiteral("scratchpad"), commandScratchpad},
            {QStringLiteral("copy"), commandCopy},
        };
        const auto command = commands.find(options.command);
        if (command == commands.end())
            throw Stop{kUsage, QStringLiteral("unknown command '%1'").arg(options.command), {}};
        const int code = (*command)(environment, options, out);
        out.finish(nullptr);
        return code;
    } catch (const Stop& stop) {
        out.finish(&stop);
        return stop.code;
    }
}

} // namespace orvalin::cli
