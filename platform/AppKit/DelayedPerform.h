// platform::appkit::DelayedPerform: an object's member sent after a delay on the main run loop, and the pending
// sends of one object's member taken back ("performSelector:afterDelay:", "cancelPreviousPerformRequests").
#pragma once

// A request is kept by its target (by identity) and selector; the target is
// held weakly, and a request whose target is gone does nothing. Cancelling
// takes back every pending request of that target and selector, none of
// another's. Delays run on the Dispatch clock. Main thread.
//
//     DelayedPerform::perform(self, "fadeOut", 1.5, [weak] { if (auto s = weak.lock()) s->fadeOut(); });
//     DelayedPerform::cancelPrevious(self.get(), "fadeOut");

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::appkit {

class DelayedPerform {
public:
    static void perform(const std::shared_ptr<const void>& target, std::string selector, double seconds,
        std::function<void()> send);
    static void cancelPrevious(const void* target, std::string_view selector);
    // How many requests of that target and selector wait.
    static int pendingCount(const void* target, std::string_view selector);
};

} // namespace platform::appkit
