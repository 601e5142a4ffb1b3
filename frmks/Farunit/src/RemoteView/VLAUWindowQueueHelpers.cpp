// VLAUWindowQueueHelpers: the queue, geometry, window-server, perform, transaction, proxy and debug-line helpers.
#include "VLAUWindowQueueHelpers.h"

#include "VLAUDebugLog.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/Displays.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

using platform::dispatch::durationFromSeconds;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Gathers small helpers that remote-view code leans on: queue hops, rounding, window-server
// lookups, delayed work, proxies and log lines. The queue helpers rest on comparing labels. The
// window lookups build on each other, from the server's list to one entry, its bounds, then its
// flipped frame or its screen, and failure travels along that path as an empty value or zero
// rectangle. State shared between calls is limited to the sheet-dimming flag and the table of
// waiting performs.
bool VLAUIsDispatchedOnCurrentQueue(const platform::dispatch::Queue& queue)
{
    auto current = VLAUCurrentQueueLabel();
    return current && !queue.label().empty() && *current == queue.label();
}

std::optional<std::string> VLAUCurrentQueueLabel()
{
    std::string label = platform::dispatch::Queue::currentLabel();
    if (label.empty())
        return std::nullopt;
    return label;
}

void VLAUAsyncUnlessOnCurrentQueue(platform::dispatch::Queue& queue, std::function<void()> work)
{
    // On the queue already, the work runs before this returns and ahead of blocks still waiting
    // there; otherwise it runs later. Callers must cope with both orders.
    if (VLAUIsDispatchedOnCurrentQueue(queue))
        work();
    else
        queue.async(std::move(work));
}

namespace {

double roundedUpToEven(double value)
{
    // 100.7 has the whole part 100 and comes back as 100.7, fraction kept. The remainder is
    // compared with 0 and not 1 because fmod(-3, 2) is -1: -3.5 counts as odd, steps to -2 and
    // ends as 0.
    double whole = std::trunc(value);
    if (std::fmod(whole, 2) == 0)
        return value;
    // The next even whole number, so that 101.7 becomes 102 as 101 does.
    double even = whole + 1;
    return even < 0 ? 0 : even;
}

} // namespace

CGSize VLAURoundedUpToEven(CGSize size)
{
    return {roundedUpToEven(size.width), roundedUpToEven(size.height)};
}

CGPoint VLAURoundedPoint(CGPoint point)
{
    return {std::round(point.x), std::round(point.y)};
}

CGPoint VLAUAddingPoints(CGPoint a, CGPoint b)
{
    return {a.x + b.x, a.y + b.y};
}

double VLAUTitleBarHeight(const platform::appkit::Window& window)
{
    CGRect frame = window.frame();
    // The window works out the content for its own frame, so a frame 628 high with content 600
    // high gives 28.
    return frame.size.height - window.contentRectForFrameRect(frame).size.height;
}

CGRect VLAUFrameInScreen(const platform::appkit::View& view)
{
    auto window = view.window();
    if (!window)
        return CGRectZero;
    return window->convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
}

uint32_t VLAUScreenDisplayID(const platform::appkit::Screen& screen)
{
    const Value* number = screen.deviceDescription().find("NSScreenNumber");
    if (!number || !number->isNumber())
        return 0;
    auto integer = number->integerValue();
    // The range is checked before narrowing, since 4294967297 would otherwise wrap to 1 and name
    // another display.
    if (!integer || *integer < 0 || *integer > std::numeric_limits<uint32_t>::max())
        return 0;
    return uint32_t(*integer);
}

Value VLAUWindowInfoList(CGWindowListOption options, CGWindowID relativeTo)
{
    // The server answers for the whole list only; "include window" (8) with a
    // window is that window's own entry.
    constexpr CGWindowListOption kIncludingWindow = 8;
    auto list = CGWindowListCopyWindowInfo(options & ~kIncludingWindow, kCGNullWindowID);
    if (!list || !list->array())
        return Value(Array {});
    // Without a window the whole list is the answer, whether or not the "include window" bit was
    // set.
    if (relativeTo == kCGNullWindowID)
        return *list;
    Array only;
    for (const Value& info : *list->array()) {
        const Value* number = info.find(kCGWindowNumber);
        // An entry whose number cannot be read compares unequal and is skipped. A window asked for
        // without bit 8 matches nothing, so the result is an empty array.
        if (number && number->integerValue() == int64_t(relativeTo) && (options & kIncludingWindow))
            only.append(info);
    }
    return Value(std::move(only));
}

