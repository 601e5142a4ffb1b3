// MWWindowGenie: the immediate order-out, the flag held around it, and the record of calls.
#include "MWWindowGenie.h"

#include "platform/AppKit/Window.h"

namespace {

// Only its address matters: the flag is stored under it on the window.
const char kGenieingKey = 0;

std::vector<MWGenieRecord>& records()
{
    static auto& list = *new std::vector<MWGenieRecord>;
    return list;
}

} // namespace

bool isGenieing(const platform::appkit::Window& window)
{
    return window.associatedObject(&kGenieingKey) != nullptr;
}

void performGenieToTarget(platform::appkit::Window& window, CGPoint target, double duration, std::function<void()> completion)
{
    records().push_back({window.weak_from_this(), target, duration});
    window.setAssociatedObject(&kGenieingKey, std::make_shared<bool>(true));
    window.orderOut();
    window.setAssociatedObject(&kGenieingKey, nullptr);
    if (completion)
        completion();
}

const std::vector<MWGenieRecord>& MWRecordedGenies()
{
    return records();
}

void MWClearRecordedGenies()
{
    records().clear();
}
