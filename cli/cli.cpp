#include "cli/cli.h"

#include "common/hex.h"
#include "link/bridge_session.h"
#include "link/realtime.h"
#include "link/serial_port.h"
#include "onewire/transactions.h"
#include "views/cp1251.h"
#include "views/hex_page.h"
#include "views/image_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace orvalin::cli {

namespace {

using onewire::Outcome;
using onewire::RomCode;

constexpr int kMemorySize = onewire::kDS24B33.dataMemorySize;
constexpr int kScratchpadSize = onewire::kDS24B33.scratchpadSize;

// Ends the command with an exit code and a message for the user.
struct Stop {
    int code;
    QString message;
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
    {QStringLiteral("ports"), QStringLiteral("Usage: orvalin-cli ports\n\nLists the serial ports the system knows, one a line.\n")},
    {QStringLiteral("scan"), QStringLiteral("Usage: orvalin-cli --port PORT scan\n\nSearches the 1-Wire bus and prints each ROM code found, in the order found,\nas eight pairs of hex digits each followed by a blank.\n")},
    {QStringLiteral("read"), QStringLiteral("Usage: orvalin-cli --port PORT read [--rom ROM] FILE\n\nReads the 512 bytes of data memory into FILE ('-' for standard output). The file is\nwritten only once the whole memory has been read.\n")},
    {QStringLiteral("write"), QStringLiteral("Usage: orvalin-cli --port PORT write [--rom ROM | --all] [--verify] FILE\n\nWrites FILE's first 512 bytes ('-' for standard input; a shorter file leaves the rest\nFFh) page by page through the scratchpad. Each page is read back before it is copied;\na page the chip did not take stops the write. --verify reads the memory back and\ncompares it afterwards. --all writes every DS24B33 on the bus in turn.\n")},
    {QStringLiteral("verify"), QStringLiteral("Usage: orvalin-cli --port PORT verify [--rom ROM | --all] FILE\n\nReads the memory and compares it with FILE (as write would have written it); lists\neach differing address with both values. Exit code 1 when anything differs.\n")},
    {QStringLiteral("dump"), QStringLiteral("Usage: orvalin-cli --port PORT dump [--rom ROM]\n\nReads the memory and prints it as a hex dump, eight bytes a line with their characters.\n")},
    {QStringLiteral("scratchpad"), QStringLiteral("Usage: orvalin-cli --port PORT scratchpad read [--rom ROM]\n       orvalin-cli --port PORT scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE\n\nReads the scratchpad with its TA1, TA2 and E/S bytes, or writes FILE's first 32 bytes\n(a shorter file leaves the rest FFh) to it for target address TA2:TA1.\n")},
    {QStringLiteral("copy"), QStringLiteral("Usage: orvalin-cli --port PORT copy --ta1 XX --ta2 XX --es XX [--rom ROM]\n\nCopies the scratchpad to memory. The three bytes must be the ones a scratchpad read\nreports; the chip refuses the copy otherwise (exit code 1).\n")},
};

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
    QStringList given; // option names seen, for the per-command checks
};

Options parse(const QStringList& arguments)
{
    Options options;
    options.port = qEnvironmentVariable("ORVALIN_PORT");
    const QMap<QString, QString*> withValue{{QStringLiteral("--port"), &options.port}, {QStringLiteral("--rom"), &options.rom},
                                            {QStringLiteral("--ta1"), &options.ta1}, {QStringLiteral("--ta2"), &options.ta2},
                                            {QStringLiteral("--es"), &options.es}};
    const QMap<QString, bool*> flags{{QStringLiteral("--json"), &options.json}, {QStringLiteral("--verify"), &options.verify},
                                     {QStringLiteral("--all"), &options.all}, {QStringLiteral("--help"), &options.help},
                                     {QStringLiteral("-h"), &options.help}};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        QString inlineValue;
        bool hasInline = false;
        if (argument.startsWith(QLatin1String("--")) && argument.contains(u'=')) {
            inlineValue = argument.section(u'=', 1);
            argument = argument.section(u'=', 0, 0);
            hasInline = true;
        }
        if (withValue.contains(argument)) {
            if (!hasInline && i + 1 >= arguments.size())
                throw Stop{kUsage, QStringLiteral("%1 needs a value").arg(argument)};
            *withValue[argument] = hasInline ? inlineValue : arguments[++i];
            options.given << argument;
        } else if (flags.contains(argument) && !hasInline) {
            *flags[argument] = true;
            options.given << argument;
        } else if (argument.startsWith(u'-') && argument != QLatin1String("-")) {
            throw Stop{kUsage, QStringLiteral("unknown option %1").arg(argument)};
        } else if (options.command.isEmpty()) {
            options.command = argument;
        } else {
            options.positional << argument;
        }
    }
    return options;
}

