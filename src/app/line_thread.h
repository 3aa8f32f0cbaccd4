#pragma once

#include "link/connection.h"
#include "onewire/result.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace orvalin::app
{

// The bridge line lives on a thread of its own, so that its pacing is never held up by painting and
// the windows keep repainting while a transaction runs. The connection is opened, used and closed on
// that thread only; the calls below block the caller until the line's thread has done the work.
class LineThread
{
public:
    LineThread(link::PortOpener& opener, link::Clock& clock);
    ~LineThread();
    LineThread(const LineThread&) = delete;
    LineThread& operator=(const LineThread&) = delete;

    // Opens and prepares the port; empty on success.
    std::optional<link::LinkError> open(const std::string& portName);
    // Sends the bridge its configuration packet. The port stays open either way.
    std::optional<link::LinkError> configure();
    void close();
    bool connected() const { return connected_.load(); }
    void setReadPacing(link::ReadPacing pacing);

    using Transaction = std::function<onewire::Result(link::BridgeSession&)>;
    // Runs a transaction on the line's thread and waits for it in a local event loop, so the caller's
    // windows go on painting (the caller keeps user input away meanwhile). Whatever the transaction
    // posted to the caller's thread has been delivered when this returns.
    onewire::Result run(const Transaction& transaction);

private:
    template <typename Work> void callBlocking(Work&& work);

    link::PortOpener& opener_;
    link::Connection connection_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_; work is queued to it
    std::atomic<bool> connected_{false};
};

} // namespace orvalin::app
