#include "app/line_thread.h"

#include "link/realtime.h"

#include <QEventLoop>
#include <QMetaObject>

namespace orvalin::app
{

LineThread::LineThread(link::PortOpener& opener, link::Clock& clock) : opener_(opener), connection_(clock)
{
    thread_.setObjectName(QStringLiteral("bridge line"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        context_, [] { link::preferTimelyWakeups(); }, Qt::QueuedConnection);
}

LineThread::~LineThread()
{
    close();
    thread_.quit();
    thread_.wait();
    delete context_;
}

template <typename Work> void LineThread::callBlocking(Work&& work)
{
    QMetaObject::invokeMethod(context_, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

std::optional<link::LinkError> LineThread::open(const std::string& portName)
{
    std::optional<link::LinkError> failure;
    callBlocking([&] {
        failure = connection_.open(opener_, portName);
        connected_ = connection_.connected();
    });
    return failure;
}

std::optional<link::LinkError> LineThread::configure()
{
    std::optional<link::LinkError> failure;
    callBlocking([&] {
        failure = connection_.configure();
        connected_ = connection_.connected();
    });
    return failure;
}

void LineThread::close()
{
    if (!thread_.isRunning())
        return;
    callBlocking([&] {
        connection_.close();
        connected_ = false;
    });
}

void LineThread::setReadPacing(link::ReadPacing pacing)
{
    callBlocking([&] { connection_.session().setReadPacing(pacing); });
}

onewire::Result LineThread::run(const Transaction& transaction)
{
    onewire::Result result;
    QEventLoop waiting;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            result = transaction(connection_.session());
            // Queued behind everything the transaction posted to the caller's thread, so the caller
            // sees all of it before it goes on.
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    waiting.exec();
    return result;
}

} // namespace orvalin::app
