#include "cli/cli.h"

#include "cli/result_text.h"
#include "common/hex.h"
#include "link/connection.h"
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

#include <memory>
#include <optional>

namespace orvalin::cli
{

namespace
{

using onewire::Result;
using onewire::RomCode;

constexpr int kMemorySize = onewire::kDS24B33.dataMemorySize;
constexpr int kScratchpadSize = onewire::kDS24B33.scratchpadSize;

// Ends the command with an exit code and a message for the user; `fields` go into the JSON error.
struct Stop {
    int code;
    QString message;
    QJsonObject fields;
};

const char* const kUsageText = R"(Usage: orvalin-cli [--port PORT] [--json] COMMAND [OPTIONS] [FILE]

Programs DS24B33 1-Wire EEPROMs through a Merrowgate bridge on a serial port.

Commands:
  ports                                list the serial ports the system knows
  scan                                 list the ROM codes on the 1-Wire bus
  read [--rom ROM] FILE                read the whole data memory into FILE ('-': standard output)
  write [--rom ROM|--all] [--verify] FILE
                                       write FILE's first 512 bytes (a shorter file leaves the rest FFh)
  verify [--rom ROM|--all] FILE        read the memory and compare it with FILE
  dump [--rom ROM]                     print the memory as a hex dump
  scratchpad read [--rom ROM]          print TA1, TA2, E/S and the scratchpad
  scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE
                                       write FILE's first 32 bytes to the scratchpad
  copy --ta1 XX --ta2 XX --es XX [--rom ROM]
                                       copy the scratchpad to memory with these authorization bytes

Options:
  --port PORT   the bridge's serial port: a name such as ttyUSB0 or a path (default: $ORVALIN_PORT)
  --rom ROM     the chip to address: 16 hex digits, blanks allowed. Without it a command scans the
                bus and uses the only chip there; with none or several it stops and lists them.
  --all         write or verify every DS24B33 on the bus, one after another
  --verify      after writing, read the memory back and compare
  --json        print results as JSON
  --help        show this text, or a command's own help after the command

Exit codes: 0 success, 1 verify mismatch or chip refusal, 2 usage error, 3 link failure (open,
configuration, send, receive), 4 file error.
)";

const QMap<QString, QString> kCommandHelp{
    {QStringLiteral("ports"),
     QStringLiteral("Usage: orvalin-cli ports\n\nLists the serial ports the system knows, one a line.\n")},
    {QStringLiteral("scan"),
     QStringLiteral("Usage: orvalin-cli --port PORT scan\n\nSearches the 1-Wire bus and prints each ROM code "
                    "found, in the order found,\nas eight pairs of hex digits each followed by a blank.\n")},
    {QStringLiteral("read"),
     QStringLiteral(
         "Usage: orvalin-cli --port PORT read [--rom ROM] FILE\n\nReads the 512 bytes of data memory into "
         "FILE ('-' for standard output). The file is\nwritten only once the whole memory has been read.\n")},
    {QStringLiteral("write"),
     QStringLiteral("Usage: orvalin-cli --port PORT write [--rom ROM | --all] [--verify] FILE\n\nWrites "
                    "FILE's first 512 bytes ('-' for standard input; a shorter file leaves the rest\nFFh) "
                    "page by page through the scratchpad. Each page is read back before it is copied;\na "
                    "page the chip did not take stops the write. --verify reads the memory back "
                    "and\ncompares it afterwards. --all writes every DS24B33 on the bus in turn.\n")},
    {QStringLiteral("verify"),
     QStringLiteral("Usage: orvalin-cli --port PORT verify [--rom ROM | --all] FILE\n\nReads the memory and "
                    "compares it with FILE (as write would have written it); lists\neach differing address "
                    "with both values. Exit code 1 when anything differs.\n")},
    {QStringLiteral("dump"),
     QStringLiteral("Usage: orvalin-cli --port PORT dump [--rom ROM]\n\nReads the memory and prints it as a "
                    "hex dump, eight bytes a line with their characters.\n")},
    {QStringLiteral("scratchpad"),
     QStringLiteral("Usage: orvalin-cli --port PORT scratchpad read [--rom ROM]\n       orvalin-cli --port "
                    "PORT scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE\n\nReads the scratchpad with "
                    "its TA1, TA2 and E/S bytes, or writes FILE's first 32 bytes\n(a shorter file leaves the "
                    "rest FFh) to it for target address TA2:TA1.\n")},
    {QStringLiteral("copy"),
     QStringLiteral("Usage: orvalin-cli --port PORT copy --ta1 XX --ta2 XX --es XX [--rom ROM]\n\nCopies the "
                    "scratchpad to memory. The three bytes must be the ones a scratchpad read\nreports; the "
                    "chip refuses the copy otherwise (exit code 1).\n")},
};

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
    bool help = false;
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
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({port, rom, ta1, ta2, es, json, verify, all, help});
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
    options.help = parser.isSet(help);
    for (const QString& name : parser.optionNames())
        options.given << (name == QLatin1String("h") ? QStringLiteral("--help")
                                                     : QStringLiteral("--") + name);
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
                                        QStringLiteral("--help")};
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

