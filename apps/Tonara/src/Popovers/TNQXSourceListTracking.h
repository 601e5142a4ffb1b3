// TNQXSourceListTracking: what the main popover's controller asks of a tracker of one of its section lists: whether
// its list is still in the window, and an update a moment later after the model changed.
#pragma once

// The trackers of the sources scrolled out of sight sit above this layer;
// the application makes them for the controller. Main thread.

#include <memory>

namespace platform::appkit {
class ScrollView;
}

class TNQXSourceListTracking {
public:
    virtual ~TNQXSourceListTracking() = default;

    // The list it tracks, none once it has gone.
    virtual std::shared_ptr<platform::appkit::ScrollView> scrollView() const = 0;
    // An update `delay` seconds from now; a pending one is kept unless `replacing`.
    virtual void scheduleUpdate(bool replacing, double delay) = 0;
};
