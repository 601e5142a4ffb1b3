// QXAfterAnimationTick: the queue of work waiting for the end of the frame, and the wrap of the frame step that drains it.
#include "QXAfterAnimationTick.h"

#include <utility>
#include <vector>

#include "QXAnimationDriver.h"

namespace {

constexpr const char* kHookKey = "after-animation-tick";

struct Entry {
    const void* object;
    std::function<void()> action;
};

bool& insideFlag()
{
    static bool inside = false;
    return inside;
}

std::vector<Entry>& queue()
{
    // Never destroyed: a frame may end while the process exits.
    static auto& entries = *new std::vector<Entry>();
    return entries;
}

} // namespace

bool insideAnimationTick()
{
    return insideFlag();
}

void enqueueAfterAnimationTick(const void* object, std::function<void()> action)
{
    for (const auto& entry : queue()) {
        if (entry.object == object)
            return;
    }
    queue().push_back({object, std::move(action)});
}

void drainAfterAnimationTick()
{
    auto taken = std::exchange(queue(), {});
    for (auto& entry : taken)
        entry.action();
}

size_t afterAnimationTickQueueSize()
{
    return queue().size();
}

bool installAnimationTickHook()
{
    auto& slot = QXAnimationDriver::animateCallback();
    return slot.install(kHookKey, [](const auto& previous, QXAnimationDriver& driver) {
        insideFlag() = true;
        previous(driver);
        insideFlag() = false;
        drainAfterAnimationTick();
    });
}

bool animationTickHookInstalled()
{
    return QXAnimationDriver::animateCallback().isInstalled(kHookKey);
}