// The chip given with --rom, checked before anything goes on the line.
std::optional<RomCode> romOption(const Options& options)
{
    if (options.rom.isEmpty())
        return std::nullopt;
    if (options.all)
        throw Stop{kUsage, QStringLiteral("--rom and --all exclude each other"), {}};
    const auto rom = onewire::parseRom(options.rom.toStdString());
    if (!rom)
        throw Stop{kUsage, QStringLiteral("--rom needs 16 hex digits, not '%1'").arg(options.rom), {}};
    return rom;
}

// --- output ---------------------------------------------------------------------------------

class Output
{
public:
    Output(Environment& environment, bool json) : env_(environment), json_(json) {}

    bool json() const { return json_; }
    void text(const QString& line) const { env_.out.write((line + u'\n').toUtf8()); }
    void bytes(const QByteArray& data) const { env_.out.write(data); }
    void result(const QJsonObject& object) const
    {
        env_.out.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    }
    void note(const QString& line) const { env_.err.write((line + u'\n').toUtf8()); }

    // Progress on standard error, when a person is watching it.
    std::function<void(int)> progress(const QString& label) const
    {
        if (!env_.progressToTerminal)
            return {};
        return [this, label](int percent) {
            env_.err.write(QStringLiteral("\r%1 %2%").arg(label).arg(percent, 3).toUtf8());
            if (percent >= 100)
                env_.err.write("\n");
        };
    }

private:
    Environment& env_;
    bool json_;
};

QString romText(const RomCode& rom)
{
    return QString::fromStdString(onewire::RomText(rom));
}
QString romArgument(const RomCode& rom)
{
    return romText(rom).trimmed();
}
QString hexText(std::uint8_t value)
{
    return QString::fromStdString(hexByte(value));
}
QString hexString(const std::vector<std::uint8_t>& bytes)
{
    QString text;
    for (std::uint8_t byte : bytes)
        text += hexText(byte);
    return text;
}

// --- the line to the bridge -----------------------------------------------------------------

class Line
{
public:
    Line(Environment& environment, const QString& port) : connection_(environment.clock)
    {
        if (port.isEmpty())
            throw Stop{kUsage, QStringLiteral("no port: give --port PORT (or set ORVALIN_PORT)"), {}};
        if (const auto failure = connection_.connect(environment.opener, port.toStdString()))
            throw Stop{kLinkFailure, describe(*failure), {{QStringLiteral("link"), toJson(*failure)}}};
    }

    link::BridgeSession& bus() { return connection_.session(); }

    // A transaction's result, or the command's end when it failed.
    Result checked(Result result) const
    {
        if (result.ok())
            return result;
        const int code = result.dropsConnection() && result.status == Result::Status::LinkFailed
                             ? kLinkFailure
                             : kMismatchOrRefusal;
        throw Stop{code, describeFailure(result), failureJson(result)};
    }

    std::vector<RomCode> scan() { return checked(onewire::scanNetwork(bus(), {})).roms; }

private:
    link::Connection connection_;
};

