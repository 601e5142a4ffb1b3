// VLAUSubUnitEditorViews: the three sources of a sub-unit's editor and the wait for a sub-unit that is not ready.
#include "VLAUSubUnitEditorViews.h"

#include "FarunitWrapperUnit.h"
#include "VLAUDebugLog.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "VLAUViewTree.h"

#include "platform/AppKit/Button.h"
#include "platform/AudioToolbox/Editors/CocoaViewBundle.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"

#include <cmath>
#include <exception>
#include <set>
#include <vector>

using platform::appkit::View;
using platform::appkit::ViewController;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::foundation::Value;

namespace {

// The window toolkit's version here; layer backing is kept on above 1561.
constexpr double kAppKitVersionNumber = 2575;

// Puts the name in place of the first "%@" only; a format without one is logged as it stands.
void logForUnit(const char* format, const std::string& name)
{
    std::string line(format);
    if (auto at = line.find("%@"); at != std::string::npos)
        line.replace(at, 2, name);
    VLAUDebugLog(line);
}

void doWork(VLAUSubUnit& subUnit, const VLAUSubUnit::ViewCompletion& completion, const VLAUEdgeInsets& insets,
    bool visualizer);

// The view-controller blocks handed to units that have not called them yet. Main thread.
std::set<std::shared_ptr<VLAUViewControllerBlock>>& pendingBlocks()
{
    // Allocated once and never freed, so a unit that calls its block while the process exits still
    // finds the set.
    static auto* blocks = new std::set<std::shared_ptr<VLAUViewControllerBlock>>;
    return *blocks;
}

// Waits on the main queue until the sub-unit is ready, its unit is disabled or the deadline passed.
void waitUntilReady(std::weak_ptr<VLAUSubUnit> weak, VLAUSubUnit::ViewCompletion completion, VLAUEdgeInsets insets,
    bool visualizer, platform::dispatch::TimePoint deadline)
{
    // Each round checks once and queues the next, so the main queue stays free between checks. The
    // deadline is passed along unchanged, which keeps the total wait bounded however many rounds
    // run. The weak pointer lets the sub-unit go away during the wait; the requester then still
    // gets its answer, with nulls.
    Queue::main()->after(VLAUSubUnitEditorViews::kReadyPoll, [weak, completion, insets, visualizer, deadline] {
        auto subUnit = weak.lock();
        if (!subUnit) {
            completion(nullptr, nullptr);
            return;
        }
        // Both values are read once so that the two tests below agree. Ready and in time goes on
        // to the editor, enabled and in time but not yet valid waits again, and all else ends with
        // nulls. A sub-unit that turns valid only after the deadline therefore gets no editor from
        // this request.
        const bool enabled = subUnit->descriptor()->enabled();
        const bool inTime = MonotonicClock::now() < deadline;
        if (enabled && subUnit->valid() && inTime) {
            doWork(*subUnit, completion, insets, visualizer);
            return;
        }
        if (enabled && inTime) {
            waitUntilReady(weak, completion, insets, visualizer, deadline);
            return;
        }
        completion(nullptr, nullptr);
    });
}

// The unit's policy applies to units older than its "version" (or to every version without one).
void applyPolicy(VLAUSubUnit& subUnit, View& view)
{
    const auto policy = VLAUDescriptor_policy(*subUnit.descriptor());
    if (!policy || !policy->isDictionary())
        return;
    if (const Value* version = policy->find("version")) {
        // With a "version" of 3, a unit at version 2 gets the policy and one at version 3 or later
        // does not. A "version" that does not read as a number sets no limit.
        const auto limit = version->doubleValue();
        if (limit && double(subUnit.descriptor()->version()) >= *limit)
            return;
    }
    // Gives three answers: true, false, or nothing when the key is absent or not a boolean. The
    // tests below compare with false, so a missing key changes nothing.
    auto flag = [&](const char* key) -> std::optional<bool> {
        const Value* entry = policy->find(key);
        return entry ? entry->boolValue() : std::nullopt;
    };
    if (flag("wantsBestResolutionOpenGLSurface") == false)
        VLAUSetUsesBestResolutionOpenGLSurfaceForView(view, false);
    // With the version constant above, the first test does not hold, so only an explicit false for
    // "wantsLayer" gets here. The loop starts at the superview: the view's own layer setting is
    // left alone, and a view that is in no container has nothing to change.
    if (std::floor(kAppKitVersionNumber) <= 1561 || flag("wantsLayer") == false)
        for (auto superview = view.superview(); superview; superview = superview->superview())
            superview->setWantsLayer(false);
}

// Every details button of the tree that is not on, clicked twice; found before any is clicked, as a click may change
// the tree.
void toggleDetailsTwice(View& view)
{
    // Shared pointers keep every collected button alive even if an earlier click takes it out of
    // the tree.
    std::vector<std::shared_ptr<platform::appkit::Button>> buttons;
    VLAUTraverseLayers(view, [&](const VLAUTreeObject& object) {
        auto* button = dynamic_cast<platform::appkit::Button*>(object.view);
        if (button && button->action() == "toggleShowDetails:" && button->state() != platform::appkit::ControlState::On)
            buttons.push_back(std::static_pointer_cast<platform::appkit::Button>(button->shared_from_this()));
    });
    for (const auto& button : buttons) {
        button->performClick();
        button->performClick();
    }
}

// The view is handed over before its surface and layer settings are made, because the layer part
// of the policy walks up the superviews, which the view has only once the receiver has installed
// it. The default comes first of all, so that it is in place when the unit's own view code runs.
void cocoaView(VLAUSubUnit& subUnit, const VLAUSubUnit::ViewCompletion& completion)
{
    platform::foundation::Dictionary suppress;
    suppress.set("NSOpenGLContextSuppressThreadAssertions", Value(true));
    platform::defaults::registerDefaults(suppress);
    auto view = VLAUSubUnitEditorViews::getV2CocoaAudioUnitView(subUnit);
    if (!view) {
        completion(nullptr, nullptr);
        return;
    }
    // This unit's editor lays its details out only once they were shown and hidden again.
    if (subUnit.descriptor()->uid() == "aufx.appl.raac")
        toggleDetailsTwice(*view);
    completion(view, nullptr);
    // Best resolution is the general setting and the policy may take it back, so this has to come
    // before applyPolicy.
    VLAUSetUsesBestResolutionOpenGLSurfaceForView(*view, true);
    applyPolicy(subUnit, *view);
    VLAUEnsureFunctionalRemoteView(*view);
}

// Asks the unit for its controller through a property whose value is a callback. Each path ends in
// one completion: at once with nulls when there is no unit or no such property, otherwise through
// the block, whether the unit calls it now, later, or setting the property fails.
void unitViewController(VLAUSubUnit& subUnit, const VLAUSubUnit::ViewCompletion& completion)
{
    AudioUnit unit = subUnit.audioUnit();
    if (!unit) {
        completion(nullptr, nullptr);
        return;
    }
    (void)subUnit.settings();
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus info = AudioUnitGetPropertyInfo(
        unit, kAudioUnitProperty_RequestViewController, kAudioUnitScope_Global, 0, &size, &writable);
    if (info != noErr || size == 0) {
        logForUnit("No view controller for Audio Unit: %@", subUnit.descriptor()->name());
        completion(nullptr, nullptr);
        return;
    }
    // The unit holds a plain pointer to the block: it lives here until the unit called it, and answers once.
    auto block = std::make_shared<VLAUViewControllerBlock>();
    // Registered before the property is set, since the unit may call the block during that very
    // call.
    pendingBlocks().insert(block);
    std::weak_ptr<VLAUViewControllerBlock> weakBlock = block;
    *block = [completion, weakBlock](std::shared_ptr<ViewController> controller) {
        // The block refers to itself weakly, as a strong capture would keep it alive for ever. The
        // local strong pointer matters as well: erasing drops the set's reference, and without it
        // the function would be destroyed while it runs. A second call finds nothing to erase and
        // returns without another completion.
        auto held = weakBlock.lock();
        if (!held || !pendingBlocks().erase(held))
            return;
        std::shared_ptr<View> view = controller ? controller->view() : nullptr;
        completion(view, controller);
    };
    // The property's value is the pointer itself, so its address and the size of a pointer are
    // passed, not those of the block.
    VLAUViewControllerBlock* data = block.get();
    const OSStatus set = AudioUnitSetProperty(
        unit, kAudioUnitProperty_RequestViewController, kAudioUnitScope_Global, 0, &data, sizeof data);
    // The failure is answered through the block too, which removes it from the pending set. If the
    // unit had already called it before returning the error, this call does nothing.
    if (set != noErr) {
        logForUnit("Failed to get AUv3 view controller Audio Unit: %@", subUnit.descriptor()->name());
        (*block)(nullptr);
    }
}

void doWork(VLAUSubUnit& subUnit, const VLAUSubUnit::ViewCompletion& completion, const VLAUEdgeInsets& insets,
    bool visualizer)
{
    // The proxy unit comes first because it fetches the editor from the other process itself;
    // insets and the visualizer flag must be set before the request. The last two routes know
    // neither.
    if (auto wrapper = std::dynamic_pointer_cast<FarunitWrapperUnit>(subUnit.wrapperUnit())) {
        wrapper->setViewInsets(FarunitWrapperEdgeInsets {insets.top, insets.left, insets.bottom, insets.right});
        wrapper->setVisualizer(visualizer);
        wrapper->requestEditorViewController([completion](std::shared_ptr<ViewController> controller) {
            std::shared_ptr<View> view = controller ? controller->view() : nullptr;
            completion(view, controller);
        });
        return;
    }
    // Only a unit in this process that offers no view controller takes the Cocoa route. A missing
    // audio unit also ends up there, as hasV3View is false for it, and is answered with nulls.
    if (!subUnit.isRemotelyHosted() && !VLAUSubUnitEditorViews::hasV3View(subUnit)) {
        cocoaView(subUnit, completion);
        return;
    }
    unitViewController(subUnit, completion);
}

} // namespace

