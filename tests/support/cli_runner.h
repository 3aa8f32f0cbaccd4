#pragma once

#include "cli/cli.h"
#include "sim/simulated_bench.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace orvalin::testing
{

// What one orvalin-cli command line gave.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
    QByteArray rawOut;
    qint64 elapsedMs = 0;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// The serial ports the tests' system knows: a plain UART and an FTDI adapter.
std::vector<link::PortInfo> knownPorts();

// orvalin-cli run in this process against a simulated bench on the virtual clock: a 17-second write
// takes milliseconds, and the bench can be looked at afterwards. Backups go to a scratch folder.
struct CliInProcess {
    explicit CliInProcess(const std::vector<onewire::RomCode>& roms);

    // With --port sim in front.
    CliResult run(QStringList arguments, const QByteArray& input = {});
    CliResult runBare(const QStringList& arguments, const QByteArray& input = {});

    link::VirtualClock clock;
    sim::SimulatedBench bench;
    sim::SimPortOpener opener;
    std::function<int()> stopSignal; // as a signal handler would report it; asked often, also while waiting
    bool progressToTerminal = false;
    QTemporaryDir scratch;
    QString backupRoot = scratch.filePath(QStringLiteral("backups"));
};

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray memoryOf(sim::SimulatedBench& bench, int device);

// Sets the byte at `address` of chip 0 to `value` once pages 0-14 hold `image`, before the last page
// is written: only a read after the write can see the change. `changed` tells whether it happened.
void changeByteUnderTheWrite(CliInProcess& cli, const QByteArray& image, int address, std::uint8_t value,
                             bool& changed);

} // namespace orvalin::testing