// The chips a command works on: --rom, every DS24B33 (--all), or the only chip on the bus.
std::vector<RomCode> targets(Line& line, const Options& options, bool allowAll)
{
    if (const auto rom = romOption(options))
        return {*rom};
    std::vector<RomCode> found = line.scan();
    if (allowAll && options.all) {
        std::erase_if(found, [](const RomCode& rom) { return rom[0] != onewire::kFamilyDS24B33; });
        if (found.empty())
            throw Stop{kMismatchOrRefusal, QStringLiteral("no DS24B33 on the bus"), {}};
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

// The first `size` bytes of FILE ('-' for standard input), the rest FFh.
std::vector<std::uint8_t> readInput(Environment& env, const QString& name, int size)
{
    QByteArray bytes;
    if (name == QLatin1String("-")) {
        bytes = env.in.read(size);
    } else {
        const views::ImageRead read = views::readImageFile(name, size);
        if (!read.ok())
            throw Stop{kFileError, QStringLiteral("cannot read %1").arg(read.error), {}};
        bytes = read.bytes;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size), 0xFF);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, const Output& out)
{
    onewire::TransactionObserver observer;
    observer.progress = out.progress(QStringLiteral("Reading %1").arg(romArgument(rom)));
    return line.checked(onewire::readDataMemory(line.bus(), rom, onewire::kDS24B33, observer)).data;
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
    QJsonArray differences;
    QStringList lines;
};

Comparison compare(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual)
{
    Comparison result;
    for (std::size_t address = 0; address < expected.size(); ++address) {
        if (expected[address] == actual[address])
            continue;
        result.differences << QJsonObject{{QStringLiteral("address"), static_cast<int>(address)},
                                          {QStringLiteral("file"), hexText(expected[address])},
                                          {QStringLiteral("chip"), hexText(actual[address])}};
        const QString where = QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
        result.lines << QStringLiteral("  %1: file %2, chip %3")
                            .arg(where, hexText(expected[address]), hexText(actual[address]));
    }
    return result;
}

// --- commands -------------------------------------------------------------------------------

int commandPorts(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {});
    expectPositional(options, 0, {});
    QJsonArray ports;
    for (const std::string& port : env.systemPorts ? env.systemPorts() : std::vector<std::string>{}) {
        ports << QString::fromStdString(port);
        if (!out.json())
            out.text(QString::fromStdString(port));
    }
    if (out.json())
        out.result({{QStringLiteral("ports"), ports}});
    return kSuccess;
}

int commandScan(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {});
    expectPositional(options, 0, {});
    Line line(env, options.port);
    QJsonArray devices;
    for (const RomCode& rom : line.scan()) {
        devices << romArgument(rom);
        if (!out.json())
            out.text(romText(rom));
    }
    if (out.json())
        out.result({{QStringLiteral("devices"), devices}});
    return kSuccess;
}

int commandRead(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 1, QStringLiteral("read needs a FILE"));
    const QString file = options.positional.first();
    if (file == QLatin1String("-") && out.json())
        throw Stop{
            kUsage, QStringLiteral("read - writes the bytes to standard output; leave out --json"), {}};
    romOption(options);
    Line line(env, options.port);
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
    if (out.json())
        out.result({{QStringLiteral("rom"), romArgument(rom)},
                    {QStringLiteral("file"), file},
                    {QStringLiteral("bytes"), kMemorySize}});
    else
        out.note(
            QStringLiteral("Read %1 bytes from %2 into %3").arg(kMemorySize).arg(romArgument(rom), file));
    return kSuccess;
}

