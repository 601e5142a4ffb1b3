// FocusedNotification: the one request of the process that sends the user to a control, by the identifier it carries.
#include "FocusedNotification.h"

#include <utility>

const std::shared_ptr<FocusedNotification>& FocusedNotification::shared()
{
    // The pointer is on the heap and never deleted, so the returned reference stays good while
    // other statics are destroyed at exit.
    static const auto& focus = *new std::shared_ptr<FocusedNotification>(make());
    return focus;
}

std::shared_ptr<FocusedNotification> FocusedNotification::make()
{
    return std::make_shared<FocusedNotification>(PassKey());
}

std::optional<FocusedNotification::FocusRequest> FocusedNotification::request() const
{
    m_registrar.access("request");
    return m_request;
}

void FocusedNotification::setRequest(std::optional<FocusRequest> request)
{
    // Sequence and window number count in this comparison too, so only a request equal in all
    // three fields is dropped without telling observers.
    if (request == m_request)
        return;
    m_registrar.withMutation("request", [&] { m_request = std::move(request); });
}

int64_t FocusedNotification::nextSequence() const
{
    m_registrar.access("nextSequence");
    return m_nextSequence;
}

void FocusedNotification::setNextSequence(int64_t sequence)
{
    if (sequence == m_nextSequence)
        return;
    m_registrar.withMutation("nextSequence", [&] { m_nextSequence = sequence; });
}

void FocusedNotification::focus(const std::string& id, std::optional<int64_t> windowNumber)
{
    // The counter must move first: from 0 it becomes 1 and the request carries 1. Asking again for
    // the same id carries 2, which gets past the equality test in setRequest.
    setNextSequence(m_nextSequence + 1);
    setRequest(FocusRequest{id, windowNumber, m_nextSequence});
}
