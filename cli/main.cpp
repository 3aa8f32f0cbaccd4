// orvalin-cli: the programmer from a shell, for scripts and production benches.
#include "cli/cli.h"
#include "files/backups.h"
#include "link/realtime.h"
#include "link/serial_port.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{

// SIGINT and SIGTERM ask for a clean stop: the command finishes the step it is in (a write, the
// page with its copy) and exits with 128 + the signal's number. A second one ends the program at once.
std::atomic<int> stopSignal{0};

void askToStop(int signal)
{
    if (stopSignal.exchange(signal) != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

void catchStopSignals()
{
    struct sigaction action {
    };
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalin-cli"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    catchStopSignals();
    orvalin::link::preferTimelyWakeups();
    orvalin::link::SerialPortOpener opener;
    QFile in;
    QFile out;
    QFile err;
    in.open(stdin, QIODevice::ReadOnly);
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    orvalin::cli::Environment environment{opener,
                                          orvalin::link::systemClock(),
                                          in,
                                          out,
                                          err,
                                          qEnvironmentVariable("ORVALIN_PORT"),
                                          isatty(STDERR_FILENO) != 0,
                                          orvalin::link::systemPorts,
                                          [] { return stopSignal.load(); },
                                          orvalin::files::defaultBackupRoot()};
    return orvalin::cli::run(arguments, environment);
}
