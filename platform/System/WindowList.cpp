/*
 * Filters the current scene's window list by option bits and maps window level keys to numbers.
 * The list function first settles the cases that return nothing or the scene's value as it stands,
 * then tests each entry in turn, with two helpers reading its layer and on-screen keys. The
 * desktop test uses the same level function callers do, so both agree on the numbers.
 */
#include "platform/System/WindowList.h"

#include "platform/System/WindowServerScene.h"

using platform::foundation::Value;

CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key)
{
    // In 32 bits, base is -2147483648, minimum -2147483647, desktop -2147483627 and desktop icons
    // -2147483607.
    constexpr CGWindowLevel base = std::numeric_limits<CGWindowLevel>::min();
    constexpr CGWindowLevel minimum = base + 1;
    constexpr CGWindowLevel desktop = minimum + 20;
    switch (key) {
    case kCGBaseWindowLevelKey: return base;
    case kCGMinimumWindowLevelKey: return minimum;
    case kCGDesktopWindowLevelKey: return desktop;
    case kCGDesktopIconWindowLevelKey: return desktop + 20;
    case kCGNormalWindowLevelKey: return 0;
    case kCGFloatingWindowLevelKey: return 3;
    case kCGMainMenuWindowLevelKey: return 24;
    case kCGStatusWindowLevelKey: return 25;
    case kCGPopUpMenuWindowLevelKey: return 101;
    case kCGDraggingWindowLevelKey: return 500;
    }
    return 0;
}

namespace {

bool isDesktopElement(const Value& info)
{
    const Value* layer = info.find(kCGWindowLayer);
    if (!layer || !layer->number())
        return false;
    int64_t level = layer->integerValue().value_or(0);
    return level == CGWindowLevelForKey(kCGDesktopWindowLevelKey) || level == CGWindowLevelForKey(kCGDesktopIconWindowLevelKey);
}

bool isOffScreen(const Value& info)
{
    const Value* onScreen = info.find(kCGWindowIsOnscreen);
    // An entry without the key counts as on screen and is kept.
    return onScreen && onScreen->boolValue() == false;
}

} // namespace

std::optional<Value> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow)
{
    auto scene = platform::system::WindowServerScene::current();
    // The including bit takes effect only with a real window id: with the null id it is ignored,
    // and an id without the bit returns nothing.
    const bool including = (option & kCGWindowListOptionIncludingWindow) && relativeToWindow != kCGNullWindowID;
    if (!scene->windows || (relativeToWindow != kCGNullWindowID && !including))
        return std::nullopt;
    const platform::foundation::Array* windows = scene->windows->array();
    if (!windows)
        return scene->windows;
    platform::foundation::Array list;
    for (const Value& info : *windows) {
        if (!info.dictionary())
            return scene->windows;
        if ((option & kCGWindowListOptionOnScreenOnly) && isOffScreen(info))
            continue;
        if ((option & kCGWindowListExcludeDesktopElements) && isDesktopElement(info))
            continue;
        // The other filters have already run: with option 9 (1 | 8), the requested window is left
        // out when it is off screen.
        if (including) {
            const Value* number = info.find(kCGWindowNumber);
            if (!number || number->integerValue() != std::optional<int64_t>(relativeToWindow))
                continue;
        }
        list.append(info);
    }
    return Value(std::move(list));
}
