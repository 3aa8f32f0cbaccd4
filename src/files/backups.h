#pragma once

#include "onewire/rom.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvalin::files
{

// Before a chip is written, its memory as it was is kept: <root>/<ROM code>/<UTC time>.bin, raw.

// <the user's data location>/orvalin/backups (~/.local/share/orvalin/backups on Linux), shared by
// the window and orvalin-cli.
QString defaultBackupRoot();

struct SavedBackup {
    QString path;  // where it was saved, or where it was to be saved
    QString error; // empty when it was saved; otherwise what the system said
    bool ok() const { return error.isEmpty(); }
};

// Saves a chip's memory as a new backup, completely on disk before it returns ok.
SavedBackup saveBackup(const QString& root, const onewire::RomCode& rom, std::span<const std::uint8_t> memory,
                       const QDateTime& takenUtc = QDateTime::currentDateTimeUtc());

struct Backup {
    QString path;
    QString rom; // sixteen hex digits
    QDateTime takenUtc;
    qint64 size = 0;
};

// The backups kept, oldest first; of one chip when `rom` is given.
std::vector<Backup> listBackups(const QString& root, const std::optional<onewire::RomCode>& rom = {});

} // namespace orvalin::files
