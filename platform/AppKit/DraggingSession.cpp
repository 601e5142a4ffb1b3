#include "platform/AppKit/DraggingSession.h"

#include <algorithm>

#include "platform/AppKit/MainThreadChecker.h"

namespace platform::appkit {
namespace {

// Main thread only.
std::vector<std::shared_ptr<DraggingSession>>& activeSessions()
{
    static auto& sessions = *new std::vector<std::shared_ptr<DraggingSession>>();
    return sessions;
}

} // namespace

DraggingSession::DraggingSession(PassKey, std::vector<DraggingItem> items, Source source, std::optional<Event> event)
    : m_items(std::move(items))
    , m_pasteboard(Pasteboard::withName(kDragPasteboardName))
    , m_source(source)
    , m_event(std::move(event))
{
}

runtime::HookSlot<DraggingSession::BeginFunction>& DraggingSession::beginHook()
{
    // Never destroyed: views may start drags while the process exits.
    static auto* slot = new runtime::HookSlot<BeginFunction>("beginDraggingSessionWithItems:event:source:",
        [](View&, const std::vector<DraggingItem>& items, const Event* event, Source source) {
            requireMainThread("beginDraggingSessionWithItems:event:source:");
            auto session = std::make_shared<DraggingSession>(PassKey{}, items, source,
                event ? std::optional<Event>(*event) : std::nullopt);
            std::vector<PasteboardItem> written;
            for (const DraggingItem& item : items)
                written.push_back(item.item);
            session->m_pasteboard->clearContents();
            session->m_pasteboard->writeItems(std::move(written));
            activeSessions().push_back(session);
            return session;
        });
    return *slot;
}

std::vector<std::shared_ptr<DraggingSession>> DraggingSession::active()
{
    return activeSessions();
}

bool DraggingSession::end(Ending ending)
{
    if (m_ended)
        return false;
    m_ended = true;
    auto& sessions = activeSessions();
    auto it = std::find_if(sessions.begin(), sessions.end(), [this](const auto& session) { return session.get() == this; });
    // Held here until we return, should the list have been its last owner.
    std::shared_ptr<DraggingSession> keep;
    if (it != sessions.end()) {
        keep = *it;
        sessions.erase(it);
    }
    return ending != Ending::Dropped && m_slidesBack;
}

} // namespace platform::appkit
