#include "files/image_formats.h"

#include "common/hex.h"
#include "views/cp1251.h"
#include "views/hex_page.h"

#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

namespace orvalin::files
{

namespace
{

using Kind = ImageError::Kind;

constexpr int kRecordBytes = 16; // data bytes per Intel HEX or S-record line written

// Collects the bytes a text format gives, refusing addresses outside the memory and overlaps.
class Filling
{
public:
    explicit Filling(int memorySize) : bytes_(static_cast<std::size_t>(memorySize), 0xFF), set_(bytes_.size())
    {
    }

    std::optional<ImageError> put(long long address, std::uint8_t value, int line)
    {
        if (address < 0 || address >= static_cast<long long>(bytes_.size()))
            return ImageError{Kind::OutOfRange, line,
                              static_cast<int>(std::min<long long>(address, 0x7FFFFFFF))};
        const auto at = static_cast<std::size_t>(address);
        if (set_[at])
            return ImageError{Kind::Overlap, line, static_cast<int>(address)};
        set_[at] = true;
        bytes_[at] = value;
        ++filled_;
        return std::nullopt;
    }

    DecodedImage image(ImageFormat format) const { return {format, bytes_, filled_, 0}; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<bool> set_;
    int filled_ = 0;
};

// The bytes spelled by a run of hex digit pairs, or nothing when it is not one.
std::optional<std::vector<std::uint8_t>> hexBytes(QByteArrayView digits)
{
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const auto byte = parseHexByte(std::string_view(digits.data() + i, 2));
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

QList<QByteArray> textLines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray& line : lines)
        line = line.trimmed();
    return lines;
}

ImageDecoding failed(ImageError error)
{
    return {std::nullopt, error};
}

// Hands each non-empty line of a record format to `record` with its number (from 1) and stops at the
// first error; data after the end record (`ended`, set by `record`) is an error of its own.
template <typename Record>
std::optional<ImageError> eachRecord(const QByteArray& content, const bool& ended, Record record)
{
    const QList<QByteArray> lines = textLines(content);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int number = static_cast<int>(n) + 1;
        if (lines[n].isEmpty())
            continue;
        if (ended)
            return ImageError{Kind::AfterEnd, number, -1};
        if (auto error = record(lines[n], number))
            return error;
    }
    return std::nullopt;
}

ImageDecoding decodeIntelHex(const QByteArray& content, int memorySize)
{
    Filling filling(memorySize);
    long long base = 0;
    bool ended = false;
    const auto record = [&](const QByteArray& line, int number) -> std::optional<ImageError> {
        if (!line.startsWith(':'))
            return ImageError{Kind::Syntax, number, -1};
        const auto bytes = hexBytes(QByteArrayView(line).sliced(1));
        if (!bytes || bytes->size() < 5 || bytes->size() != 5 + static_cast<std::size_t>((*bytes)[0]))
            return ImageError{Kind::Syntax, number, -1};
        unsigned sum = 0;
        for (std::uint8_t byte : *bytes)
            sum += byte;
        if ((sum & 0xFF) != 0)
            return ImageError{Kind::Checksum, number, -1};
        const std::size_t length = (*bytes)[0];
        const long long offset = (*bytes)[1] << 8 | (*bytes)[2];
        const std::uint8_t type = (*bytes)[3];
        const auto data = std::span(*bytes).subspan(4, length);
        switch (type) {
        case 0x00:
            for (std::size_t i = 0; i < length; ++i) {
                if (auto error = filling.put(base + offset + static_cast<long long>(i), data[i], number))
                    return error;
            }
            return std::nullopt;
        case 0x01:
            ended = true;
            return std::nullopt;
        case 0x02: // extended segment address
        case 0x04: // extended linear address
            if (length != 2)
                return ImageError{Kind::Syntax, number, -1};
            base = static_cast<long long>(data[0] << 8 | data[1]) << (type == 0x02 ? 4 : 16);
            return std::nullopt;
        case 0x03: // start addresses: nothing to load
        case 0x05:
            return std::nullopt;
        default:
            return ImageError{Kind::UnknownType, number, -1};
        }
    };
    if (const auto error = eachRecord(content, ended, record))
        return failed(*error);
    if (!ended)
        return failed({Kind::NoEnd, 0, -1});
    return {filling.image(ImageFormat::IntelHex), std::nullopt};
}

ImageDecoding decodeSRecord(const QByteArray& content, int memorySize)
{
    Filling filling(memorySize);
    bool ended = false;
    const auto record = [&](const QByteArray& line, int number) -> std::optional<ImageError> {
        if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9')
            return ImageError{Kind::Syntax, number, -1};
        const int type = line[1] - '0';
        const auto bytes = hexBytes(QByteArrayView(line).sliced(2));
        if (!bytes || bytes->size() < 3 || bytes->size() != 1 + static_cast<std::size_t>((*bytes)[0]))
            return ImageError{Kind::Syntax, number, -1};
        unsigned sum = 0;
        for (std::uint8_t byte : *bytes)
            sum += byte;
        if ((sum & 0xFF) != 0xFF)
            return ImageError{Kind::Checksum, number, -1};
        static constexpr int kAddressBytes[10] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};
        const int addressBytes = kAddressBytes[type];
        if (addressBytes < 0)
            return ImageError{Kind::UnknownType, number, -1};
        const std::size_t count = (*bytes)[0];
        if (count < static_cast<std::size_t>(addressBytes) + 1)
            return ImageError{Kind::Syntax, number, -1};
        long long address = 0;
        for (int i = 0; i < addressBytes; ++i)
            address = address << 8 | (*bytes)[1 + static_cast<std::size_t>(i)];
        const std::size_t dataLength = count - static_cast<std::size_t>(addressBytes) - 1;
        if (type >= 1 && type <= 3) {
            for (std::size_t i = 0; i < dataLength; ++i) {
                const std::uint8_t value = (*bytes)[1 + static_cast<std::size_t>(addressBytes) + i];
                if (auto error = filling.put(address + static_cast<long long>(i), value, number))
                    return error;
            }
        } else if (type >= 7) {
            ended = true;
        }
        // S0 (header), S5 and S6 (record counts) load nothing.
        return std::nullopt;
    };
    if (const auto error = eachRecord(content, ended, record))
        return failed(*error);
    return {filling.image(ImageFormat::SRecord), std::nullopt};
}

