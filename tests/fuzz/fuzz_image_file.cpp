// Any file content through the image-file loader: no crash, and what it hands back is exactly the
// start of the file, never more than the memory holds.
#include "files/image_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace orvalin;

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
    constexpr int kMemorySize = 512;
    const files::ImageRead read = files::readImageFile(path, kMemorySize);
    if (!read.ok())
        std::abort();
    const std::size_t expected = std::min<std::size_t>(size, kMemorySize);
    if (static_cast<std::size_t>(read.bytes.size()) != expected ||
        std::memcmp(read.bytes.constData(), data, expected) != 0)
        std::abort();
    return 0;
}
