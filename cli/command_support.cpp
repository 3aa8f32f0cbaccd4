#include "cli/command_support.h"

#include "common/hex.h"
#include "files/image_file.h"
#include "onewire/chips.h"
#include "onewire/crc.h"
#include "onewire/transactions.h"
#include "views/cp1251.h"
#include "views/hex_page.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QIODevice>

#include <csignal>

namespace orvalin::cli
{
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
    const QCommandLineOption noVerify(QStringLiteral("no-verify"));
    const QCommandLineOption allPages(QStringLiteral("all-pages"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption pad(QStringLiteral("pad"));
    const QCommandLineOption fast(QStringLiteral("fast"));
    const QCommandLineOption noBackup(QStringLiteral("no-backup"));
    const QCommandLineOption each(QStringLiteral("each"));
    const QCommandLineOption format(QStringLiteral("format"), {}, QStringLiteral("FORMAT"));
    const QCommandLineOption serial(QStringLiteral("serial"), {}, QStringLiteral("SPEC"));
    const QCommandLineOption log(QStringLiteral("log"), {}, QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({port, rom, ta1, ta2, es, json, verify, noVerify, allPages, all, pad, fast, noBackup,
                       each, format, serial, log, help, version});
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
    options.noVerify = parser.isSet(noVerify);
    options.allPages = parser.isSet(allPages);
    if (options.verify && options.noVerify)
        throw Stop{kUsage, QStringLiteral("--verify and --no-verify exclude each other"), {}};
    options.all = parser.isSet(all);
    options.pad = parser.isSet(pad);
    options.fast = parser.isSet(fast);
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    options.noBackup = parser.isSet(noBackup);
    options.each = parser.isSet(each);
    options.format = parser.value(format);
    options.serial = parser.value(serial);
    options.log = parser.value(log);
    for (const QString& name : parser.optionNames()) {
        options.given << (name == QLatin1String("h")   ? QStringLiteral("--help")
                          : name == QLatin1String("v") ? QStringLiteral("--version")
                                                       : QStringLiteral("--") + name);
    }
    for (const QCommandLineOption* once : {&port, &rom, &ta1, &ta2, &es, &format, &serial, &log}) {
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

QString addressText(int address)
{
    return QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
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

// The chips a command works on: --rom, every chip Orvalin programs (--all), or the only chip on the
// bus. A chip of a family Orvalin does not program is refused before anything is sent to it.
std::vector<RomCode> targets(Line& line, const Options& options, bool allowAll)
{
    if (const auto rom = romOption(options)) {
        if (!onewire::chipFor(*rom))
            throw Stop{kUsage,
                       QStringLiteral("%1 is a chip of %2, which Orvalin does not program (it programs the "
                                      "DS24B33, family 23h); nothing was sent to it")
                           .arg(romArgument(*rom), QString::fromStdString(onewire::chipNameFor(*rom))),
                       {}};
        return {*rom};
    }
    std::vector<RomCode> found = line.scan();
    line.stopIfAsked(QStringLiteral("after the scan"));
    if (allowAll && options.all) {
        std::erase_if(found, [](const RomCode& rom) { return !onewire::chipFor(rom); });
        if (found.empty())
            throw Stop{kNoDevice, QStringLiteral("no DS24B33 on the bus"), {}};
        return found;
    }
    if (found.size() == 1 && !onewire::chipFor(found.front()))
        throw Stop{
            kNoDevice,
            QStringLiteral("no DS24B33 on the bus: the only device, %1, is a chip of %2, which Orvalin "
                           "does not program")
                .arg(romArgument(found.front()), QString::fromStdString(onewire::chipNameFor(found.front()))),
            {}};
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
    const files::ImageRead read = files::readImageFile(name, limit);
    if (!read.ok())
        throw Stop{kFileError, QStringLiteral("cannot read %1").arg(read.error), {}};
    return read.bytes;
}

namespace
{

QString imageErrorText(const files::ImageError& error)
{
    using Kind = files::ImageError::Kind;
    switch (error.kind) {
    case Kind::Syntax:
        return QStringLiteral("not a record of the format");
    case Kind::Checksum:
        return QStringLiteral("the record's checksum does not add up");
    case Kind::OutOfRange:
        return QStringLiteral("address %1h is outside the chip's memory (0000h-%2h)")
            .arg(addressText(error.address), addressText(kMemorySize - 1));
    case Kind::Overlap:
        return QStringLiteral("address %1h was already given by an earlier record")
            .arg(addressText(error.address));
    case Kind::UnknownType:
        return QStringLiteral("a record type the format does not have");
    case Kind::NoEnd:
        return QStringLiteral("no end-of-file record: the file may be cut short");
    case Kind::AfterEnd:
        return QStringLiteral("data after the end record");
    }
    return {};
}

QString formatName(files::ImageFormat format)
{
    switch (format) {
    case files::ImageFormat::Raw:
        return QStringLiteral("raw");
    case files::ImageFormat::IntelHex:
        return QStringLiteral("Intel HEX");
    case files::ImageFormat::SRecord:
        return QStringLiteral("S-record");
    case files::ImageFormat::HexDump:
        return QStringLiteral("hex dump");
    }
    return {};
}

std::optional<files::ImageFormat> formatOption(const Options& options)
{
    if (options.format.isEmpty())
        return std::nullopt;
    const auto format = files::formatFromWord(options.format);
    if (!format)
        throw Stop{kUsage,
                   QStringLiteral("--format needs raw, ihex, srec or dump, not '%1'").arg(options.format),
                   {}};
    return format;
}

} // namespace

LoadedImage readImage(Environment& env, const QString& name, const Options& options)
{
    const QByteArray content = readFileOrInput(env, name, static_cast<int>(files::kLargestImageFile) + 1);
    if (content.size() > files::kLargestImageFile)
        throw Stop{
            kFileError, QStringLiteral("%1 is over 1 MiB: not an image of the chip's memory").arg(name), {}};
    std::optional<files::ImageFormat> format = formatOption(options);
    if (!format)
        format = files::formatForReading(name);
    const files::ImageDecoding decoded = files::decodeImage(content, kMemorySize, format);
    if (decoded.error) {
        const files::ImageError& error = *decoded.error;
        const QString where = error.line > 0 ? QStringLiteral("%1 line %2").arg(name).arg(error.line) : name;
        throw Stop{kFileError,
                   QStringLiteral("%1: %2; nothing was used from the file").arg(where, imageErrorText(error)),
                   {{QStringLiteral("file"), name}, {QStringLiteral("line"), error.line}}};
    }
    LoadedImage image;
    image.bytes = decoded.image->bytes;
    image.format = decoded.image->format;
    image.sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    if (image.format != files::ImageFormat::Raw) {
        if (decoded.image->filled == 0)
            throw Stop{kFileError,
                       QStringLiteral("%1 (%2) holds no data for the chip's memory")
                           .arg(name, formatName(image.format)),
                       {}};
        return image;
    }
    // A raw image is the memory byte for byte: another size is most likely not the image it is
    // taken for.
    const qsizetype size = content.size();
    if (size > kMemorySize)
        throw Stop{kFileError,
                   QStringLiteral("%1 has %2 bytes; the chip's memory holds %3: not an image of it")
                       .arg(name)
                       .arg(size)
                       .arg(kMemorySize),
                   {}};
    if (size == 0)
        throw Stop{
            kFileError, QStringLiteral("%1 is empty: not an image of the chip's memory").arg(name), {}};
    if (size < kMemorySize && !options.pad)
        throw Stop{kFileError,
                   QStringLiteral(
                       "%1 has %2 bytes; the chip's memory holds %3; give --pad to fill the rest with FFh")
                       .arg(name)
                       .arg(size)
                       .arg(kMemorySize),
                   {}};
    return image;
}

files::ImageFormat saveFormat(const Options& options, const QString& name)
{
    if (const auto format = formatOption(options))
        return *format;
    return files::formatFromName(name).value_or(files::ImageFormat::Raw);
}

// The first `size` bytes of FILE ('-' for standard input), the rest FFh.
std::vector<std::uint8_t> readLeading(Environment& env, const QString& name, int size)
{
    const QByteArray bytes = readFileOrInput(env, name, size);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size), 0xFF);
    std::copy(bytes.begin(), bytes.end(), data.begin());
    return data;
}

std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, std::function<void(int)> progress)
{
    onewire::TransactionObserver observer;
    observer.progress = std::move(progress);
    observer.stopRequested = line.stopRequest();
    return line.checked(onewire::readDataMemory(line.bus(), rom, onewire::kDS24B33, observer), &rom).data;
}

std::vector<std::uint8_t> readMemory(Line& line, const RomCode& rom, const Output& out)
{
    return readMemory(line, rom, out.progress(QStringLiteral("Reading %1").arg(romArgument(rom))));
}

QString writeStoppedText(int signal, int pagesCommitted)
{
    return QStringLiteral("stopped by %1: %2 written, %3 not written")
        .arg(signalName(signal),
             pagesCommitted > 0 ? pageRange(0, pagesCommitted - 1) : QStringLiteral("no page"),
             pageRange(pagesCommitted, kPages - 1));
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

Comparison compare(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                   const QString& expectedName, const QString& actualName)
{
    Comparison result;
    for (std::size_t address = 0; address < expected.size(); ++address) {
        if (expected[address] == actual[address])
            continue;
        if (result.count++ == 0)
            result.first = static_cast<int>(address);
        result.differences << QJsonObject{{QStringLiteral("address"), static_cast<int>(address)},
                                          {expectedName, hexText(expected[address])},
                                          {actualName, hexText(actual[address])}};
        if (result.lines.size() < kDifferencesListed) {
            result.lines << QStringLiteral("  %1: %2 %3, %4 %5")
                                .arg(addressText(static_cast<int>(address)), expectedName,
                                     hexText(expected[address]), actualName, hexText(actual[address]));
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

} // namespace orvalin::cli
