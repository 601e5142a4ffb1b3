// QXSliderMarqueeDragger: the drag that sweeps a marquee across a list of sliders, and the views that offer one.
#pragma once

// Main thread. A list that lets a drag sweep across its sliders adopts
// QXSliderMarqueeHost; a drag that began on something else in it (a group
// header) may turn into the marquee with startWithEvent(), which starts the
// drag at that event's point and registers the dragger as the event hook,
// so the rest of the gesture reaches it first. The release ends it.
//
//     if (auto marquee = host->makeMarqueeDragger()) marquee->startWithEvent(mouseDown, *hostView);

#include <memory>
#include <optional>

#include "platform/AppKit/Event.h"

#include "QXEventHook.h"
#include "QXGestures.h"

class QXSliderMarqueeDragger : public QXDragger, public QXEventHook, public std::enable_shared_from_this<QXSliderMarqueeDragger> {
public:
    // The drag begins at `event` (a mouse-down) over `view`; the dragger becomes the event hook.
    void startWithEvent(const platform::appkit::Event& event, platform::appkit::View& view);
    void dragEnded(const platform::appkit::Event& event) override;

    // A drag event moves the marquee, a release ends it; both consumed.
    bool hookEvent(const platform::appkit::Event& event) override;

    // Window coordinates of the drag's start and of the last point it reached.
    std::optional<CGPoint> startLocation() const { return m_start; }
    std::optional<CGPoint> currentLocation() const { return m_current; }

private:
    std::optional<CGPoint> m_start;
    std::optional<CGPoint> m_current;
};

class QXSliderMarqueeHost {
public:
    virtual ~QXSliderMarqueeHost() = default;
    // A new marquee for a drag over this view; none when it offers none now.
    virtual std::shared_ptr<QXSliderMarqueeDragger> makeMarqueeDragger() = 0;
};
