#include "sim_process.h"

#include <QRegularExpression>

#include <csignal>

namespace orvalin::testing {

QString SimProcess::executable() { return QStringLiteral(MERROWGATE_SIM_PATH); }

SimProcess::SimProcess(const QStringList& arguments)
{
    process_.setProgram(executable());
    process_.setArguments(arguments);
    process_.start();
    if (!process_.waitForStarted(5000))
        return;
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(5000))
            return;
    }
    port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

SimProcess::~SimProcess() { stop(); }

QString SimProcess::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    output_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return output_;
}

QString SimProcess::counters()
{
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(5000))
            return {};
    }
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

int overrunsIn(const QString& countersLine)
{
    const auto match = QRegularExpression(QStringLiteral("overruns (\\d+)")).match(countersLine);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace orvalin::testing