// --- output --------------------------------------------------------------------------------

class Output {
public:
    explicit Output(bool json) : json_(json), terminal_(isatty(STDERR_FILENO) != 0) {}

    bool json() const { return json_; }
    void text(const QString& line) const
    {
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
    }
    void result(const QJsonObject& object) const
    {
        std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
    }
    void note(const QString& line) const { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

    // Progress on standard error, when a person is watching it.
    std::function<void(int)> progress(const QString& label) const
    {
        if (!terminal_)
            return {};
        return [label](int percent) {
            std::fprintf(stderr, "\r%s %3d%%", label.toUtf8().constData(), percent);
            if (percent >= 100)
                std::fputc('\n', stderr);
            std::fflush(stderr);
        };
    }

private:
    bool json_;
    bool terminal_;
};

QString romText(const RomCode& rom) { return QString::fromStdString(onewire::RomText(rom)); }
QString hexText(std::uint8_t value) { return QString::fromStdString(hexByte(value)); }
QString hexString(const std::vector<std::uint8_t>& bytes)
{
    QString text;
    for (std::uint8_t byte : bytes)
        text += hexText(byte);
    return text;
}

std::uint8_t byteOption(const QString& value, const char* name)
{
    const auto parsed = parseHexByte(value.toStdString());
    if (value.isEmpty())
        throw Stop{kUsage, QStringLiteral("--%1 XX is required").arg(QLatin1String(name))};
    if (!parsed || value.size() != 2)
        throw Stop{kUsage, QStringLiteral("--%1 needs two hex digits, not '%2'").arg(QLatin1String(name), value)};
    return *parsed;
}

// --- the line to the bridge -----------------------------------------------------------------

class Line {
public:
    explicit Line(const QString& port)
    {
        if (port.isEmpty())
            throw Stop{kUsage, QStringLiteral("no port: give --port PORT (or set ORVALIN_PORT)")};
        link::preferTimelyWakeups();
        link::SerialPortOpener opener;
        if (const auto failure = link::openPort(state_, opener, port.toStdString())) {
            const char* what = failure->step == link::OpenFailure::Step::Open           ? "cannot open the port"
                               : failure->step == link::OpenFailure::Step::ReadSettings ? "cannot read the port's line settings"
                                                                                        : "cannot set the port's line settings";
            throw Stop{kLinkFailure, QStringLiteral("link failure (open): %1: %2").arg(QLatin1String(what), QString::fromStdString(failure->reason))};
        }
        if (!link::configureBridge(state_, pacer_))
            throw Stop{kLinkFailure, QStringLiteral("link failure (configuration): the configuration packet could not be sent to %1").arg(port)};
    }

    link::BridgeSession& bus() { return bus_; }

    // Turns a transaction's failure into the command's end.
    void check(const Outcome& outcome) const
    {
        switch (outcome.kind) {
        case Outcome::Kind::Success:
            return;
        case Outcome::Kind::SendFailed:
            throw Stop{kLinkFailure, QStringLiteral("link failure (send): a packet could not be sent to the bridge")};
        case Outcome::Kind::ReceiveFailed:
            throw Stop{kLinkFailure, QStringLiteral("link failure (receive): the bridge did not answer within 1 s")};
        case Outcome::Kind::TwoOnes:
            throw Stop{kMismatchOrRefusal, QStringLiteral("no device answered on the 1-Wire bus")};
        case Outcome::Kind::CrcError:
            throw Stop{kMismatchOrRefusal, QStringLiteral("a ROM code failed its CRC check (a bad contact or a damaged chip)")};
        case Outcome::Kind::DeviceRefused:
            throw Stop{kMismatchOrRefusal, QString::fromStdString(outcome.detail)};
        }
    }