Value VLAUWindowInfo(CGWindowID window)
{
    // Asking with bit 8 narrows the list to this window's entry, so the first element is the one
    // wanted.
    Value list = VLAUWindowInfoList(8, window);
    if (const Value* first = list.at(0); first && first->isDictionary())
        return *first;
    return Value(Dictionary {});
}

CGRect VLAUWindowBounds(CGWindowID window)
{
    Value info = VLAUWindowInfo(window);
    const Value* bounds = info.find(kCGWindowBounds);
    if (!bounds || !bounds->isDictionary())
        return CGRectZero;
    double parts[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const Value* part = bounds->find(keys[i]);
        auto number = part && part->isNumber() ? part->doubleValue() : std::nullopt;
        // One bad component discards the whole rectangle, so callers do not get a mix of real and
        // made-up numbers.
        if (!number || !std::isfinite(*number))
            return CGRectZero;
        parts[i] = *number;
    }
    return CGRectMake(parts[0], parts[1], parts[2], parts[3]);
}

namespace {

// The height of the first display holding (0, 0).
double primaryHeight()
{
    for (const auto& screen : platform::appkit::Screen::screens()) {
        CGRect bounds = CGDisplayBounds(VLAUScreenDisplayID(*screen));
        // The far edges are compared strictly: a display spanning x from -1920 to 0 ends at 0 and
        // does not hold the point.
        if (bounds.origin.x <= 0 && bounds.origin.y <= 0 && CGRectGetMaxX(bounds) > 0 && CGRectGetMaxY(bounds) > 0)
            return bounds.size.height;
    }
    return CGDisplayBounds(0).size.height;
}

} // namespace

CGRect VLAUWindowFrameInScreenCoordinates(CGWindowID window)
{
    CGRect bounds = VLAUWindowBounds(window);
    // The server measures down from the top and the screen up from the bottom, so y is flipped.
    // With a primary height of 900, a window at y 100.6 and 300.6 high becomes 900 - (100 + 300) =
    // 500; truncating after adding would give 499.
    double height = std::trunc(primaryHeight());
    double x = std::trunc(bounds.origin.x);
    double y = std::trunc(bounds.origin.y);
    double width = std::trunc(bounds.size.width);
    double boundsHeight = std::trunc(bounds.size.height);
    return CGRectMake(x, height - (y + boundsHeight), width, boundsHeight);
}

std::shared_ptr<platform::appkit::Screen> VLAUScreenForWindow(CGWindowID window)
{
    CGRect bounds = VLAUWindowBounds(window);
    // Zero bounds mean an unknown window. Flipped, they would become a corner at the primary
    // display's top edge, which a screen placed above it would claim.
    if (CGRectEqualToRect(bounds, CGRectZero))
        return nullptr;
    CGPoint corner {std::trunc(bounds.origin.x),
        std::trunc(primaryHeight()) - std::trunc(bounds.size.height) - std::trunc(bounds.origin.y)};
    for (const auto& screen : platform::appkit::Screen::screens()) {
        CGRect frame = screen->frame();
        // Near edges count and far edges do not, so a corner at x 1440 between two side-by-side
        // screens belongs to the right one. A window whose corner lies off every screen gets null,
        // even if another part of it is visible.
        if (corner.x >= frame.origin.x && corner.x < CGRectGetMaxX(frame) && corner.y >= frame.origin.y
            && corner.y < CGRectGetMaxY(frame))
            return screen;
    }
    return nullptr;
}

namespace {

std::atomic<bool> s_sheetDimmingSuppressed = false;

} // namespace

void VLAUInstallSheetDimmingSuppression()
{
    // Running once keeps a repeated install from overwriting a value set later by hand. The first
    // install does overwrite one set before it.
    static std::once_flag once;
    std::call_once(once, [] {
        // The window toolkit here draws no sheet dimming; a platform that
        // does registers the helper class, declaring the two members it
        // offers for exchange.
        auto helper = platform::runtime::ClassRegistry::lookUpClass("NSSheetMoveHelper");
        bool exchanged = helper && helper->conformsToProtocol("updateDimmingMaterial")
            && helper->conformsToProtocol("clearDimmingMaterial");
        s_sheetDimmingSuppressed = exchanged;
    });
}

bool VLAUSheetDimmingSuppressed()
{
    return s_sheetDimmingSuppressed;
}