const QRegularExpression& dumpLine()
{
    static const QRegularExpression line(QStringLiteral("^([0-9A-Fa-f]{4,8}):\\s*([^|]*)"));
    return line;
}

ImageDecoding decodeHexDump(const QByteArray& content, int memorySize)
{
    Filling filling(memorySize);
    const QList<QByteArray> lines = textLines(content);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int number = static_cast<int>(n) + 1;
        const QString line = QString::fromUtf8(lines[n]);
        if (line.isEmpty())
            continue;
        const auto match = dumpLine().match(line);
        if (!match.hasMatch())
            return failed({Kind::Syntax, number, -1});
        const long long address = match.captured(1).toLongLong(nullptr, 16);
        const QStringList pairs = match.captured(2).split(u' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const auto value = pairs[i].size() == 2 ? parseHexByte(pairs[i].toStdString()) : std::nullopt;
            if (!value)
                return failed({Kind::Syntax, number, -1});
            if (auto error = filling.put(address + i, *value, number))
                return failed(*error);
        }
    }
    return {filling.image(ImageFormat::HexDump), std::nullopt};
}

bool isText(const QByteArray& content)
{
    return std::all_of(content.begin(), content.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\n' || byte == '\r' || byte == '\t' || byte >= 0x20;
    });
}

void appendHex(QByteArray& text, std::uint8_t value)
{
    text += hexDigit(value >> 4);
    text += hexDigit(value);
}

QByteArray checksummedLine(char lead, std::span<const std::uint8_t> record, bool onesComplement)
{
    QByteArray line(1, lead);
    unsigned sum = 0;
    for (std::uint8_t byte : record) {
        appendHex(line, byte);
        sum += byte;
    }
    appendHex(line, static_cast<std::uint8_t>(onesComplement ? ~sum : (0x100 - (sum & 0xFF))));
    return line + '\n';
}

QByteArray encodeIntelHex(std::span<const std::uint8_t> bytes)
{
    QByteArray text;
    for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
        const std::size_t length = std::min<std::size_t>(kRecordBytes, bytes.size() - at);
        std::vector<std::uint8_t> record{static_cast<std::uint8_t>(length),
                                         static_cast<std::uint8_t>(at >> 8),
                                         static_cast<std::uint8_t>(at & 0xFF), 0x00};
        record.insert(record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        text += checksummedLine(':', record, false);
    }
    const std::uint8_t end[] = {0x00, 0x00, 0x00, 0x01};
    return text + checksummedLine(':', end, false);
}

