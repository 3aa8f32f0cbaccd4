#pragma once

#include "app/line_thread.h"
#include "app/progress_window.h"
#include "onewire/transactions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace orvalin::app
{

class Platform;

// Runs one transaction at a time for a window: its own progress window from the first packet to the
// outcome, user input dropped (not queued) meanwhile, what the transaction reports applied to the
// window a few dozen times a second, and the outcome told: the success box after the progress window
// is gone; a chip's refusal the same way, the connection kept; a line failure with the progress
// window still standing, then the window freed and the connection dropped.
class TransactionRunner final : public QObject
{
    Q_OBJECT
public:
    TransactionRunner(QWidget& owner, Platform& platform, LineThread& line);

    // Called after a failure that ends the connection, once its box is dismissed.
    std::function<void()> connectionLost;
    // Called as a transaction starts, before its first packet.
    std::function<void()> starting;
    // Called with true as a transaction starts and with false once it has ended, before its outcome
    // is told: the window shows meanwhile that it is busy.
    std::function<void(bool)> busyChanged;

    using Transaction =
        std::function<onewire::Result(link::BridgeSession&, const onewire::TransactionObserver&)>;

    // Runs `transaction` on the line thread. The observer's callbacks are called on this thread; its
    // progress, unless set, moves the progress window's bar. Returns the result once the outcome box
    // is dismissed; does nothing (and returns a default result) while another transaction runs or the
    // line is not connected. An empty `successText` shows no box for success (a step of a longer
    // command); `successDetail` goes under the success text.
    onewire::Result run(const QString& successText, onewire::TransactionObserver observer,
                        const Transaction& transaction, const QString& successDetail = {});

    bool running() const { return running_; }
    // The running transaction's progress window, if one stands.
    TLBar* progressWindow() const { return progress_.data(); }

private:
    onewire::TransactionObserver batchedOnThisThread(const onewire::TransactionObserver& observer);
    void applyPendingUpdates();
    void report(const onewire::Result& result, const QString& successText, const QString& successDetail);

    QWidget& owner_;
    Platform& platform_;
    LineThread& line_;
    bool running_ = false;
    QPointer<TLBar> progress_;
    std::vector<std::function<void()>> pendingUpdates_;
};

} // namespace orvalin::app
