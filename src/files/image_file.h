#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvalin::files
{

// A data memory image file is raw bytes: file offset = memory address, no header.

struct ImageRead {
    QByteArray bytes; // the first `maxBytes` bytes of the file (fewer if it is shorter)
    QString error;    // set when the file could not be read; names the file and the reason
    bool ok() const { return error.isEmpty(); }
};

// Reads the start of an image file. Nothing is returned unless the whole read succeeded.
ImageRead readImageFile(const QString& path, int maxBytes);

// Writes `bytes` as the whole file, atomically: a temporary file beside the target is written,
// flushed and checked, then renamed over it. On failure the old file is untouched and the result
// names the file and the reason.
std::optional<QString> writeImageFile(const QString& path, const QByteArray& bytes);

// True when the last three characters of `name` spell BIN in any letter case (".bin", ".Bin", but
// also "cabin").
bool hasBinSuffix(const QString& name);

} // namespace orvalin::files
