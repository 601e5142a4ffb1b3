// TNQXHitTesting: denied hits, context hit tests and their nesting, the nearest touch target, passive views and
// classes, the menu bar moved to a touched display.
#include "TNQXHitTesting.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <map>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Thread.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "AppActivity.h"
#include "QXButtonView.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXSwitchView.h"

using platform::appkit::HitTestContext;
using platform::appkit::View;
using platform::appkit::Window;
using platform::runtime::MemberTable;
using platform::runtime::RuntimeClass;

namespace {

// Main thread only: context hit tests off it touch neither.
struct ContextHitTests {
    // Number of context hit tests now open on the main thread. At 0, ignoresHitTest adds nothing
    // to the previous answer.
    int depth = 0;
    // Keeps its last value after the outermost test has returned, so it means something only while
    // depth is above 0.
    bool fuzzyTouch = false;
};

ContextHitTests& contextHitTests()
{
    // Allocated once and never freed, so no destructor runs at process exit.
    static auto* shared = new ContextHitTests();
    return *shared;
}

constexpr CGFloat kTouchTargetSide = 36;
// Clips nothing, as the platform's infinite rectangle: its edges stay finite under intersection.
constexpr CGRect kNoClip {{-std::numeric_limits<CGFloat>::max() / 2, -std::numeric_limits<CGFloat>::max() / 2},
    {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()}};

// Goes by the runtime class, not the C++ type. While the row class is not declared the answer is
// false for every view.
bool isListRow(const View& view)
{
    auto row = QXClass("QXListAccessibilityRowView");
    auto cls = row ? QXClass(view.className()) : nullptr;
    return cls && cls->isSubclassOfClass(*row);
}

bool isTouchTarget(View& view)
{
    // A switch qualifies by its type alone; a button must also be enabled.
    if (dynamic_cast<QXSwitchView*>(&view))
        return true;
    // The markup's buttons: only views with an element are candidates, and the platform's own buttons have none.
    if (auto* button = dynamic_cast<QXButtonView*>(&view))
        return button->isEnabled();
    return false;
}

// Passed by reference through the whole walk. bestDistance means nothing until best is set, which
// is why the comparison tests best first.
struct Search {
    CGPoint point;
    std::shared_ptr<View> best;
    CGFloat bestDistance = 0;
};

// Depth-first walk. The clip is passed by value, so what a clip view cuts off applies to its own
// subtree and not to its siblings.
void searchTargets(View& view, CGRect clip, Search& search)
{
    // Written as a negation so that an alpha that is not a number also ends the branch.
    if (view.isHidden() || !(view.alphaValue() > 0))
        return;
    auto* element = vlHelperMaybe(view);
    // A view without an element is no target itself, but with denial 0 its subviews are still
    // walked.
    const int deny = element ? element->denyHitTest() : 0;
    if (deny == 2)
        return;
    if (dynamic_cast<platform::appkit::ClipView*>(&view)) {
        // The search point is in window coordinates, so each rectangle is converted to the window
        // before it is compared.
        clip = CGRectIntersection(clip, view.convertRectToView(view.bounds(), nullptr));
        // Ends the branch for a point outside the visible part; otherwise a button scrolled out of
        // sight could still take the touch through its enlarged area.
        if (!CGRectContainsPoint(clip, search.point))
            return;
    }
    // Denial 1 fails this test and falls through to the subviews, which may still be targets.
    if (element && deny == 0 && isTouchTarget(view)) {
        const CGRect frame = view.convertRectToView(view.bounds(), nullptr);
        // Grows short sides to 36 points and leaves longer ones alone. A 20 × 50 button is inset
        // by min(0, -8) and min(0, 7), that is -8 and 0, and becomes 36 × 50.
        CGRect area = CGRectInset(frame, std::min<CGFloat>(0, (frame.size.width - kTouchTargetSide) / 2),
            std::min<CGFloat>(0, (frame.size.height - kTouchTargetSide) / 2));
        area = CGRectIntersection(area, clip);
        if (CGRectContainsPoint(area, search.point)) {
            // Distance is taken from the real frame, not the enlarged area: a point inside the
            // frame scores 0 and beats a neighbour whose enlarged area merely overlaps it. A point
            // 3 left of and 4 beyond the frame scores 5.
            const CGFloat dx = std::max({CGRectGetMinX(frame) - search.point.x, search.point.x - CGRectGetMaxX(frame), CGFloat(0)});
            const CGFloat dy = std::max({CGRectGetMinY(frame) - search.point.y, search.point.y - CGRectGetMaxY(frame), CGFloat(0)});
            const CGFloat distance = std::hypot(dx, dy);
            // Among equal distances the later one in the walk wins.
            if (!search.best || distance <= search.bestDistance) {
                search.best = view.shared_from_this();
                search.bestDistance = distance;
            }
        }
        // Reached whether or not the area held the point: a target's own subviews are not
        // searched.
        return;
    }
    // Copied: nothing here changes the tree, but the walk must not depend on that.
    const auto subviews = view.subviews();
    // Subviews are ordered back to front, so with ties going to the later one, the sibling in
    // front wins.
    for (const auto& subview : subviews)
        searchTargets(*subview, clip, search);
}

bool sameImplementation(const RuntimeClass& cls, const RuntimeClass& reference, std::string_view selector)
{
    // Two missing implementations count as the same.
    return MemberTable::implementation(cls, selector) == MemberTable::implementation(reference, selector);
}

std::optional<SkyLightFunctions>& skyLightFunctions()
{
    static auto* functions = new std::optional<SkyLightFunctions>();
    return *functions;
}

// A flag apart from the functions, because an empty optional is also a valid outcome of loading.
bool& skyLightLoaded()
{
    static bool loaded = false;
    return loaded;
}

} // namespace

