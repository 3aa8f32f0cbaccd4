#include "sim/sim_process.h"

#include <QRegularExpression>

#include <csignal>

namespace orvalin::sim
{

namespace
{
constexpr int kStartTimeoutMs = 5000;
constexpr int kStopTimeoutMs = 5000;
} // namespace

SimProcess::SimProcess(const QString& program, const QStringList& arguments)
{
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.start();
    if (!process_.waitForStarted(kStartTimeoutMs))
        return;
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(kStartTimeoutMs))
            return;
    }
    port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::stop()
{
    if (process_.state() != QProcess::NotRunning && process_.processId() > 0) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(kStopTimeoutMs)) {
            process_.kill();
            process_.waitForFinished(kStopTimeoutMs);
        }
    }
    output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    output_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return output_;
}

QString SimProcess::counters()
{
    // A process that is gone has no id: kill(0) would signal this program's own process group.
    if (process_.state() != QProcess::Running || process_.processId() <= 0)
        return {};
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(kStartTimeoutMs))
            return {};
    }
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

long long SimProcess::overruns()
{
    return overrunsIn(counters());
}

long long overrunsIn(const QString& countersLine)
{
    const auto match = QRegularExpression(QStringLiteral("overruns (\\d+)")).match(countersLine);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace orvalin::sim
