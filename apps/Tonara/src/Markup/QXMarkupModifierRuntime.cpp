// installMarkupModifierRuntime and installFocusRingHooks: the once-flags and their counts.
#include "QXMarkupModifierRuntime.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace {

// A plain int behind a function, set up on first use. Nothing guards it but the main-thread checks
// in the functions that change it.
int& modifierRuntimeCount()
{
    static int count = 0;
    return count;
}

// Returns a reference to the pointer, so the setter can assign through it. Null means that no
// installer is held.
void (*&modifierRuntimeInstaller())()
{
    static void (*installer)() = nullptr;
    return installer;
}

int& focusRingHooksCount()
{
    static int count = 0;
    return count;
}

void (*&focusRingHooksInstaller())()
{
    static void (*installer)() = nullptr;
    return installer;
}

} // namespace

void installMarkupModifierRuntime()
{
    platform::check(platform::dispatch::isMainThread(), "the markup modifier run time installed off the main thread");
    if (modifierRuntimeCount() > 0)
        return;
    // Counted before the installer runs, so an installer that builds markup and comes back here
    // returns at once instead of running itself again.
    ++modifierRuntimeCount();
    if (auto installer = modifierRuntimeInstaller())
        installer();
}

// Install and hand-over may come in either order. If the install came first, the count is already
// 1 and the installer runs here, leaving the count at 1. A null installer only clears the pointer.
void setMarkupModifierRuntimeInstaller(void (*installer)())
{
    platform::check(platform::dispatch::isMainThread(), "the markup modifier run time handed in off the main thread");
    modifierRuntimeInstaller() = installer;
    if (installer && modifierRuntimeCount() > 0)
        installer();
}

bool markupModifierRuntimeInstalled()
{
    return modifierRuntimeCount() > 0;
}

int markupModifierRuntimeInstallCount()
{
    return modifierRuntimeCount();
}

void installFocusRingHooks()
{
    platform::check(platform::dispatch::isMainThread(), "the focus-ring hooks installed off the main thread");
    if (focusRingHooksCount() > 0)
        return;
    // Raised before the call below and before the ring's own installer, so neither can start this
    // install a second time.
    ++focusRingHooksCount();
    // The ring overlay is configured from the info the modifier run time hands on.
    installMarkupModifierRuntime();
    if (auto installer = focusRingHooksInstaller())
        installer();
}

// Running the installer at once keeps the order too: a count above 0 means installFocusRingHooks()
// has already called for the modifier run time.
void setFocusRingHooksInstaller(void (*installer)())
{
    platform::check(platform::dispatch::isMainThread(), "the focus-ring hooks handed in off the main thread");
    focusRingHooksInstaller() = installer;
    if (installer && focusRingHooksCount() > 0)
        installer();
}

bool focusRingHooksInstalled()
{
    return focusRingHooksCount() > 0;
}

int focusRingHooksInstallCount()
{
    return focusRingHooksCount();
}

// Only the counts go back to 0. The installers stay held, so the next install runs them again.
void resetMarkupRuntimeInstallsForTesting()
{
    platform::check(platform::dispatch::isMainThread(), "the markup run time installs reset off the main thread");
    modifierRuntimeCount() = 0;
    focusRingHooksCount() = 0;
}