int deniedHits(const View& view)
{
    // The element's field is an atomic: context hit tests read it off the main thread while it may be set.
    auto* element = vlHelperMaybe(const_cast<View&>(view));
    return element ? element->denyHitTest() : 0;
}

// Denial 2 answers before `previous` runs, so nothing inside is asked. Denial 1 lets it run and
// drops the answer only when it is the view itself; a hit on a descendant passes.
std::shared_ptr<View> hitTestDenyingHits(View& view, CGPoint point, const TNQXHitTest& previous)
{
    const int deny = deniedHits(view);
    if (deny == 2)
        return nullptr;
    auto hit = previous(view, point);
    if (deny == 1 && hit.get() == &view)
        return nullptr;
    return hit;
}

bool ignoresHitTest(const View& view, bool previousAnswer)
{
    if (previousAnswer)
        return true;
    // The thread is tested first, so that a call off the main thread never reads the unguarded
    // nesting state.
    if (!platform::dispatch::isMainThread() || contextHitTests().depth == 0)
        return false;
    if (deniedHits(view) != 0)
        return true;
    // The passive test is the longest, so it comes last and runs only under a fuzzy touch.
    return contextHitTests().fuzzyTouch && isPassiveForTouch(view);
}

std::shared_ptr<View> viewHitTestForContext(View& view, const HitTestContext& context, const TNQXContextHitTest& previous)
{
    // Stands before the thread test so that the denial holds on every thread.
    if (deniedHits(view) == 2)
        return nullptr;
    if (!platform::dispatch::isMainThread())
        return previous(view, context);
    auto& nesting = contextHitTests();
    // Only the outermost test decides. A nested call, at depth 1 or more, keeps that decision even
    // if its own context would answer otherwise.
    if (nesting.depth == 0)
        nesting.fuzzyTouch = isFuzzyTouchContext(context);
    // Raised just around `previous`, so that ignoresHitTest sees a depth above 0 when it is asked
    // during that call. The two steps must stay paired, or later plain hit tests would count as
    // context ones.
    ++nesting.depth;
    auto hit = previous(view, context);
    --nesting.depth;
    return hit;
}

// Every early exit hands `hit` back unchanged. A null hit accepts any target found; otherwise the
// target must lie inside the view that was hit.
std::shared_ptr<View> windowHitTestForContext(Window& window, const HitTestContext& context, std::shared_ptr<View> hit)
{
    if (!platform::dispatch::isMainThread() || !isFuzzyTouchContext(context) || !context.point)
        return hit;
    auto content = window.contentView();
    if (!content)
        return hit;
    // A touch on the window's frame stays there.
    if (hit && hit == content->superview())
        return hit;
    auto target = nearestTouchTarget(*content, *context.point);
    // Only ever deeper into the view that was hit, never out of it.
    if (target && (!hit || target->isDescendantOf(*hit)))
        return target;
    return hit;
}

bool needsToBecomeFirstResponderOnTouchDown(View& view, const std::function<bool(View&)>& previous)
{
    // Done before the row test, so a touch in a list row moves the menu bar too.
    if (auto window = view.window())
        moveMenuBarToWindowDisplay(*window);
    // Starts at the view itself, so the row view is refused as well as what it contains.
    for (auto above = view.shared_from_this(); above; above = above->superview()) {
        if (isListRow(*above))
            return false;
    }
    return previous(view);
}

bool isFuzzyTouchContext(const HitTestContext& context)
{
    auto& directTouch = platform::appkit::Event::lastInteractionWasDirectTouchHook();
    // The hook is checked before it is called. Without one, no touch counts as direct and the
    // forgiving behaviour stays off.
    if (directTouch.isMissing() || !directTouch())
        return false;
    return context.allowsFuzzyHitTesting.value_or(false);
}