    std::vector<RomCode> scan()
    {
        std::vector<RomCode> found;
        onewire::TransactionObserver observer;
        observer.deviceFound = [&found](int, const RomCode& rom) { found.push_back(rom); };
        check(onewire::scanNetwork(bus_, observer));
        return found;
    }

private:
    link::LinkState state_;
    link::Pacer pacer_{link::systemClock()};
    link::BridgeSession bus_{state_, pacer_};
};

// The chip given with --rom, checked before anything goes on the line.
std::optional<RomCode> romOption(const Options& options)
{
    if (options.rom.isEmpty())
        return std::nullopt;
    if (options.all)
        throw Stop{kUsage, QStringLiteral("--rom and --all exclude each other")};
    const auto rom = onewire::parseRom(options.rom.toStdString());
    if (!rom)
        throw Stop{kUsage, QStringLiteral("--rom needs 16 hex digits, not '%1'").arg(options.rom)};
    return rom;
}

// The chips a command works on: --rom, every DS24B33 (--all), or the only chip on the bus.
std::vector<RomCode> targets(Line& line, const Options& options, bool allowAll)
{
    if (const auto rom = romOption(options))
        return {*rom};
    std::vector<RomCode> found = line.scan();
    if (allowAll && options.all) {
        std::erase_if(found, [](const RomCode& rom) { return rom[0] != onewire::kFamilyDS24B33; });
        if (found.empty())
            throw Stop{kMismatchOrRefusal, QStringLiteral("no DS24B33 on the bus")};
        return found;
    }
    if (found.size() == 1)
        return found;
    QString list;
    for (const RomCode& rom : found)
        list += QStringLiteral("\n  ") + romText(rom);
    throw Stop{kUsage, QStringLiteral("%1 devices on the bus; choose one with --rom:%2").arg(found.size()).arg(list)};
}

// --- files ---------------------------------------------------------------------------------

// The first `size` bytes of FILE ('-' for standard input), the rest FFh.
std::vector<std::uint8_t> readInput(const QString& name, int size)
{
    QByteArray bytes;
    if (name == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw Stop{kFileError, QStringLiteral("cannot read standard input")};
        bytes = in.read(size);
    } else {
        const views::ImageRead read = views::readImageFile(name, size);
        if (!read.ok())
            throw Stop{kFileError, QStringLiteral("cannot read %1").arg(read.error)};
        bytes = read.bytes;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size), 0xFF);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

QString singleFile(const Options& options)
{
    if (options.positional.size() != 1)
        throw Stop{kUsage, options.positional.isEmpty() ? QStringLiteral("%1 needs a FILE").arg(options.command)
                                                        : QStringLiteral("unexpected argument '%1'").arg(options.positional.last())};
    return options.positional.first();
}

void allowOnly(const Options& options, const QStringList& allowed)
{
    static const QStringList everywhere{QStringLiteral("--port"), QStringLiteral("--json"), QStringLiteral("--help"), QStringLiteral("-h")};
    for (const QString& option : options.given) {
        if (!allowed.contains(option) && !everywhere.contains(option))
            throw Stop{kUsage, QStringLiteral("%1 does not apply to %2").arg(option, options.command)};
    }
}

std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, const Output& out)
{
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(kMemorySize), 0xFF);
    onewire::TransactionObserver observer;
    observer.progress = out.progress(QStringLiteral("Reading %1").arg(romText(rom).trimmed()));
    observer.dataByte = [&memory](int offset, std::uint8_t value) { memory[static_cast<std::size_t>(offset)] = value; };
    line.check(onewire::readDataMemory(line.bus(), rom, onewire::kDS24B33, observer));
    return memory;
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

// --- commands ------------------------------------------------------------------------------

int commandPorts(const Options& options, const Output& out)
{
    allowOnly(options, {});
    QJsonArray ports;
    for (const std::string& port : link::systemPortNames()) {
        ports << QString::fromStdString(port);
        if (!out.json())
            out.text(QString::fromStdString(port));
    }
    if (out.json())
        out.result({{QStringLiteral("ports"), ports}});
    return kSuccess;
}

int commandScan(const Options& options, const Output& out)
{
    allowOnly(options, {});
    Line line(options.port);
    QJsonArray devices;
    for (const RomCode& rom : line.scan()) {
        devices << romText(rom).trimmed();
        if (!out.json())
            out.text(romText(rom));
    }
    if (out.json())
        out.result({{QStringLiteral("devices"), devices}});
    return kSuccess;
}

int commandRead(const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    const QString file = singleFile(options);
    if (file == QLatin1String("-") && out.json())
        throw Stop{kUsage, QStringLiteral("read - writes the bytes to standard output; leave out --json")};
    romOption(options);
    Line line(options.port);
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    const QByteArray bytes(reinterpret_cast<const char*>(memory.data()), static_cast<qsizetype>(memory.size()));
    // Nothing touches the file before the whole memory is in hand, and then it is replaced at once.
    if (file == QLatin1String("-")) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? kSuccess : kFileError;
    }
    if (const auto error = views::writeImageFile(file, bytes))
        throw Stop{kFileError, QStringLiteral("cannot write %1").arg(*error)};
    if (out.json())
        out.result({{QStringLiteral("rom"), romText(rom).trimmed()}, {QStringLiteral("file"), file}, {QStringLiteral("bytes"), kMemorySize}});
    else
        out.note(QStringLiteral("Read %1 bytes from %2 into %3").arg(kMemorySize).arg(romText(rom).trimmed(), file));
    return kSuccess;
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
        result.lines << QStringLiteral("  %1: file %2, chip %3").arg(where, hexText(expected[address]), hexText(actual[address]));
    }
    return result;
}