// Goes one level deep: surfaces further down the tree keep their setting.
void VLAUSetUsesBestResolutionOpenGLSurfaceForView(View& view, bool wants)
{
    if (auto* surface = dynamic_cast<VLAUOpenGLSurfaceView*>(&view))
        surface->setWantsBestResolutionOpenGLSurface(wants);
    for (const auto& subview : view.subviews())
        if (auto* surface = dynamic_cast<VLAUOpenGLSurfaceView*>(subview.get()))
            surface->setWantsBestResolutionOpenGLSurface(wants);
}

namespace VLAUSubUnitEditorViews {

void install()
{
    VLAUSubUnit::setViewSource(&getView);
}

void getView(VLAUSubUnit& subUnit, VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer)
{
    if (subUnit.descriptor()->enabled() && subUnit.valid()) {
        doWork(subUnit, completion, insets, visualizer);
        return;
    }
    const auto deadline = MonotonicClock::now() + kReadyWait;
    // A disabled unit is not waited for. Its answer is still sent through the main queue, so here
    // the completion runs after this call has returned, unlike the ready case above.
    if (!subUnit.descriptor()->enabled()) {
        Queue::main()->async([completion] { completion(nullptr, nullptr); });
        return;
    }
    waitUntilReady(subUnit.weak_from_this(), std::move(completion), insets, visualizer, deadline);
}

bool hasV3View(VLAUSubUnit& subUnit)
{
    AudioUnit unit = subUnit.audioUnit();
    if (!unit)
        return false;
    UInt32 size = 0;
    Boolean writable = false;
    // The property has to be writable because the request is made by setting it. A unit that
    // merely reports it does not count as having such an editor.
    return AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_RequestViewController, kAudioUnitScope_Global, 0, &size, &writable)
        == noErr
        && writable && size != 0;
}

