#include "files/backups.h"

#include "files/image_file.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace orvalin::files
{

namespace
{

// No colons: the name must be valid on every file system the user may copy it to.
const QString kTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'");

QString romFolder(const onewire::RomCode& rom)
{
    return QString::fromStdString(onewire::RomText(rom)).remove(u' ');
}

} // namespace

QString defaultBackupRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvalin/backups");
}

SavedBackup saveBackup(const QString& root, const onewire::RomCode& rom, std::span<const std::uint8_t> memory,
                       const QDateTime& takenUtc)
{
    const QDir folder(root + u'/' + romFolder(rom));
    SavedBackup saved;
    saved.path = folder.filePath(takenUtc.toUTC().toString(kTimeFormat) + QStringLiteral(".bin"));
    if (!QDir().mkpath(folder.path())) {
        saved.error = QStringLiteral("%1: %2").arg(folder.path(), qt_error_string(errno));
        return saved;
    }
    for (int again = 2; QFileInfo::exists(saved.path); ++again)
        saved.path =
            folder.filePath(takenUtc.toUTC().toString(kTimeFormat) + QStringLiteral("-%1.bin").arg(again));
    const QByteArray bytes(reinterpret_cast<const char*>(memory.data()),
                           static_cast<qsizetype>(memory.size()));
    if (const auto error = writeImageFile(saved.path, bytes))
        saved.error = *error;
    return saved;
}

std::vector<Backup> listBackups(const QString& root, const std::optional<onewire::RomCode>& rom)
{
    std::vector<Backup> backups;
    const QDir top(root);
    const QStringList chips =
        rom ? QStringList{romFolder(*rom)} : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& chip : chips) {
        const QDir folder(top.filePath(chip));
        for (const QFileInfo& file :
             folder.entryInfoList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) {
            Backup backup;
            backup.path = file.filePath();
            backup.rom = chip;
            backup.takenUtc =
                QDateTime::fromString(file.completeBaseName().left(kTimeFormat.size() - 4), kTimeFormat);
            backup.takenUtc.setTimeSpec(Qt::UTC);
            backup.size = file.size();
            backups.push_back(backup);
        }
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Backup& a, const Backup& b) { return a.takenUtc < b.takenUtc; });
    return backups;
}

} // namespace orvalin::files