// write and verify share the loop over the chips and the report.
int commandWriteOrVerify(const Options& options, const Output& out, bool write)
{
    allowOnly(options, write ? QStringList{QStringLiteral("--rom"), QStringLiteral("--all"), QStringLiteral("--verify")}
                             : QStringList{QStringLiteral("--rom"), QStringLiteral("--all")});
    const QString file = singleFile(options);
    romOption(options);
    const std::vector<std::uint8_t> image = readInput(file, kMemorySize);
    Line line(options.port);
    int exitCode = kSuccess;
    QJsonArray results;
    for (const RomCode& rom : targets(line, options, true)) {
        QJsonObject result{{QStringLiteral("rom"), romText(rom).trimmed()}};
        QString summary = romText(rom).trimmed() + QStringLiteral(": ");
        try {
            if (write) {
                onewire::TransactionObserver observer;
                observer.progress = out.progress(QStringLiteral("Writing %1").arg(romText(rom).trimmed()));
                line.check(onewire::writeDataMemory(line.bus(), rom, onewire::kDS24B33, image, observer));
                result[QStringLiteral("written")] = true;
                summary += QStringLiteral("written");
            }
            if (!write || options.verify) {
                const Comparison comparison = compare(image, readMemory(line, rom, out));
                result[QStringLiteral("match")] = comparison.differences.isEmpty();
                result[QStringLiteral("differences")] = comparison.differences;
                summary += (write ? QStringLiteral(", ") : QString()) +
                           (comparison.differences.isEmpty() ? QStringLiteral("verified, equal to %1").arg(file)
                                                             : QStringLiteral("%1 bytes differ from %2").arg(comparison.differences.size()).arg(file));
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

int commandDump(const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    if (!options.positional.isEmpty())
        throw Stop{kUsage, QStringLiteral("unexpected argument '%1'").arg(options.positional.first())};
    romOption(options);
    Line line(options.port);
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    if (out.json()) {
        out.result({{QStringLiteral("rom"), romText(rom).trimmed()}, {QStringLiteral("memory"), hexString(memory)},
                    {QStringLiteral("lines"), QJsonArray::fromStringList(hexDump(memory))}});
    } else {
        for (const QString& text : hexDump(memory))
            out.text(text);
    }
    return kSuccess;
}

int commandScratchpad(const Options& options, const Output& out)
{
    const QString action = options.positional.value(0);
    if (action == QLatin1String("read")) {
        allowOnly(options, {QStringLiteral("--rom")});
        if (options.positional.size() != 1)
            throw Stop{kUsage, QStringLiteral("unexpected argument '%1'").arg(options.positional.last())};
        romOption(options);
        Line line(options.port);
        const RomCode rom = targets(line, options, false).front();
        std::vector<std::uint8_t> data(static_cast<std::size_t>(kScratchpadSize), 0xFF);
        std::uint8_t registers[3]{};
        std::uint8_t test = 0;
        onewire::TransactionObserver observer;
        observer.registerByte = [&registers](onewire::ScratchpadRegister reg, std::uint8_t value) { registers[static_cast<int>(reg)] = value; };
        observer.dataByte = [&data](int offset, std::uint8_t value) { data[static_cast<std::size_t>(offset)] = value; };
        observer.testByte = [&test](std::uint8_t value) { test = value; };
        line.check(onewire::readScratchpad(line.bus(), rom, onewire::kDS24B33, observer));
        if (out.json()) {
            out.result({{QStringLiteral("rom"), romText(rom).trimmed()}, {QStringLiteral("ta1"), hexText(registers[0])},
                        {QStringLiteral("ta2"), hexText(registers[1])}, {QStringLiteral("es"), hexText(registers[2])},
                        {QStringLiteral("data"), hexString(data)}, {QStringLiteral("test"), hexText(test)}});
        } else {
            out.text(QStringLiteral("TA1 %1  TA2 %2  E/S %3  Test %4").arg(hexText(registers[0]), hexText(registers[1]), hexText(registers[2]), hexText(test)));
            for (const QString& text : hexDump(data))
                out.text(text);
        }
        return kSuccess;
    }
    if (action == QLatin1String("write")) {
        allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2")});
        if (options.positional.size() != 2)
            throw Stop{kUsage, QStringLiteral("scratchpad write needs one FILE")};
        const std::uint8_t ta1 = byteOption(options.ta1, "ta1");
        const std::uint8_t ta2 = byteOption(options.ta2, "ta2");
        const std::vector<std::uint8_t> data = readInput(options.positional[1], kScratchpadSize);
        romOption(options);
        Line line(options.port);
        const RomCode rom = targets(line, options, false).front();
        std::uint8_t test = 0;
        onewire::TransactionObserver observer;
        observer.testByte = [&test](std::uint8_t value) { test = value; };
        line.check(onewire::writeScratchpad(line.bus(), rom, ta1, ta2, data, observer));
        if (out.json())
            out.result({{QStringLiteral("rom"), romText(rom).trimmed()}, {QStringLiteral("written"), true}, {QStringLiteral("test"), hexText(test)}});
        else
            out.text(QStringLiteral("Scratchpad written for address %1%2; Test %3").arg(hexText(ta2), hexText(ta1), hexText(test)));
        return kSuccess;
    }
    throw Stop{kUsage, QStringLiteral("scratchpad needs 'read' or 'write'")};
}

int commandCopy(const Options& options, const Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2"), QStringLiteral("--es")});
    if (!options.positional.isEmpty())
        throw Stop{kUsage, QStringLiteral("unexpected argument '%1'").arg(options.positional.first())};
    const std::uint8_t ta1 = byteOption(options.ta1, "ta1");
    const std::uint8_t ta2 = byteOption(options.ta2, "ta2");
    const std::uint8_t es = byteOption(options.es, "es");
    romOption(options);
    Line line(options.port);
    const RomCode rom = targets(line, options, false).front();
    std::uint8_t status = 0;
    onewire::TransactionObserver observer;
    observer.testByte = [&status](std::uint8_t value) { status = value; };
    const Outcome outcome = onewire::copyScratchpad(line.bus(), rom, ta1, ta2, es, observer);
    if (outcome.kind != Outcome::Kind::DeviceRefused)
        line.check(outcome);
    const bool copied = outcome.ok();
    if (out.json())
        out.result({{QStringLiteral("rom"), romText(rom).trimmed()}, {QStringLiteral("copied"), copied}, {QStringLiteral("status"), hexText(status)}});
    else if (copied)
        out.text(QStringLiteral("Copied; the chip answered %1").arg(hexText(status)));
    if (!copied)
        throw Stop{kMismatchOrRefusal, QStringLiteral("the chip refused the copy: it answered %1 instead of AA").arg(hexText(status))};
    return kSuccess;
}

} // namespace

int run(const QStringList& arguments)
{
    bool json = arguments.contains(QStringLiteral("--json"));
    try {
        const Options options = parse(arguments);
        json = options.json;
        const Output out(options.json);
        if (options.help || options.command.isEmpty()) {
            const QString help = kCommandHelp.value(options.command, QString::fromLatin1(kUsageText));
            std::fputs(help.toUtf8().constData(), options.command.isEmpty() && !options.help ? stderr : stdout);
            return options.command.isEmpty() && !options.help ? kUsage : kSuccess;
        }
        static const QMap<QString, std::function<int(const Options&, const Output&)>> commands{
            {QStringLiteral("ports"), commandPorts},
            {QStringLiteral("scan"), commandScan},
            {QStringLiteral("read"), commandRead},
            {QStringLiteral("write"), [](const Options& o, const Output& output) { return commandWriteOrVerify(o, output, true); }},
            {QStringLiteral("verify"), [](const Options& o, const Output& output) { return commandWriteOrVerify(o, output, false); }},
            {QStringLiteral("dump"), commandDump},
            {QStringLiteral("scratchpad"), commandScratchpad},
            {QStringLiteral("copy"), commandCopy},
        };
        const auto command = commands.find(options.command);
        if (command == commands.end())
            throw Stop{kUsage, QStringLiteral("unknown command '%1'").arg(options.command)};
        return (*command)(options, out);
    } catch (const Stop& stop) {
        std::fprintf(stderr, "orvalin-cli: %s\n", stop.message.toUtf8().constData());
        if (stop.code == kUsage)
            std::fputs("Try 'orvalin-cli --help'.\n", stderr);
        if (json) {
            const QJsonObject error{{QStringLiteral("error"), stop.message}, {QStringLiteral("exit"), stop.code}};
            std::fputs(QJsonDocument(error).toJson(QJsonDocument::Compact).constData(), stdout);
            std::fputc('\n', stdout);
        }
        return stop.code;
    }
}

} // namespace orvalin::cli