std::shared_ptr<View> getV2CocoaAudioUnitView(VLAUSubUnit& subUnit)
{
    AudioUnit unit = subUnit.audioUnit();
    const std::string name = subUnit.descriptor()->name();
    if (!unit)
        return nullptr;
    // Works in steps that each depend on the one before: the property exists, its data can be
    // read, the bundle loads, the factory class is found, the factory makes a view. The first step
    // that fails ends it with null.
    UInt32 size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size, &writable) != noErr
        || size == 0) {
        logForUnit("No Cocoa UI found for Audio Unit: %@", name);
        return nullptr;
    }
    AudioUnitCocoaViewInfo info;
    UInt32 read = sizeof info;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &read) != noErr) {
        logForUnit("Failed to get data for Cocoa UI of Audio Unit: %@", name);
        return nullptr;
    }
    // The references are ours once read: adopt both, whatever happens next.
    auto location = platform::coreaudio::adoptObjectReference(&info.mCocoaAUViewBundleLocation);
    auto className = platform::coreaudio::adoptObjectReference(&info.mCocoaAUViewClass[0]);
    if (read < sizeof info)
        return nullptr;
    const std::string* path = location ? location->string() : nullptr;
    auto bundle = path ? platform::audiotoolbox::CocoaViewBundle::atPath(*path) : nullptr;
    if (!bundle) {
        logForUnit("Failed to load bundle for Cocoa UI of Audio Unit: %@", name);
        return nullptr;
    }
    const std::string* factoryName = className ? className->string() : nullptr;
    auto factory = factoryName ? bundle->makeFactory(*factoryName) : nullptr;
    if (!factory) {
        logForUnit("Failed to load factory class for Cocoa UI of Audio Unit: %@", name);
        return nullptr;
    }
    std::shared_ptr<View> view;
    // The factory is the unit's own code. An exception from it must not pass through the host, so
    // it is logged and the view stays null, which the check below reports like any other failure.
    // The 100 by 100 is only the size passed along with the request.
    try {
        view = factory->uiViewForAudioUnit(unit, CGSizeMake(100, 100));
    } catch (const std::exception& exception) {
        VLAUDebugLog(std::string("uiViewForAudioUnit:withSize: got exception: ") + exception.what());
    } catch (...) {
        VLAUDebugLog("uiViewForAudioUnit:withSize: got exception: (unknown)");
    }
    if (!view)
        logForUnit("Failed to instantiate Cocoa UI view for Audio Unit: %@", name);
    return view;
}

} // namespace VLAUSubUnitEditorViews

namespace {

// Installed with the library's object, as the proxy unit is.
[[maybe_unused]] const bool kInstalled = [] {
    // The constant exists for its initialiser, which runs when the library's static objects are
    // set up; no other code here has to call install().
    VLAUSubUnitEditorViews::install();
    return true;
}();

} // namespace
