// CocoaViewBundle: the installed bundles by location, the built-in test units' bundle among them.
#include "platform/AudioToolbox/Editors/CocoaViewBundle.h"

#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/Editors/TestUnitEditors.h"

#include <mutex>

namespace platform::audiotoolbox {

namespace {

// Keeps one process-wide map from location to bundle, which the static methods read and change
// under its mutex. The map is made on first use with the built-in bundle already in it. A lookup
// goes from atPath() to makeFactory(), which runs the maker stored for the class name, and the
// factory made for the built-in class returns an editor in the style in force at that call.
class TestEditorFactory final : public CocoaViewFactory {
public:
    std::shared_ptr<appkit::View> uiViewForAudioUnit(AudioUnit unit, CGSize) override
    {
        return TestUnitEditors::makeEditor(TestUnitEditors::style(), unit);
    }
};

struct Bundles {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CocoaViewBundle>, std::less<>> byPath;

    Bundles()
    {
        auto builtIn = std::make_shared<CocoaViewBundle>(kBuiltInEditorBundle,
            std::map<std::string, CocoaViewBundle::FactoryMaker, std::less<>> {
                {kBuiltInEditorClass, [] { return std::make_shared<TestEditorFactory>(); }},
            });
        byPath.emplace(builtIn->path(), builtIn);
    }
};

Bundles& bundles()
{
    static auto* instance = new Bundles;   // Reachable from queue threads at exit: never destroyed.
    return *instance;
}

} // namespace

std::shared_ptr<CocoaViewBundle> CocoaViewBundle::atPath(std::string_view path)
{
    auto& state = bundles();
    std::lock_guard lock(state.mutex);
    auto found = state.byPath.find(path);
    // The caller gets a shared pointer of its own, so the bundle outlives a later uninstall() or
    // replacement.
    return found == state.byPath.end() ? nullptr : found->second;
}

void CocoaViewBundle::install(std::shared_ptr<CocoaViewBundle> bundle)
{
    if (!bundle)
        return;
    auto& state = bundles();
    std::lock_guard lock(state.mutex);
    state.byPath.insert_or_assign(bundle->path(), bundle);
}

void CocoaViewBundle::uninstall(std::string_view path)
{
    auto& state = bundles();
    std::lock_guard lock(state.mutex);
    // Found first and erased by iterator: erasing by a string_view key needs C++23.
    if (auto found = state.byPath.find(path); found != state.byPath.end())
        state.byPath.erase(found);
}

std::shared_ptr<CocoaViewFactory> CocoaViewBundle::makeFactory(std::string_view className) const
{
    auto found = m_classes.find(className);
    // An empty maker counts as no class, since calling it would throw.
    if (found == m_classes.end() || !found->second)
        return nullptr;
    return found->second();
}

} // namespace platform::audiotoolbox
