// HDXDispatchSource: the queue, handler and two-step cancellation that receivers and timers share.
#include "HDXDispatchSource.h"

#include "platform/Foundation/Check.h"

#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXDispatchTimer.h"

namespace {

// The queue keeps receivers and timers apart; these pick the right list.
void attach(HDXDispatchQueue& queue, const std::shared_ptr<HDXDispatchReceiver>& receiver)
{
    queue.addReceiver(receiver);
}

void attach(HDXDispatchQueue& queue, const std::shared_ptr<HDXDispatchTimer>& timer)
{
    queue.addTimer(timer);
}

void detach(HDXDispatchQueue& queue, const std::shared_ptr<HDXDispatchReceiver>& receiver)
{
    queue.removeReceiver(receiver);
}

void detach(HDXDispatchQueue& queue, const std::shared_ptr<HDXDispatchTimer>& timer)
{
    queue.removeTimer(timer);
}

// The pointer only selects the overload by its type and is never dereferenced.
const char* cancelledAttachment(const HDXDispatchReceiver*)
{
    return "a cancelled receiver attached to a queue";
}

const char* cancelledAttachment(const HDXDispatchTimer*)
{
    return "a cancelled timer attached to a queue";
}

} // namespace

template<typename Source, typename Handler>
void HDXDispatchSource<Source, Handler>::setHandler(Handler handler)
{
    // An empty function is stored as null, so clearing the handler and never setting one look the
    // same to handlerToCall().
    m_handler.setObjectReference(handler ? std::make_shared<Handler>(std::move(handler)) : nullptr);
}

template<typename Source, typename Handler>
Handler HDXDispatchSource<Source, Handler>::handler() const
{
    auto stored = m_handler.copyObjectReferenceAs<Handler>();
    return stored ? *stored : Handler();
}

template<typename Source, typename Handler>
std::shared_ptr<Handler> HDXDispatchSource<Source, Handler>::handlerToCall() const
{
    // Only the finished cancel step blocks calls here; while just bit 0 is set, the handler can
    // still run.
    if (m_cancelled.load() & 2)
        return nullptr;
    // Shared ownership keeps the function alive through the call, even if the handler replaces
    // itself or cancels its source while running.
    auto stored = m_handler.copyObjectReferenceAs<Handler>();
    return stored && *stored ? stored : nullptr;
}

template<typename Source, typename Handler>
std::shared_ptr<HDXDispatchQueue> HDXDispatchSource<Source, Handler>::queue() const
{
    return m_queue.copyObjectReferenceAs<HDXDispatchQueue>();
}

template<typename Source, typename Handler>
void HDXDispatchSource<Source, Handler>::setDispatchQueue(const std::shared_ptr<HDXDispatchQueue>& queue)
{
    // Passing null stays allowed after cancellation.
    platform::check(!queue || m_cancelled.load() == 0, cancelledAttachment(static_cast<const Source*>(this)));
    auto current = this->queue();
    if (current == queue)
        return;
    auto self = this->shared_from_this();
    // The old queue gives the source up before the new one takes it.
    if (current)
        detach(*current, self);
    if (!m_queue.setObjectReference(queue, current))
        return;
    if (queue)
        attach(*queue, self);
}

template<typename Source, typename Handler>
void HDXDispatchSource<Source, Handler>::cancel()
{
    auto current = queue();
    // With no queue there is no running call to wait for, so the step runs on the caller's thread.
    if (!current) {
        m_cancelled.fetch_or(1);
        cancelStep();
        return;
    }
    if (m_cancelled.load() & 1)
        return;
    // Two threads can both get past the check above and post a step; the fetch_or in cancelStep()
    // lets only the first one act.
    m_cancelled.fetch_or(1);
    // The captured pointer keeps the source alive until the step has run.
    current->dispatchAsyncImmed(HDXDispatchQueue::kControlLane | HDXDispatchQueue::kSkipCancellationCheck,
        [self = this->shared_from_this()] { self->cancelStep(); });
}

template<typename Source, typename Handler>
void HDXDispatchSource<Source, Handler>::cancelStep()
{
    // m_cancelled normally goes from 0 to 1 to 3. Setting bit 1 before the handler is dropped
    // makes handlerToCall() return null from here on.
    if (m_cancelled.fetch_or(2) & 2)
        return;
    m_handler.setObjectReference(nullptr);
    if (auto current = queue()) {
        detach(*current, this->shared_from_this());
        m_queue.setObjectReference(nullptr);
    }
}

// The template bodies live in this .cpp, so other files link against these instantiations. A
// further source type needs its own line here plus attach, detach and cancelledAttachment
// overloads.
template class HDXDispatchSource<HDXDispatchReceiver, HDXDispatchReceiver::MessageHandler>;
template class HDXDispatchSource<HDXDispatchTimer, HDXDispatchTimer::Handler>;
