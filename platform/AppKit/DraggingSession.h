// platform::appkit::DraggingSession: a drag out of a view, begun through a hook slot that the application may wrap.
#pragma once

// Beginning a drag writes the items to the dragging pasteboard and answers
// the session, which the window server would then run; here the sessions are
// kept for tests and tools to finish. A session slides its items back to
// where they came from when the drag is cancelled or refused, unless told
// not to. Main thread.
//
//     auto session = DraggingSession::begin(*view, {{item, frame}}, &event, view.get());
//     session->setAnimatesToStartingPositionsOnCancelOrFail(false);

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

class View;

struct DraggingItem {
    PasteboardItem item;
    CGRect draggingFrame{};
};

class DraggingSession {
public:
    static constexpr const char* kDragPasteboardName = "Apple CFPasteboard drag";

    // What a drag's source is: only its identity is kept.
    using Source = const void*;
    using BeginFunction = std::shared_ptr<DraggingSession>(View& view, const std::vector<DraggingItem>& items,
        const Event* event, Source source);

    // The view's beginDraggingSessionWithItems:event:source:.
    static runtime::HookSlot<BeginFunction>& beginHook();
    static std::shared_ptr<DraggingSession> begin(View& view, const std::vector<DraggingItem>& items, const Event* event,
        Source source)
    {
        return beginHook()(view, items, event, source);
    }
    // The sessions begun and not yet ended, oldest first.
    static std::vector<std::shared_ptr<DraggingSession>> active();

    const std::vector<DraggingItem>& items() const { return m_items; }
    const std::shared_ptr<Pasteboard>& pasteboard() const { return m_pasteboard; }
    Source source() const { return m_source; }
    // The event that began the drag, when one was given.
    const std::optional<Event>& event() const { return m_event; }
    bool animatesToStartingPositionsOnCancelOrFail() const { return m_slidesBack; }
    void setAnimatesToStartingPositionsOnCancelOrFail(bool slides) { m_slidesBack = slides; }

    enum class Ending { Dropped, Cancelled, Refused };
    // Ends the drag; answers whether the items slide back to where they started.
    bool end(Ending ending);
    bool ended() const { return m_ended; }

    struct PassKey { };
    DraggingSession(PassKey, std::vector<DraggingItem> items, Source source, std::optional<Event> event);

private:
    std::vector<DraggingItem> m_items;
    std::shared_ptr<Pasteboard> m_pasteboard;
    Source m_source = nullptr;
    std::optional<Event> m_event;
    bool m_slidesBack = true;
    bool m_ended = false;
};

} // namespace platform::appkit
