// platform::system::OSDFramework: the private on-screen display framework as a recorder: present or absent, and every image its manager shows.
#pragma once

// The platform's own volume display is a private framework loaded as a
// bundle from kBundlePath, whose class "OSDManager" shows an image with a
// row of segments on a display until it fades. Linux has none, so the
// framework is absent until a test installs it (with or without its manager
// class); a manager then records each image it is asked to show, in order.
// Any thread.
//
//     OSDFramework::setPresence(OSDFramework::Presence::Installed);
//     if (OSDFramework::loadBundle(OSDFramework::kBundlePath) && OSDFramework::hasClass("OSDManager"))
//         auto manager = OSDFramework::makeManager();

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::system {

// One showImage: call as the manager received it.
struct OSDImageRequest {
    int64_t image = 0;
    uint32_t displayID = 0;
    int64_t priority = 0;
    int64_t msecUntilFade = 0;
    int64_t filledChiclets = 0;
    int64_t totalChiclets = 0;
    bool locked = false;
    friend bool operator==(const OSDImageRequest&, const OSDImageRequest&) = default;
};

// The framework's manager object.
class OSDManager {
public:
    void showImage(int64_t image, uint32_t onDisplayID, int64_t priority, int64_t msecUntilFade, int64_t filledChiclets,
        int64_t totalChiclets, bool locked);
};

class OSDFramework {
public:
    static constexpr const char* kBundlePath = "/System/Library/PrivateFrameworks/OSD.framework";
    static constexpr const char* kManagerClassName = "OSDManager";

    enum class Presence { Absent, InstalledWithoutManager, Installed };
    static void setPresence(Presence presence);

    // True when the framework is installed at `path`.
    static bool loadBundle(std::string_view path);
    // Whether a loaded framework has the class.
    static bool hasClass(std::string_view name);
    // A new manager; nothing unless the framework is loaded with its manager class.
    static std::shared_ptr<OSDManager> makeManager();

    static std::vector<OSDImageRequest> requests();
    static int bundleLoads();
    // Absent, nothing loaded and nothing recorded.
    static void reset();
};

} // namespace platform::system