QByteArray encodeSRecord(std::span<const std::uint8_t> bytes)
{
    QByteArray text;
    std::vector<std::uint8_t> header{0x00, 0x00};
    for (char c : std::string_view("orvalin"))
        header.push_back(static_cast<std::uint8_t>(c));
    header.insert(header.begin(), static_cast<std::uint8_t>(header.size() + 1));
    text += 'S';
    text += checksummedLine('0', header, true);
    int records = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes, ++records) {
        const std::size_t length = std::min<std::size_t>(kRecordBytes, bytes.size() - at);
        std::vector<std::uint8_t> record{static_cast<std::uint8_t>(length + 3),
                                         static_cast<std::uint8_t>(at >> 8),
                                         static_cast<std::uint8_t>(at & 0xFF)};
        record.insert(record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        text += 'S';
        text += checksummedLine('1', record, true);
    }
    const std::uint8_t count[] = {0x03, static_cast<std::uint8_t>(records >> 8),
                                  static_cast<std::uint8_t>(records)};
    text += 'S';
    text += checksummedLine('5', count, true);
    const std::uint8_t end[] = {0x03, 0x00, 0x00};
    text += 'S';
    text += checksummedLine('9', end, true);
    return text;
}

// The view's own lines: address, eight hex fields, the characters as the view shows them.
QByteArray encodeHexDump(std::span<const std::uint8_t> bytes)
{
    views::PageText page(views::erasedText(static_cast<int>(bytes.size())));
    for (std::size_t k = 0; k < bytes.size(); ++k)
        views::PutViewByte(page, static_cast<int>(k), bytes[k]);
    QString text;
    for (char byte : page.text()) {
        if (byte != '\r')
            text += byte == '\n' ? QChar(u'\n') : QChar(views::displayChar(static_cast<std::uint8_t>(byte)));
    }
    return text.toUtf8() + '\n';
}

} // namespace

ImageFormat recogniseFormat(const QByteArray& content)
{
    if (!isText(content))
        return ImageFormat::Raw;
    for (const QByteArray& line : textLines(content)) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(':') && hexBytes(QByteArrayView(line).sliced(1)))
            return ImageFormat::IntelHex;
        if (line.size() >= 4 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' &&
            hexBytes(QByteArrayView(line).sliced(2)))
            return ImageFormat::SRecord;
        if (dumpLine().match(QString::fromUtf8(line)).hasMatch() && line.contains(':'))
            return ImageFormat::HexDump;
        return ImageFormat::Raw;
    }
    return ImageFormat::Raw;
}

std::optional<ImageFormat> formatFromName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("bin"))
        return ImageFormat::Raw;
    if (suffix == QLatin1String("hex") || suffix == QLatin1String("ihx"))
        return ImageFormat::IntelHex;
    if (suffix == QLatin1String("srec") || suffix == QLatin1String("s19") || suffix == QLatin1String("s28") ||
        suffix == QLatin1String("s37") || suffix == QLatin1String("mot"))
        return ImageFormat::SRecord;
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("dump"))
        return ImageFormat::HexDump;
    return std::nullopt;
}

std::optional<ImageFormat> formatForReading(const QString& fileName)
{
    // Standard input has no name: its content decides.
    if (fileName == QLatin1String("-"))
        return std::nullopt;
    const std::optional<ImageFormat> named = formatFromName(fileName);
    if (named && named != ImageFormat::Raw)
        return std::nullopt;
    return ImageFormat::Raw;
}

std::optional<ImageFormat> formatFromWord(const QString& word)
{
    const QString w = word.toLower();
    if (w == QLatin1String("raw") || w == QLatin1String("bin"))
        return ImageFormat::Raw;
    if (w == QLatin1String("ihex") || w == QLatin1String("hex"))
        return ImageFormat::IntelHex;
    if (w == QLatin1String("srec"))
        return ImageFormat::SRecord;
    if (w == QLatin1String("dump"))
        return ImageFormat::HexDump;
    return std::nullopt;
}

ImageDecoding decodeImage(const QByteArray& content, int memorySize, std::optional<ImageFormat> format)
{
    switch (format.value_or(recogniseFormat(content))) {
    case ImageFormat::IntelHex:
        return decodeIntelHex(content, memorySize);
    case ImageFormat::SRecord:
        return decodeSRecord(content, memorySize);
    case ImageFormat::HexDump:
        return decodeHexDump(content, memorySize);
    case ImageFormat::Raw:
        break;
    }
    DecodedImage image;
    image.format = ImageFormat::Raw;
    image.bytes.assign(static_cast<std::size_t>(memorySize), 0xFF);
    const auto used = std::min<qsizetype>(content.size(), memorySize);
    std::copy_n(content.begin(), used, image.bytes.begin());
    image.filled = static_cast<int>(used);
    image.fileBytes = static_cast<int>(content.size());
    return {image, std::nullopt};
}

QByteArray encodeImage(std::span<const std::uint8_t> bytes, ImageFormat format)
{
    switch (format) {
    case ImageFormat::IntelHex:
        return encodeIntelHex(bytes);
    case ImageFormat::SRecord:
        return encodeSRecord(bytes);
    case ImageFormat::HexDump:
        return encodeHexDump(bytes);
    case ImageFormat::Raw:
        break;
    }
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace orvalin::files
