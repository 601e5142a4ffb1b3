/*
 * Works out the numbers behind the editor view's size and its sliding filter strip, and recognises
 * the two keys that open and dismiss it. Each function depends on its arguments alone and keeps no
 * state, so a frame of the animation can be worked out from the elapsed time.
 */
#include "PXAudioUnitViewRules.h"

#include <algorithm>
#include <cmath>

namespace PXAudioUnitViewRules {

namespace {

using namespace platform::appkit;

// Other flags, Caps Lock among them, are masked out before comparing, so they do not stop a key
// from matching.
constexpr EventModifierFlags kWatchedModifiers =
    kEventModifierFlagShift | kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand;

bool laidOut(CGSize size)
{
    return size.width >= kMinimumEditorSide && size.height >= kMinimumEditorSide;
}

} // namespace

std::optional<CGSize> editorSize(CGSize intrinsic, CGSize containerFrame, bool showsGeneric, std::optional<CGSize> editorFrame)
{
    // The later a size is considered, the more it counts: a laid out custom editor's frame
    // replaces whatever the container gave.
    CGSize size = laidOut(intrinsic) ? intrinsic : containerFrame;
    if (!showsGeneric && editorFrame && laidOut(*editorFrame))
        size = *editorFrame;
    if (!laidOut(size))
        return std::nullopt;
    return size;
}

FilterFieldMetrics FilterFieldMetrics::fromInfo(const QXInfo* info)
{
    FilterFieldMetrics metrics;
    // Without info the insets are zero but the height stays 28, so fullHeight() is 28 and not 42.
    if (!info) {
        metrics.insets = {};
        return metrics;
    }
    metrics.insets = info->insetsForKey("qxStripInsets", metrics.insets);
    metrics.fieldHeight = info->floatForKey("qxIntrinsicHeight", metrics.fieldHeight);
    return metrics;
}

double pixelAligned(double height, double backingScale)
{
    const double scale = backingScale > 0 ? backingScale : 2;
    return std::round(height * scale) / scale;
}

double easedStripHeight(double from, double to, double elapsed)
{
    // Halfway, at 0.1 s, t is 0.5 and eased 0.875, so opening from 0 to 42 gives 36.75.
    const double t = std::clamp(elapsed / kStripAnimationSeconds, 0.0, 1.0);
    const double eased = 1 - std::pow(1 - t, 3);
    return t >= 1 ? to : from + (to - from) * eased;
}

double fieldAlpha(double stripHeight, double fullHeight)
{
    if (fullHeight == 0)
        return 1;
    return std::min(1.0, stripHeight / fullHeight);
}

double fieldTop(double topInset, double fullHeight, double stripHeight)
{
    // With inset 10 and full height 42 the top runs from -32 when closed to 10 when open.
    return topInset - (fullHeight - stripHeight);
}

bool isFindKey(const Event& event)
{
    if (event.type != EventType::KeyDown || (event.modifierFlags & kWatchedModifiers) != kEventModifierFlagCommand)
        return false;
    return event.charactersIgnoringModifiers == "f" || event.charactersIgnoringModifiers == "F";
}

bool isFilterEscape(const Event& event)
{
    return event.type == EventType::KeyDown && event.keyCode == kEscapeKeyCode && (event.modifierFlags & kWatchedModifiers) == 0;
}

} // namespace PXAudioUnitViewRules
