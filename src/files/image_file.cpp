#include "files/image_file.h"

#include <QFile>
#include <QSaveFile>

namespace orvalin::files
{

ImageRead readImageFile(const QString& path, int maxBytes)
{
    ImageRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return result;
    }
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

std::optional<QString> writeImageFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a full disk shows up as a failed write here: with a buffer, this Qt's
    // commit() can report success after replacing the file with an empty one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("%1: %2").arg(path, reason);
    }
    if (!file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
}

bool hasBinSuffix(const QString& name)
{
    if (name.size() < 3)
        return false;
    const QString tail = name.right(3);
    const char expected[] = "BIN";
    for (int i = 0; i < 3; ++i) {
        char16_t c = tail[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A'); // ASCII letters only
        if (c != static_cast<char16_t>(expected[i]))
            return false;
    }
    return true;
}

} // namespace orvalin::files