// write and verify share the loop over the chips and the report.
int commandWriteOrVerify(Environment& env, const Options& options, const Output& out, bool write)
{
    allowOnly(options, write ? QStringList{QStringLiteral("--rom"), QStringLiteral("--all"),
                                           QStringLiteral("--verify")}
                             : QStringList{QStringLiteral("--rom"), QStringLiteral("--all")});
    expectPositional(options, 1, QStringLiteral("%1 needs a FILE").arg(options.command));
    const QString file = options.positional.first();
    romOption(options);
    const std::vector<std::uint8_t> image = readInput(env, file, kMemorySize);
    Line line(env, options.port);
    int exitCode = kSuccess;
    QJsonArray results;
    for (const RomCode& rom : targets(line, options, true)) {
        QJsonObject result{{QStringLiteral("rom"), romArgument(rom)}};
        QString summary = romArgument(rom) + QStringLiteral(": ");
        try {
            if (write) {
                onewire::TransactionObserver observer;
                observer.progress = out.progress(QStringLiteral("Writing %1").arg(romArgument(rom)));
                line.checked(onewire::writeDataMemory(line.bus(), rom, onewire::kDS24B33, image, observer));
                result[QStringLiteral("written")] = true;
                summary += QStringLiteral("written");
            }
            if (!write || options.verify) {
                const Comparison comparison = compare(image, readMemory(line, rom, out));
                result[QStringLiteral("match")] = comparison.differences.isEmpty();
                result[QStringLiteral("differences")] = comparison.differences;
                summary +=
                    (write ? QStringLiteral(", ") : QString()) +
                    (comparison.differences.isEmpty() ? QStringLiteral("verified, equal to %1").arg(file)
                                                      : QStringLiteral("%1 bytes differ from %2")
                                                            .arg(comparison.differences.size())
                                                            .arg(file));
                if (!comparison.differences.isEmpty()) {
                    exitCode = std::max<int>(exitCode, kMismatchOrRefusal);
                    summary += u'\n' + comparison.lines.join(u'\n');
                }
            }
        } catch (const Stop& stop) {
            if (stop.code == kLinkFailure)
                throw; // the line is gone: nothing more can be done
            exitCode = std::max(exitCode, stop.code);
            result[QStringLiteral("error")] = stop.message;
            for (auto field = stop.fields.begin(); field != stop.fields.end(); ++field)
                result[field.key()] = field.value();
            summary += QStringLiteral("failed: ") + stop.message;
        }
        results << result;
        if (!out.json())
            out.text(summary);
    }
    if (out.json())
        out.result({{QStringLiteral("results"), results}});
    return exitCode;
}

int commandDump(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 0, {});
    romOption(options);
    Line line(env, options.port);
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    if (out.json()) {
        out.result({{QStringLiteral("rom"), romArgument(rom)},
                    {QStringLiteral("memory"), hexString(memory)},
                    {QStringLiteral("lines"), QJsonArray::fromStringList(hexDump(memory))}});
    } else {
        for (const QString& text : hexDump(memory))
            out.text(text);
    }
    return kSuccess;
}

int commandScratchpadRead(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 1, {});
    romOption(options);
    Line line(env, options.port);
    const RomCode rom = targets(line, options, false).front();
    const Result read = line.checked(onewire::readScratchpad(line.bus(), rom, onewire::kDS24B33, {}));
    const onewire::ScratchpadRegisters registers = read.registers.value_or(onewire::ScratchpadRegisters{});
    const std::uint8_t test = read.test.value_or(0);
    if (out.json()) {
        out.result({{QStringLiteral("rom"), romArgument(rom)},
                    {QStringLiteral("ta1"), hexText(registers.ta1)},
                    {QStringLiteral("ta2"), hexText(registers.ta2)},
                    {QStringLiteral("es"), hexText(registers.es)},
                    {QStringLiteral("data"), hexString(read.data)},
                    {QStringLiteral("test"), hexText(test)}});
    } else {
        out.text(
            QStringLiteral("TA1 %1  TA2 %2  E/S %3  Test %4")
                .arg(hexText(registers.ta1), hexText(registers.ta2), hexText(registers.es), hexText(test)));
        for (const QString& text : hexDump(read.data))
            out.text(text);
    }
    return kSuccess;
}

