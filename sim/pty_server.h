#pragma once

#include "link/clock.h"
#include "sim/merrowgate_bridge.h"

#include <csignal>
#include <functional>
#include <string>

namespace orvalin::sim
{

// Serves a simulated bridge on a pseudo-terminal, on the real clock: the program under test opens
// the slave side like any serial port. Answers leave at the moment the bridge has them ready.
class PtyServer
{
public:
    PtyServer(MerrowgateBridge& bridge, link::Clock& clock) : bridge_(bridge), clock_(clock) {}
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal; false with `error` set when the system refuses.
    bool open(std::string& error);
    const std::string& portPath() const { return slavePath_; }

    // Serves until `interrupted` says so (a signal handler may have set a flag) or the bridge hangs up
    // the line. `waitMask` is the signal mask while waiting, so blocked signals wake the wait at once.
    void run(const std::function<bool()>& interrupted, const sigset_t* waitMask);

    // Closes the line: the program on the other side sees a hang-up.
    void hangUp();

    // Prompt: look at the line without ever sleeping, so that packets are seen and answers leave
    // the moment they are due (a harness that is never late, at the cost of a processor).
    void setPrompt(bool prompt) { prompt_ = prompt; }

private:
    void deliverDueAnswers();

    MerrowgateBridge& bridge_;
    link::Clock& clock_;
    int master_ = -1;
    int slaveKeeper_ = -1; // keeps the line up while no program has the port open
    bool prompt_ = false;
    std::string slavePath_;
};

} // namespace orvalin::sim
