// VLAUWindowQueueHelpers: queue calls that never deadlock on their own queue, window-server geometry and screens,
// coalesced performs, transactions without actions, connection proxies and debug lines.
#pragma once

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Geometry.h"
#include "platform/System/WindowList.h"
#include "platform/XPC/XPCConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The platform's window notices that the toolkit does not name publicly.
inline constexpr const char* VLAUWindowWillOrderOffScreenNotification = "NSWindowWillOrderOffScreenNotification";
inline constexpr const char* VLAUWindowDidOrderOffScreenAndFinishAnimatingNotification =
    "NSWindowDidOrderOffScreenAndFinishAnimatingNotification";
inline constexpr const char* VLAUWindowDidOrderOnScreenAndFinishAnimatingNotification =
    "NSWindowDidOrderOnScreenAndFinishAnimatingNotification";

// Queues are told apart by label, which callers keep unique: two queues of
// one label count as the same, and a queue without a label never matches.
// Any thread.
bool VLAUIsDispatchedOnCurrentQueue(const platform::dispatch::Queue& queue);
std::optional<std::string> VLAUCurrentQueueLabel();
// Runs `work` inline when already on `queue`, else synchronously on it.
template<typename F>
auto VLAUSyncUnlessOnCurrentQueue(platform::dispatch::Queue& queue, F&& work) -> std::invoke_result_t<F&>
{
    if (VLAUIsDispatchedOnCurrentQueue(queue))
        return work();
    return queue.sync(std::forward<F>(work));
}
void VLAUAsyncUnlessOnCurrentQueue(platform::dispatch::Queue& queue, std::function<void()> work);

// Each dimension whose whole part is odd goes up to the next even whole
// number (0 when that is negative); an even whole part leaves it as it is.
CGSize VLAURoundedUpToEven(CGSize size);
// Each coordinate to the nearest whole number, halves away from zero.
CGPoint VLAURoundedPoint(CGPoint point);
CGPoint VLAUAddingPoints(CGPoint a, CGPoint b);

// Main thread. The frame's height less its content's.
double VLAUTitleBarHeight(const platform::appkit::Window& window);
// Main thread. The view's bounds on the screen; the zero rectangle without a window.
CGRect VLAUFrameInScreen(const platform::appkit::View& view);
// The screen's "NSScreenNumber", 0 when missing or not a 32-bit number.
uint32_t VLAUScreenDisplayID(const platform::appkit::Screen& screen);

// The window server's list; an empty array when it gives none.
platform::foundation::Value VLAUWindowInfoList(CGWindowListOption options = 8, CGWindowID relativeTo = kCGNullWindowID);
// The entry of one window; an empty dictionary when the server does not know it.
platform::foundation::Value VLAUWindowInfo(CGWindowID window);
// Its bounds (top-left coordinates); the zero rectangle when missing or unreadable.
CGRect VLAUWindowBounds(CGWindowID window);
// Its bounds in bottom-left screen coordinates, every component truncated
// first, against the height of the display holding (0, 0).
CGRect VLAUWindowFrameInScreenCoordinates(CGWindowID window);
// The first screen whose frame holds the window's bottom-left corner.
std::shared_ptr<platform::appkit::Screen> VLAUScreenForWindow(CGWindowID window);

// Once per process: makes a sheet clear its parent's dimming rather than
// apply it, when the platform's sheet-move helper class is there. The flag
// says whether that happened; setting it changes only the flag.
void VLAUInstallSheetDimmingSuppression();
bool VLAUSheetDimmingSuppressed();
void VLAUSetSheetDimmingSuppressed(bool suppressed);

// Main thread. Cancels an earlier perform of `selector` on `receiver` still
// waiting, then performs `work` after `delay` in the event-tracking, common
// and default modes. Later calls within the delay win.
void VLAUPerformCoalesced(const void* receiver, const std::string& selector, double delay, std::function<void()> work);

// Runs `work` inside a transaction with implicit actions off.
void VLAUPerformWithoutActions(const std::function<void()>& work);

// The connection's proxies. The synchronous one's error handler writes
// "file=<file> line=<line> <error>" through VLAUDebugLog.
platform::xpc::Connection::Proxy VLAURemoteProxy(platform::xpc::Connection& connection);
platform::xpc::Connection::Proxy VLAUSynchronousRemoteProxy(platform::xpc::Connection& connection,
    platform::SourceLocation where = platform::SourceLocation::current());
platform::xpc::Connection::Proxy VLAUProxy(platform::xpc::Connection& connection, bool synchronous,
    platform::SourceLocation where = platform::SourceLocation::current());

// "<Type>-<function> <message>" and "<description>-<function> <message>"
// through VLAUDebugLog; the message is built only when the line is.
void VLAUDebugLogType(std::string_view typeName, std::string_view function,
    const std::function<std::string()>& message = {});
void VLAUDebugLogObject(std::string_view description, std::string_view function,
    const std::function<std::string()>& message = {});