int commandScratchpadWrite(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2")});
    expectPositional(options, 2, QStringLiteral("scratchpad write needs one FILE"));
    const std::uint8_t ta1 = byteOption(options.ta1, "ta1");
    const std::uint8_t ta2 = byteOption(options.ta2, "ta2");
    const std::vector<std::uint8_t> data = readInput(env, options.positional[1], kScratchpadSize);
    romOption(options);
    Line line(env, options.port);
    const RomCode rom = targets(line, options, false).front();
    const Result written = line.checked(onewire::writeScratchpad(line.bus(), rom, ta1, ta2, data, {}));
    const std::uint8_t test = written.test.value_or(0);
    if (out.json())
        out.result({{QStringLiteral("rom"), romArgument(rom)},
                    {QStringLiteral("written"), true},
                    {QStringLiteral("test"), hexText(test)}});
    else
        out.text(QStringLiteral("Scratchpad written for address %1%2; Test %3")
                     .arg(hexText(ta2), hexText(ta1), hexText(test)));
    return kSuccess;
}

int commandScratchpad(Environment& env, const Options& options, const Output& out)
{
    const QString action = options.positional.value(0);
    if (action == QLatin1String("read"))
        return commandScratchpadRead(env, options, out);
    if (action == QLatin1String("write"))
        return commandScratchpadWrite(env, options, out);
    throw Stop{kUsage, QStringLiteral("scratchpad needs 'read' or 'write'"), {}};
}

int commandCopy(Environment& env, const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2"),
                        QStringLiteral("--es")});
    expectPositional(options, 0, {});
    const onewire::ScratchpadRegisters authorization{
        byteOption(options.ta1, "ta1"), byteOption(options.ta2, "ta2"), byteOption(options.es, "es")};
    romOption(options);
    Line line(env, options.port);
    const RomCode rom = targets(line, options, false).front();
    const Result copy = onewire::copyScratchpad(line.bus(), rom, authorization, {});
    if (copy.status != Result::Status::Refused)
        line.checked(copy);
    const std::uint8_t status = copy.test.value_or(0xFF);
    if (out.json())
        out.result({{QStringLiteral("rom"), romArgument(rom)},
                    {QStringLiteral("copied"), copy.ok()},
                    {QStringLiteral("status"), hexText(status)}});
    else if (copy.ok())
        out.text(QStringLiteral("Copied; the chip answered %1").arg(hexText(status)));
    line.checked(copy);
    return kSuccess;
}

} // namespace

int run(const QStringList& arguments, Environment& environment)
{
    bool json = arguments.contains(QStringLiteral("--json"));
    try {
        const Options options = parse(arguments, environment.defaultPort);
        json = options.json;
        const Output out(environment, options.json);
        if (options.help || options.command.isEmpty()) {
            const QString help = kCommandHelp.value(options.command, QString::fromLatin1(kUsageText));
            const bool asked = options.help;
            (asked ? environment.out : environment.err).write(help.toUtf8());
            return asked ? kSuccess : kUsage;
        }
        using Command = int (*)(Environment&, const Options&, const Output&);
        static const QMap<QString, Command> commands{
            {QStringLiteral("ports"), commandPorts},
            {QStringLiteral("scan"), commandScan},
            {QStringLiteral("read"), commandRead},
            {QStringLiteral("write"),
             [](Environment& e, const Options& o, const Output& output) {
                 return commandWriteOrVerify(e, o, output, true);
             }},
            {QStringLiteral("verify"),
             [](Environment& e, const Options& o, const Output& output) {
                 return commandWriteOrVerify(e, o, output, false);
             }},
            {QStringLiteral("dump"), commandDump},
            {QStringLiteral("scratchpad"), commandScratchpad},
            {QStringLiteral("copy"), commandCopy},
        };
        const auto command = commands.find(options.command);
        if (command == commands.end())
            throw Stop{kUsage, QStringLiteral("unknown command '%1'").arg(options.command), {}};
        return (*command)(environment, options, out);
    } catch (const Stop& stop) {
        environment.err.write(QStringLiteral("orvalin-cli: %1\n").arg(stop.message).toUtf8());
        if (stop.code == kUsage)
            environment.err.write("Try 'orvalin-cli --help'.\n");
        if (json) {
            QJsonObject error = stop.fields;
            error[QStringLiteral("error")] = stop.message;
            error[QStringLiteral("exit")] = stop.code;
            environment.out.write(QJsonDocument(error).toJson(QJsonDocument::Compact) + '\n');
        }
        return stop.code;
    }
}

} // namespace orvalin::cli
