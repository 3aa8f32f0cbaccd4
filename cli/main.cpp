// orvalin-cli: the programmer from a shell, for scripts and production benches.
#include "cli/cli.h"
#include "link/realtime.h"
#include "link/serial_port.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalin-cli"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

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
                                          orvalin::link::systemPortNames};
    return orvalin::cli::run(arguments, environment);
}
