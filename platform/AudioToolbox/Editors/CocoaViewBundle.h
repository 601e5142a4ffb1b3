// CocoaViewBundle: the bundles a unit's Cocoa UI property names, and the view factory classes they hold.
#pragma once

// A version-2 unit says where its editor lives: a bundle's location and a
// factory class's name (kAudioUnitProperty_CocoaUI). A host opens the bundle
// at that location, makes an object of the class and asks it for the view.
// Nothing is loaded from disk here: bundles are installed under their
// location by the code that holds their classes (the built-in test units'
// bundle is there from the start). Main thread.
//
//     auto bundle = CocoaViewBundle::atPath(location);
//     auto factory = bundle ? bundle->makeFactory(className) : nullptr;
//     auto view = factory ? factory->uiViewForAudioUnit(unit, CGSizeMake(100, 100)) : nullptr;

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/AudioUnitParameters.h"
#include "platform/Foundation/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform::appkit {
class View;
}

namespace platform::audiotoolbox {

class CocoaViewFactory {
public:
    virtual ~CocoaViewFactory() = default;
    // The editor of `unit`, about `preferredSize` when it can choose; null
    // when it makes none. A faulty editor may throw.
    virtual std::shared_ptr<appkit::View> uiViewForAudioUnit(AudioUnit unit, CGSize preferredSize) = 0;
};

class CocoaViewBundle {
public:
    using FactoryMaker = std::function<std::shared_ptr<CocoaViewFactory>()>;

    explicit CocoaViewBundle(std::string path, std::map<std::string, FactoryMaker, std::less<>> classes)
        : m_path(std::move(path)), m_classes(std::move(classes)) { }

    // The bundle installed at `path`, or null.
    static std::shared_ptr<CocoaViewBundle> atPath(std::string_view path);
    // Replaces any bundle at the same location.
    static void install(std::shared_ptr<CocoaViewBundle> bundle);
    static void uninstall(std::string_view path);

    const std::string& path() const { return m_path; }
    // A new object of the class named `className`, or null when the bundle has no such class.
    std::shared_ptr<CocoaViewFactory> makeFactory(std::string_view className) const;

private:
    const std::string m_path;
    const std::map<std::string, FactoryMaker, std::less<>> m_classes;
};

} // namespace platform::audiotoolbox
