#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvalin::files
{

// The formats a data memory image is loaded from and saved to.
enum class ImageFormat {
    Raw,      // plain bytes: file offset = memory address
    IntelHex, // data, end-of-file and extended address records
    SRecord,  // Motorola S1/S2/S3 data with their end records
    HexDump,  // text lines "0000: 4F 72 76 ..." (eight or sixteen bytes a line, characters after '|')
};

// Why a file could not be read as an image, and where.
struct ImageError {
    enum class Kind {
        Syntax,      // a line that is no record of the format
        Checksum,    // a record whose checksum does not add up
        OutOfRange,  // data for an address outside the memory
        Overlap,     // data for an address an earlier record already filled
        UnknownType, // a record type the format does not have
        NoEnd,       // the data never ends with the format's end record (Intel HEX)
        AfterEnd,    // data after the end record
    };
    Kind kind = Kind::Syntax;
    int line = 0;     // from 1; 0 for the file as a whole
    int address = -1; // OutOfRange, Overlap: the address
    friend bool operator==(const ImageError&, const ImageError&) = default;
};

struct DecodedImage {
    ImageFormat format = ImageFormat::Raw;
    std::vector<std::uint8_t> bytes; // the whole memory; what the file does not fill is FFh
    int filled = 0;                  // bytes the file gave values to
    int fileBytes = 0;               // Raw: the file's length, which may be more or less than the memory
};

struct ImageDecoding {
    std::optional<DecodedImage> image;
    std::optional<ImageError> error;
};

// The format a file's content is in: Intel HEX when its lines are ':' records, S-record when they
// are S records, a hex dump when they begin with a four-digit address and a colon, raw otherwise.
ImageFormat recogniseFormat(const QByteArray& content);
// Text formats spell each byte with two digits and more: an image of a small memory never needs a
// file larger than this; a larger one is raw or no image at all.
constexpr qsizetype kLargestImageFile = 1 << 20;

// The format to read a file in when none is asked for. Only a text format's name (.hex, .ihx, .srec,
// .s19, .s28, .s37, .mot, .txt, .dump) and standard input ("-") leave it to the content: every other
// file is raw, whatever its bytes look like, since a raw image may well begin with text.
std::optional<ImageFormat> formatForReading(const QString& fileName);

// The format a file name's extension stands for, if any (.bin, .hex/.ihx, .srec/.s19/.s28/.s37/.mot,
// .txt/.dump).
std::optional<ImageFormat> formatFromName(const QString& fileName);
std::optional<ImageFormat> formatFromWord(const QString& word); // raw, ihex, srec, dump

// Reads an image of a `memorySize`-byte memory, in the given format or the one its content shows.
// Raw files give as many bytes as they hold (the rest FFh, anything past the memory ignored); every
// other format must keep to the memory's addresses and fill each at most once.
ImageDecoding decodeImage(const QByteArray& content, int memorySize, std::optional<ImageFormat> format = {});

// Writes the whole memory in a format.
QByteArray encodeImage(std::span<const std::uint8_t> bytes, ImageFormat format);

} // namespace orvalin::files
