// QXMarkupFocusRingCapture: the capture depth and the mask-changed slot.
#include "QXMarkupFocusRingCapture.h"

namespace {
// Counts the open scopes rather than keeping a flag: two nested ones give 2, and after the inner
// ends 1 remains, which still counts as capturing.
int& captureDepth()
{
    static int depth = 0;
    return depth;
}
} // namespace

bool QXMarkupFocusRingCapture::isCapturing()
{
    return captureDepth() > 0;
}

QXMarkupFocusRingCapture::Scope::Scope()
{
    ++captureDepth();
}

QXMarkupFocusRingCapture::Scope::~Scope()
{
    --captureDepth();
}

platform::runtime::HookSlot<void(const platform::appkit::View&)>& QXMarkupFocusRingCapture::maskChangedSlot()
{
    // Made on first use and never deleted, so views that draw during static destruction can still
    // reach it.
    static auto* slot = new platform::runtime::HookSlot<void(const platform::appkit::View&)>(
        "focusRingMaskChanged", [](const platform::appkit::View&) { });
    return *slot;
}
