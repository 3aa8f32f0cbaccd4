#include "app/transaction_runner.h"

#include "app/platform.h"
#include "app/window_texts.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QTimer>

namespace orvalin::app
{

namespace
{

// How often what the transaction reports reaches the window: the user sees it move, and the painting
// costs little.
constexpr int kRepaintIntervalMs = 40;

// Keeps user input away from every window while a transaction runs: it is dropped, not queued to
// act afterwards. Painting and the transaction's own updates go on.
class InputBlocker final : public QObject
{
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

TransactionRunner::TransactionRunner(QWidget& owner, Platform& platform, LineThread& line)
    : owner_(owner), platform_(platform), line_(line)
{
}

// Each callback becomes: on the line thread, post the call to this thread; here, keep it until the
// next repaint tick.
onewire::TransactionObserver
TransactionRunner::batchedOnThisThread(const onewire::TransactionObserver& observer)
{
    const auto wrap = [this]<typename... Args>(
                          const std::function<void(Args...)>& callback) -> std::function<void(Args...)> {
        if (!callback)
            return {};
        return [this, callback](Args... args) {
            QMetaObject::invokeMethod(
                this,
                [this, callback, args...] {
                    pendingUpdates_.push_back([callback, args...] { callback(args...); });
                },
                Qt::QueuedConnection);
        };
    };
    onewire::TransactionObserver queued;
    queued.progress = wrap(observer.progress);
    queued.dataByte = wrap(observer.dataByte);
    queued.registerByte = wrap(observer.registerByte);
    queued.testByte = wrap(observer.testByte);
    queued.deviceFound = wrap(observer.deviceFound);
    return queued;
}

void TransactionRunner::applyPendingUpdates()
{
    std::vector<std::function<void()>> updates;
    updates.swap(pendingUpdates_);
    for (const auto& update : updates)
        update();
}

onewire::Result TransactionRunner::run(const QString& successText, onewire::TransactionObserver observer,
                                       const Transaction& transaction, const QString& successDetail)
{
    if (running_ || !line_.connected())
        return {};
    running_ = true;
    if (starting)
        starting();
    if (busyChanged)
        busyChanged(true);
    progress_ = new TLBar(&owner_);
    progress_->showCentred();
    if (!observer.progress) {
        observer.progress = [this](int percent) {
            if (progress_)
                progress_->ProgressBar1->setValue(percent);
        };
    }

    onewire::Result result;
    {
        InputBlocker blocker;
        QTimer repaint;
        repaint.setInterval(kRepaintIntervalMs);
        connect(&repaint, &QTimer::timeout, this, &TransactionRunner::applyPendingUpdates);
        repaint.start();
        const onewire::TransactionObserver queued = batchedOnThisThread(observer);
        result = line_.run([&](link::BridgeSession& bus) { return transaction(bus, queued); });
        applyPendingUpdates();
    }
    if (busyChanged)
        busyChanged(false);
    report(result, successText, successDetail);
    running_ = false;
    return result;
}

void TransactionRunner::report(const onewire::Result& result, const QString& successText,
                               const QString& successDetail)
{
    if (result.dropsConnection()) {
        // The box first, with the progress window still standing and the port still open.
        platform_.showMessage(&owner_, texts::failure(result), texts::captionError(),
                              Platform::Icon::Critical);
        delete progress_.data();
        if (connectionLost)
            connectionLost();
        return;
    }
    delete progress_.data();
    if (!result.ok()) { // the chip refused; the line is fine, so the connection stays
        platform_.showMessage(&owner_, texts::failure(result), texts::captionError(),
                              Platform::Icon::Warning);
    } else if (!successText.isEmpty()) {
        platform_.showMessage(&owner_, successText, texts::captionOk(), Platform::Icon::Information,
                              successDetail);
    }
}

} // namespace orvalin::app
