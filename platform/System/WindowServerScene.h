// platform::system::WindowServerScene: what the window server shows: screens, the status bar, the window list,
// spaces, the running applications and their accessibility trees, read from a JSON scene file.
#pragma once

// Linux has no window server that answers these questions, so a scene file
// says what one would. The display, window-list, space and Accessibility
// stand-ins beside this file read the current scene; the application kit's
// screens and status bar are built from it. A scene is immutable once read:
// install another to change what is shown (on the main thread; readers on any
// thread keep the scene they took).
//
// The file is a JSON object; every key is optional:
//
//   "screens": [{ "frame": [x, y, w, h] (screen coordinates, y upwards; the
//       first screen is the primary one), "visibleFrame" (the frame when
//       absent), "displayID" (the "NSScreenNumber"; a screen without one has
//       no display), "uuid" (the display's UUID), "backingScaleFactor" }]
//   "mainScreen": index into "screens" (0 when absent), or null: no main screen
//   "statusBarThickness": points (24 when absent)
//   "statusItemsRightEdge": x where this application's status items end (the
//       primary screen's right edge when absent)
//   "windows": [window-info dictionaries, as the window list hands them out
//       ("kCGWindowLayer", "kCGWindowOwnerName", "kCGWindowOwnerPID",
//       "kCGWindowBounds" {"X", "Y", "Width", "Height"}, "kCGWindowAlpha",
//       "kCGWindowIsOnscreen", …), top-left coordinates]; null: the list
//       cannot be read; any other value is handed out as it is
//   "managedDisplaySpaces": any value, handed out as it is by the space query
//       ("Current Space", "type", "Display Identifier" …); absent: it answers none
//   "windowServerFunctions": names of the private window-server functions the
//       process can find ("CGSMainConnectionID", "CGSCopyManagedDisplaySpaces");
//       both when absent
//   "applications": [{ "pid", "bundleIdentifier", "name" }]: installed as the
//       running applications with the scene
//   "frontmostApplication": a pid
//   "accessibility": [{ "pid", "latency" (seconds per attribute read, 0 when
//       absent), "children": [elements] }]
//   element: { "id" (a name for the call log), "AXRole", "AXIdentifier", any
//       other "AX…" attribute (strings, numbers, booleans), "AXPosition"
//       [x, y] and "AXSize" [w, h] (top-left coordinates; another value is
//       kept as a value of the wrong kind), "children" (its "AXChildren"),
//       "latency" (overrides the process's), "failing" (attribute names
//       whose reads fail) }
//
// Unknown keys are errors; numbers must be finite; counts, texts and nesting
// are bounded. An error names the path of the offending value.

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/System/RunningApplications.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::system {

struct SceneScreen {
    CGRect frame{};
    CGRect visibleFrame{};
    std::optional<uint32_t> displayID;
    std::optional<std::string> displayUUID;   // Upper-case text of a valid UUID.
    double backingScaleFactor = 1;
    int maximumFramesPerSecond = 60;   // 60 or 120
};

// One element of an accessibility tree, as the scene describes it.
struct AccessibilityNode {
    std::string name;                                     // "id", or the element's index path
    double latency = 0;                                   // seconds per attribute read
    std::map<std::string, foundation::Value> values;      // plain attributes ("AXRole", "AXIdentifier", …)
    std::optional<CGPoint> position;                      // "AXPosition" as a point value
    std::optional<CGSize> size;                           // "AXSize" as a size value
    bool hasChildren = false;                             // "AXChildren" present as elements
    std::vector<std::shared_ptr<const AccessibilityNode>> children;
    std::set<std::string> failing;
};

class WindowServerScene {
public:
    static constexpr size_t kMaxTextSize = 4 << 20;
    static constexpr size_t kMaxScreens = 32;
    static constexpr size_t kMaxWindows = 4096;
    static constexpr size_t kMaxApplications = 1024;
    static constexpr size_t kMaxElements = 65536;       // in all trees together
    static constexpr size_t kMaxTreeDepth = 64;
    static constexpr double kMaxLatency = 60;           // seconds
    static constexpr double kMaxCoordinate = 1 << 24;   // points, either sign

    std::vector<SceneScreen> screens;
    std::optional<size_t> mainScreen;
    CGFloat statusBarThickness = 24;
    std::optional<CGFloat> statusItemsRightEdge;
    std::optional<foundation::Value> windows = foundation::Value(foundation::Array());
    std::optional<foundation::Value> managedDisplaySpaces;
    std::set<std::string> windowServerFunctions = {"CGSMainConnectionID", "CGSCopyManagedDisplaySpaces"};
    std::optional<std::vector<RunningApplication>> applications;
    std::optional<pid_t> frontmostApplication;
    std::map<pid_t, std::shared_ptr<const AccessibilityNode>> accessibility;   // pid → application element

    [[nodiscard]] static Result<WindowServerScene> read(std::string_view text);
    [[nodiscard]] static Result<WindowServerScene> readFile(const std::string& path);

    // The scene the stand-ins answer from: an empty one (no screens, no
    // windows) until one is installed. Any thread.
    static std::shared_ptr<const WindowServerScene> current();
    // Installs `scene` and, when it lists applications, those as the running
    // applications. Main thread. The application kit's screen stand-in wraps
    // this and tells observers that the screen parameters changed.
    static void setCurrent(std::shared_ptr<const WindowServerScene> scene);

    // The screen with this display number, or none.
    const SceneScreen* screenWithDisplayID(uint32_t displayID) const;
    // The primary screen's frame height (its top edge), 0 without screens.
    CGFloat primaryHeight() const;
};

} // namespace platform::system
