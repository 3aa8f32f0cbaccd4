#pragma once

#include "link/bridge_session.h"
#include "link/link_state.h"
#include "link/pacer.h"
#include "onewire/outcome.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace orvalin::app {

// The bridge line lives on a thread of its own, so that its pacing is never held up by painting and
// the windows keep repainting while a transaction runs. The port is opened, used and closed on that
// thread only; the calls below block the caller until the line's thread has done the work.
class LinkThread {
public:
    LinkThread(link::PortOpener& opener, link::Clock& clock);
    ~LinkThread();
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    // Opens and prepares the port; empty on success.
    std::optional<link::OpenFailure> open(const std::string& portName);
    // Sends the bridge its configuration packet.
    bool configure();
    void close();
    bool connected() const { return connected_.load(); }

    // Runs a transaction on the line's thread and waits for it in a local event loop, so the caller's
    // windows go on painting (the caller keeps user input away meanwhile).
    onewire::Outcome runTransaction(const std::function<onewire::Outcome(link::BridgeSession&)>& body);

private:
    template <typename Work>
    void callBlocking(Work&& work);

    link::PortOpener& opener_;
    link::Pacer pacer_;
    link::LinkState state_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_; work is queued to it
    std::atomic<bool> connected_{false};
};

} // namespace orvalin::app
