// orvalin-cli: the programmer from a shell, for scripts and production benches.
#include "cli/cli.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalin-cli"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return orvalin::cli::run(arguments);
}
