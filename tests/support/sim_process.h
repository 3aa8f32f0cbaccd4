#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvalin::testing {

// merrowgate-sim started for a test: serves a pseudo-terminal on the real clock until the object
// goes away.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments = {});
    ~SimProcess();

    bool started() const { return !port_.isEmpty(); }
    QString port() const { return port_; }
    // Stops it (SIGTERM) and returns everything it printed on standard output and error.
    QString stop();
    // Asks for its counters (SIGUSR1) and returns the line it prints.
    QString counters();
    QProcess& process() { return process_; }

    static QString executable();

private:
    QProcess process_;
    QString port_;
    QString output_;
};

// Overruns reported in a counters line, -1 if the line has none.
int overrunsIn(const QString& countersLine);

} // namespace orvalin::testing
