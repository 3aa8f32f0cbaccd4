#pragma once

#include "link/clock.h"
#include "link/serial_port.h"
#include "link/transport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QIODevice;

namespace orvalin::cli
{

enum ExitCode {
    kSuccess = 0,
    kMismatchOrRefusal = 1, // verify found differences, a chip refused, or a ROM code failed its CRC
    kUsage = 2,
    kLinkFailure = 3, // open, configuration, send or receive
    kFileError = 4,
    kNoDevice = 5,          // no device on the bus, or the chip asked for does not answer
    kStoppedBySignal = 128, // plus the signal's number: stopped cleanly by SIGINT (130) or SIGTERM (143)
};

// Everything orvalin-cli takes from the world outside, so that it runs the same in its own process
// and inside a test (a simulated bridge, the virtual clock, buffers for the streams).
struct Environment {
    link::PortOpener& opener;
    link::Clock& clock;
    QIODevice& in;
    QIODevice& out;
    QIODevice& err;
    QString defaultPort;             // used when --port is not given ($ORVALIN_PORT)
    bool progressToTerminal = false; // standard error is a terminal: show progress there
    std::function<std::vector<link::PortInfo>()> systemPorts;
    // The signal that asked the program to stop (SIGINT, SIGTERM), 0 while none has.
    std::function<int()> stopSignal;
    // Where the backups before writes are kept (files::defaultBackupRoot() in the program).
    QString backupRoot;
};

// Runs one command line (without the program name) and returns its exit code. Results go to `out`,
// diagnostics and progress to `err`.
int run(const QStringList& arguments, Environment& environment);

} // namespace orvalin::cli
