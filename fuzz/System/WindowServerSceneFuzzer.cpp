// WindowServerSceneFuzzer: scene files of any bytes, read and, when accepted, installed and asked every question
// the stand-ins answer from them.
#include "platform/System/AccessibilityElements.h"
#include "platform/System/Displays.h"
#include "platform/System/WindowList.h"
#include "platform/System/WindowServerScene.h"
#include "platform/System/WindowServerSpaces.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Reads the input as a window server scene, installs it as the current one and queries displays,
// windows, spaces and accessibility elements. Those calls take no scene argument, so the scene has
// to be installed before them and is taken down after the last. walk visits an application's
// element tree depth first, reading a few attributes of each element before its children.
void walk(const AXUIElementRef& element)
{
    AXAttributeValue value;
    for (const char* attribute : {kAXRoleAttribute, kAXIdentifierAttribute, kAXPositionAttribute, kAXSizeAttribute}) {
        if (AXUIElementCopyAttributeValue(element, attribute, value) == kAXErrorSuccess) {
            // The loop does not track which attribute it holds, so each AXValueRef is tried both
            // as a point and as a size.
            if (auto* axValue = std::get_if<AXValueRef>(&value)) {
                CGRect rect;
                (void)AXValueGetValue(*axValue, kAXValueCGPointType, &rect.origin);
                (void)AXValueGetValue(*axValue, kAXValueCGSizeType, &rect.size);
            }
        }
    }
    // Each recursive call has its own value, so the vector being iterated here is not overwritten
    // by the children's reads.
    if (AXUIElementCopyAttributeValue(element, kAXChildrenAttribute, value) == kAXErrorSuccess) {
        if (auto* children = std::get_if<std::vector<AXUIElementRef>>(&value)) {
            for (const AXUIElementRef& child : *children)
                walk(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::system::WindowServerScene;
    auto scene = WindowServerScene::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!scene)
        return 0;
    scene.value().applications.reset();   // the running applications are not this target's business
    auto installed = std::make_shared<WindowServerScene>(std::move(scene.value()));
    WindowServerScene::setCurrent(installed);
    for (const auto& screen : installed->screens) {
        if (screen.displayID) {
            (void)CGDisplayBounds(*screen.displayID);
            (void)CGDisplayCreateUUIDFromDisplayID(*screen.displayID);
        }
    }
    (void)CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    // The function is looked up by name at run time, and a null result skips the call.
    if (auto copySpaces = reinterpret_cast<CGSCopyManagedDisplaySpacesFunction>(
            platform::system::lookUpWindowServerFunction("CGSCopyManagedDisplaySpaces")))
        (void)copySpaces(0x1d03);
    // Only the pid is used: the elements are reached through the accessibility calls, not from the
    // stored tree.
    for (const auto& [pid, tree] : installed->accessibility)
        walk(AXUIElementCreateApplication(pid));
    platform::system::clearAccessibilityCalls();
    // A refused input returns before anything is installed, so only this path has a scene to take
    // down.
    WindowServerScene::setCurrent(nullptr);
    return 0;
}
