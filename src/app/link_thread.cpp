#include "app/link_thread.h"


#include "link/realtime.h"

#include <QEventLoop>
#include <QMetaObject>

namespace orvalin::app {

LinkThread::LinkThread(link::PortOpener& opener, link::Clock& clock) : opener_(opener), pacer_(clock)
{
    thread_.setObjectName(QStringLiteral("bridge line"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(context_, [] { link::preferTimelyWakeups(); }, Qt::QueuedConnection);
}

LinkThread::~LinkThread()
{
    close();
    thread_.quit();
    thread_.wait();
    delete context_;
}

template <typename Work>
void LinkThread::callBlocking(Work&& work)
{
    QMetaObject::invokeMethod(context_, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

std::optional<link::OpenFailure> LinkThread::open(const std::string& portName)
{
    std::optional<link::OpenFailure> failure;
    callBlocking([&] {
        failure = link::openPort(state_, opener_, portName);
        connected_ = state_.connected();
    });
    return failure;
}

bool LinkThread::configure()
{
    bool sent = false;
    callBlocking([&] { sent = link::configureBridge(state_, pacer_); });
    return sent;
}

void LinkThread::close()
{
    if (!thread_.isRunning())
        return;
    callBlocking([&] {
        link::closePort(state_);
        connected_ = false;
    });
}

onewire::Outcome LinkThread::runTransaction(const std::function<onewire::Outcome(link::BridgeSession&)>& body)
{
    onewire::Outcome outcome;
    QEventLoop waiting;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            link::BridgeSession session(state_, pacer_);
            outcome = body(session);
            // Queued behind everything the transaction posted to the caller's thread, so the caller
            // sees all of it before it goes on.
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    waiting.exec();
    return outcome;
}

} // namespace orvalin::app
