// Any file content through the image loaders: no crash; the raw loader hands back exactly the start
// of the file, never more than the memory holds; the format decoders give either a whole memory or
// an error on a line the file has, and what they give survives being written and read again.
#include "files/image_file.h"
#include "files/image_formats.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace orvalin;

namespace
{

constexpr int kMemorySize = 512;

void checkDecoding(const QByteArray& content, std::optional<files::ImageFormat> format)
{
    const files::ImageDecoding decoded = files::decodeImage(content, kMemorySize, format);
    if (decoded.image.has_value() == decoded.error.has_value())
        std::abort();
    if (decoded.error) {
        if (decoded.error->line < 0 || decoded.error->line > content.count('\n') + 1)
            std::abort();
        return;
    }
    const files::DecodedImage& image = *decoded.image;
    if (image.bytes.size() != kMemorySize || image.filled < 0 || image.filled > kMemorySize)
        std::abort();
    const auto again =
        files::decodeImage(files::encodeImage(image.bytes, image.format), kMemorySize, image.format);
    if (!again.image || again.image->bytes != image.bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const files::ImageRead read = files::readImageFile(path, kMemorySize);
    if (!read.ok())
        std::abort();
    const std::size_t expected = std::min<std::size_t>(size, kMemorySize);
    if (static_cast<std::size_t>(read.bytes.size()) != expected ||
        std::memcmp(read.bytes.constData(), data, expected) != 0)
        std::abort();

    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkDecoding(content, std::nullopt);
    for (auto format :
         {files::ImageFormat::IntelHex, files::ImageFormat::SRecord, files::ImageFormat::HexDump})
        checkDecoding(content, format);
    return 0;
}
