// TNQXHitTesting: what markup views add to hit testing: hits denied by the element, forgiving targets for touches,
// the menu bar following a touched window, and list rows kept from taking first responder on a touch.
#pragma once

// The modifier runtime (TNQXModifierRuntime.h) installs these over the
// platform's hit-testing members. A view's element denies hits with its
// `denyHitTest`: 1, the view itself takes none but what is inside it does;
// 2, neither. A hit test the system runs with a context after a direct touch
// lets passive decoration views through, and a window's hands the touch to
// the nearest enabled button or switch whose 36-point target holds it, only
// ever deeper inside the view that was hit. Main thread, except context hit
// tests of views, which may come from any thread and then apply the denial
// alone: the denial is read once per call, from an atomic.
//
//     View::hitTestHook()(*content, point);   // a denied view passes the click on

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/HitTestContext.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
class Window;
}
namespace platform::runtime {
class RuntimeClass;
}

using TNQXHitTest = std::function<std::shared_ptr<platform::appkit::View>(platform::appkit::View&, CGPoint)>;
using TNQXContextHitTest
    = std::function<std::shared_ptr<platform::appkit::View>(platform::appkit::View&, const platform::appkit::HitTestContext&)>;

// The element's denial, read once; 0 for a view without an element.
int deniedHits(const platform::appkit::View& view);
// `previous` unless the element denies the view's hits (denial 2, or 1 when the view itself is hit).
std::shared_ptr<platform::appkit::View> hitTestDenyingHits(
    platform::appkit::View& view, CGPoint point, const TNQXHitTest& previous);
// Whether hit testing passes over the view itself: `previousAnswer`, or,
// inside a context hit test, a denial or a passive view under a fuzzy touch.
bool ignoresHitTest(const platform::appkit::View& view, bool previousAnswer);
// The denial first; on the main thread the context hit tests nest, the
// outermost deciding whether the touch is fuzzy.
std::shared_ptr<platform::appkit::View> viewHitTestForContext(
    platform::appkit::View& view, const platform::appkit::HitTestContext& context, const TNQXContextHitTest& previous);
// `hit` corrected to the nearest touch target, for a fuzzy touch on the main thread.
std::shared_ptr<platform::appkit::View> windowHitTestForContext(platform::appkit::Window& window,
    const platform::appkit::HitTestContext& context, std::shared_ptr<platform::appkit::View> hit);
// Moves the menu bar to the touched window's display; then none for a view
// inside a list row, `previous`'s answer for the others.
bool needsToBecomeFirstResponderOnTouchDown(
    platform::appkit::View& view, const std::function<bool(platform::appkit::View&)>& previous);

// The last interaction was a direct touch and the context allows fuzzy hit testing.
bool isFuzzyTouchContext(const platform::appkit::HitTestContext& context);
// Nesting of context hit tests on the main thread, and the fuzzy flag of the outermost.
int contextHitTestDepth();
bool isInsideFuzzyTouch();
// The enabled button or switch nearest `point` (window coordinates) whose
// target area holds it, searched from `root`; none when no target holds it.
std::shared_ptr<platform::appkit::View> nearestTouchTarget(platform::appkit::View& root, CGPoint point);
// A view that only draws: a touch passes it by.
bool isPassiveForTouch(const platform::appkit::View& view);
// A drawing view class whose mouse handling is the drawing view's own (a label's click aside); cached per class.
bool isPassiveDrawViewClass(const platform::runtime::RuntimeClass& cls);

// The window server's menu-bar calls, loaded once by path; all four or none.
struct SkyLightFunctions {
    std::function<int()> mainConnectionID;
    std::function<std::optional<std::string>(int connection, uint32_t windowNumber)> copyManagedDisplayForWindow;
    std::function<std::optional<std::string>(int connection)> copyActiveMenuBarDisplayIdentifier;
    std::function<void(int connection, const std::string& display, uint64_t uptimeNanoseconds)> setActiveMenuBarDisplayIdentifier;
};
// Loaded on first use; none where the library or a symbol is missing, as on Linux.
const std::optional<SkyLightFunctions>& loadSkyLightFunctions();
// For tests: the functions in place of what loading found (none: loading again).
void setSkyLightFunctionsForTesting(std::optional<SkyLightFunctions> functions);
// The active menu bar moves to the window's display, the application activated again when it was frontmost.
void moveMenuBarToWindowDisplay(const platform::appkit::Window& window);
