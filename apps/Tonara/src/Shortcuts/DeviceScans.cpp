// DeviceScans: both scans started as child tasks, each on the main actor, where the scanners live.
#include "DeviceScans.h"

#include "RLYDeviceList.h"
#include "TNBluetooth.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/TaskGroup.h"

using platform::concurrency::Async;
using platform::concurrency::TaskGroup;

namespace {

Async<void> scanNetworkReceivers()
{
    // Each child task hops for itself, so neither relies on where the group happens to run it.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    RLYDeviceList::shared()->performScan(kShortcutsDeviceScanSeconds);
}

Async<void> scanBluetooth()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    TNBluetooth::shared()->performScanWithTimeout(kShortcutsDeviceScanSeconds);
}

Async<void> startBoth(TaskGroup<void>& group)
{
    // The functions are handed over by address and take no arguments, so the child tasks hold no
    // reference into this frame.
    group.addTask(&scanNetworkReceivers);
    group.addTask(&scanBluetooth);
    // Passing this point means that both scan calls have returned. Nothing here depends on which
    // of them ran first.
    co_await group.waitForAll();
}

} // namespace

Async<void> performDeviceScans()
{
    co_await platform::concurrency::withTaskGroup<void>(&startBoth);
}