int contextHitTestDepth()
{
    return contextHitTests().depth;
}

bool isInsideFuzzyTouch()
{
    // The depth is needed as well, since the flag is left over from the last outermost test.
    return contextHitTests().depth > 0 && contextHitTests().fuzzyTouch;
}

std::shared_ptr<View> nearestTouchTarget(View& root, CGPoint point)
{
    Search search {point, nullptr, 0};
    searchTargets(root, kNoClip, search);
    return search.best;
}

// Each doubtful case answers false, which leaves the touch with the view: no element, a superview
// without one, an unknown class.
bool isPassiveForTouch(const View& view)
{
    auto& mutableView = const_cast<View&>(view);
    auto* element = vlHelperMaybe(mutableView);
    auto superview = view.superview();
    if (!element || !superview || !vlHelperMaybe(*superview))
        return false;
    auto cls = QXClass(view.className());
    if (!cls || !isPassiveDrawViewClass(*cls))
        return false;
    if (!view.gestureRecognizers().empty())
        return false;
    // A label's class can be passive while this label has a click value; only the instance can
    // tell.
    if (auto* label = dynamic_cast<const QXLabelView*>(&view); label && label->clickValue())
        return false;
    // Dragging and menus set in the markup belong to the single view, so the cached class answer
    // cannot cover them.
    if (const auto& info = element->info(); info && (info->hasKey("qxDragger") || info->hasKey("qxMenuItems")))
        return false;
    return !element->hasBinding("menuItems");
}

bool isPassiveDrawViewClass(const RuntimeClass& cls)
{
    // Unguarded, so main thread only. The first answer for a class stays, even if its members are
    // replaced later.
    static auto& cache = *new std::map<const RuntimeClass*, bool>();
    if (auto found = cache.find(&cls); found != cache.end())
        return found->second;
    auto drawView = QXClass("QXDrawView");
    auto label = QXClass("QXLabelView");
    bool passive = drawView && cls.isSubclassOfClass(*drawView);
    if (passive) {
        // The label's own mouseDown: is accepted because isPassiveForTouch checks the label's
        // click value separately. The other three selectors must be the drawing view's.
        passive = sameImplementation(cls, *drawView, "mouseDown:") || (label && sameImplementation(cls, *label, "mouseDown:"));
        for (const char* selector : {"makeDragger", "rightMouseDown:", "menuForEvent:"})
            passive = passive && sameImplementation(cls, *drawView, selector);
    }
    cache.emplace(&cls, passive);
    return passive;
}

const std::optional<SkyLightFunctions>& loadSkyLightFunctions()
{
    if (skyLightLoaded())
        return skyLightFunctions();
    // Set before the attempt, so that a failed load is not tried again on each touch.
    skyLightLoaded() = true;
    // Present only where the window server's private framework is: never on
    // Linux, whose systems have no such path. A library found there would
    // answer in the platform's own string objects, which nothing here reads,
    // so it counts as missing as well.
    if (void* library = dlopen("/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight", RTLD_LAZY)) {
        dlclose(library);
    }
    skyLightFunctions().reset();
    return skyLightFunctions();
}

void setSkyLightFunctionsForTesting(std::optional<SkyLightFunctions> functions)
{
    // Given functions, the loader returns them as if loaded. Given none, the flag is cleared and
    // the next call loads again.
    skyLightLoaded() = functions.has_value();
    skyLightFunctions() = std::move(functions);
}

void moveMenuBarToWindowDisplay(const Window& window)
{
    const auto& functions = loadSkyLightFunctions();
    if (!functions)
        return;
    const int connection = functions->mainConnectionID();
    auto display = functions->copyManagedDisplayForWindow(connection, window.windowNumber());
    if (!display)
        return;
    auto active = functions->copyActiveMenuBarDisplayIdentifier(connection);
    // Nothing is switched or activated when the menu bar is already on the window's display, which
    // keeps repeated touches there cheap.
    if (!active || *active == *display)
        return;
    auto frontmost = platform::appkit::Workspace::shared().frontmostApplication();
    // Read before the switch, because it decides afterwards whether the application is activated
    // again.
    const bool wasFrontmost = frontmost == std::optional(platform::appkit::RunningApplication::current());
    const uint64_t uptime = platform::dispatch::hostTimeToNanoseconds(platform::dispatch::hostTime());
    functions->setActiveMenuBarDisplayIdentifier(connection, *display, uptime);
    if (wasFrontmost) {
        AppActivity::shared()->appActive.set(true);
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
        (void)platform::appkit::RunningApplication::current().activate(platform::appkit::kApplicationActivateAllWindows);
    }
}