void VLAUSetSheetDimmingSuppressed(bool suppressed)
{
    s_sheetDimmingSuppressed = suppressed;
}

namespace {

using PerformKey = std::pair<const void*, std::string>;

// Main thread only.
std::map<PerformKey, std::shared_ptr<platform::dispatch::RunLoopTimer>>& coalescedPerforms()
{
    // Allocated once and not deleted, so no destructor runs on the table at exit.
    static auto* performs = new std::map<PerformKey, std::shared_ptr<platform::dispatch::RunLoopTimer>>;
    return *performs;
}

} // namespace

void VLAUPerformCoalesced(const void* receiver, const std::string& selector, double delay, std::function<void()> work)
{
    using platform::dispatch::RunLoop;
    using platform::dispatch::RunLoopTimer;
    auto& performs = coalescedPerforms();
    // The receiver is just an address for matching; it is not followed or kept alive, so the work
    // must look after the objects it uses.
    PerformKey key {receiver, selector};
    if (auto found = performs.find(key); found != performs.end()) {
        // Erasing alone would drop this table's hold but not stop the timer, so it is invalidated
        // first.
        found->second->invalidate();
        performs.erase(found);
    }
    // A negative delay counts as 0.
    auto fireDate = platform::dispatch::MonotonicClock::now()
        + durationFromSeconds(std::max(0.0, delay));
    auto timer = RunLoopTimer::create(fireDate, platform::dispatch::Duration::zero(),
        [key, work = std::move(work)](RunLoopTimer& fired) {
            auto& performs = coalescedPerforms();
            // The entry goes before the work runs, so the work may schedule the same key again
            // without losing the new timer. Comparing the timer itself keeps an older one from
            // removing its replacement.
            if (auto found = performs.find(key); found != performs.end() && found->second.get() == &fired)
                performs.erase(found);
            work();
        });
    // emplace leaves an existing entry alone, so it depends on the erase above having freed the
    // key.
    performs.emplace(key, timer);
    // The common modes cover event tracking and the default mode.
    RunLoop::main().addTimer(timer, RunLoop::kCommonModes);
}

void VLAUPerformWithoutActions(const std::function<void()>& work)
{
    platform::quartz::Transaction::begin();
    // This must follow begin(), or it would turn off actions in the caller's surrounding
    // transaction.
    platform::quartz::Transaction::setDisableActions(true);
    work();
    platform::quartz::Transaction::commit();
}

platform::xpc::Connection::Proxy VLAURemoteProxy(platform::xpc::Connection& connection)
{
    return connection.remoteObjectProxy();
}

platform::xpc::Connection::Proxy VLAUSynchronousRemoteProxy(platform::xpc::Connection& connection,
    platform::SourceLocation where)
{
    // The file name is copied into the handler, which may run after the caller's location is gone.
    return connection.synchronousRemoteObjectProxyWithErrorHandler(
        [file = std::string(where.file), line = where.line](const platform::foundation::ErrorValue& error) {
            VLAUDebugLog("file=" + file + " line=" + std::to_string(line) + " " + error.description());
        });
}

platform::xpc::Connection::Proxy VLAUProxy(platform::xpc::Connection& connection, bool synchronous,
    platform::SourceLocation where)
{
    // The location is passed on explicitly; the default argument would record this line instead of
    // the caller's.
    return synchronous ? VLAUSynchronousRemoteProxy(connection, where) : VLAURemoteProxy(connection);
}

namespace {

void debugLine(std::string_view prefix, std::string_view function, const std::function<std::string()>& message)
{
    if (!VLAUDebugLogger::sharedLogger()->enabled())
        return;
    std::string line(prefix);
    line += "-";
    line += function;
    line += " ";
    // Calling an empty function object would throw, so a line without a message ends after the
    // space.
    if (message)
        line += message();
    VLAUDebugLog(line);
}

} // namespace

void VLAUDebugLogType(std::string_view typeName, std::string_view function, const std::function<std::string()>& message)
{
    // The unqualified name: what follows the last "::" or ".".
    size_t cut = typeName.find_last_of(":.");
    // The cut is made by character, not by parsing: "ns::Outer.Inner" gives "Inner".
    debugLine(cut == std::string_view::npos ? typeName : typeName.substr(cut + 1), function, message);
}

void VLAUDebugLogObject(std::string_view description, std::string_view function,
    const std::function<std::string()>& message)
{
    // A description is used whole, since cutting at ":" would break text such as "<Window: 0x10>".
    debugLine(description, function, message);
}
