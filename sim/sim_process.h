#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvalin::sim
{

// merrowgate-sim started as a process of its own: it serves a pseudo-terminal on the real clock
// until the object goes away (SIGTERM, then SIGKILL if it does not stop).
class SimProcess
{
public:
    SimProcess(const QString& program, const QStringList& arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return !port_.isEmpty(); }
    // The pseudo-terminal to open, as the simulator printed it first.
    QString port() const { return port_; }
    // Stops it and returns everything it printed on standard output and error.
    QString stop();
    // Asks for its counters (SIGUSR1) and returns the line it prints.
    QString counters();
    // Packets that reached the bridge while it was still busy, so far; -1 if it did not say.
    long long overruns();
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString port_;
    QString output_;
};

// Overruns reported in a counters line, -1 if the line has none.
long long overrunsIn(const QString& countersLine);

} // namespace orvalin::sim
