// QXVoiceOverHooks: what every view offers VoiceOver beside its own answers (its markup's custom actions, the
// scroll-to-visible action inside a scroll view), where the keyboard focus goes for a focused element, scrolling a
// focused view into sight, and the short spoken name of a control.
#pragma once

// Main thread. The installers wrap the view class's members through their
// hook slots, once per process (a flag each, not locked); a slot that is
// missing is left alone. An override that never calls the view class's
// member keeps its own answer, as it would keep it over an exchanged one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
class Window;
}

// "accessibilityActionNames" and "accessibilityPerformAction:" wrapped by the qx_vo_ bodies.
void installVoiceOverActionHooks();
// "accessibilityCustomActions" followed by the view's markup actions, when it has any.
void installCustomActionsHook();

// The bodies the installers put in place; `previous` is what they wrap.
std::optional<std::vector<std::string>> qx_vo_accessibilityActionNames(
    const platform::appkit::View& view, const std::optional<std::vector<std::string>>& previous);
// True when it scrolled; otherwise the answer of `previous`.
bool qx_vo_accessibilityPerformAction(platform::appkit::View& view, const std::string& action,
    const std::function<bool(platform::appkit::View&, const std::string&)>& previous);

// The view that should become first responder when VoiceOver focuses
// `element` (a host, a list row, another view or a cell), or none.
std::shared_ptr<platform::appkit::View> voiceOverFocusTarget(const std::shared_ptr<platform::appkit::AccessibilityObject>& element);
bool canTakeVoiceOverKeyFocus(platform::appkit::View& view);
// Whether the icon grid still holds the focus it gave itself in `window`,
// so that VoiceOver's landing on `element` must not move it.
bool isProgrammaticFocusHeld(platform::appkit::Window& window, const std::shared_ptr<platform::appkit::AccessibilityObject>& element);
// Scrolls a focused view into sight when it is not, and tells of the move.
void scrollFocusedElementIntoView(platform::appkit::View& view, const std::shared_ptr<platform::appkit::AccessibilityObject>& element);
// The scroll-to-visible action: a list row reveals itself, another view is
// scrolled into sight when it is not, without notices.
void scrollToVisibleForVoiceOver(platform::appkit::View& view);
// Where the enclosing scroll view's clip view should move its bounds' origin
// to show `view` with 8 points around it (a view larger than the visible area
// by its leading and top edges), as the clip view constrains it; none without
// a scroll view or document view, when the clip view would move by half a
// point or less, or when `onlyWhenNotVisible` and the view is shown whole
// already (within half a point) or covers the whole visible area.
std::optional<CGPoint> scrollIntoViewTarget(platform::appkit::View& view, bool onlyWhenNotVisible);

// The short spoken name of a control, as a host offers it as an action; none without a name.
std::optional<std::string> accessibilityActionName(platform::appkit::View& view);
// The view's own tool tip, else its markup element's.
std::optional<std::string> effectiveToolTip(platform::appkit::View& view);
