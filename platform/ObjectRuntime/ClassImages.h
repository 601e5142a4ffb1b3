// platform::runtime::ClassImages: the image each registered class was loaded from, and the classes listed image by
// image, as a runtime enumerates the classes of its loaded images.
#pragma once

// A class lives in one image: the platform's own classes in the system's
// images (a process finds those in the shared cache), ours in an image of
// our own. A class nobody tagged is in the untagged image, which is not the
// system's. Images come in the order their first class was registered, and
// each image's classes in the order they were registered. Any thread.
//
//     setClassImage(*ClassRegistry::declareClass("NSView", "NSObject"), {"AppKit", true});
//     for (const auto& cls : classesInImageOrder())
//         if (!classImage(*cls).system) ...

#include <memory>
#include <string>
#include <vector>

#include "platform/ObjectRuntime/ClassRegistry.h"

namespace platform::runtime {

struct ClassImage {
    std::string tag;
    bool system = false;   // In the system's shared images.
    bool operator==(const ClassImage&) const = default;
};

// Tags a class with its image; a later tag replaces an earlier one.
void setClassImage(const RuntimeClass& cls, ClassImage image);
// The untagged image for a class never tagged.
ClassImage classImage(const RuntimeClass& cls);
// Every registered class, image by image.
std::vector<std::shared_ptr<RuntimeClass>> classesInImageOrder();

} // namespace platform::runtime
