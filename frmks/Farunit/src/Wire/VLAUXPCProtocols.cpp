// VLAUXPCProtocols: method tables of the seven protocols, and the 5-second health ping.
#include "VLAUXPCProtocols.h"

#include "VLAUAccentColor.h"
#include "VLAUDebugLog.h"
#include "VLAUWireTypes.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"

#include <chrono>

using platform::xpc::Interface;
using Classes = std::vector<Interface::ClassList>;

namespace {

// Declares which argument and reply classes each protocol method may carry, converts wire objects
// to and from the form a connection passes, and checks that a peer still answers. The class lists
// here are shared by the interface functions, which build a new Interface on each call. A wire
// object leaves through VLAUCodedObject and comes back through VLAUArchiveOf before its class
// decodes it. VLAUEnforceHealth reads the same tables to learn whether the peer can be pinged at
// all.
const Interface::ClassList kNumber {"NSNumber"};
const Interface::ClassList kString {"NSString"};
// A unit's settings and group names are property lists: the dictionary and every value it may hold.
const Interface::ClassList kDictionary {"NSDictionary", "NSArray", "NSString", "NSNumber", "NSData", "NSDate"};
// Plain structures (insets, sizes) cross as arrays of numbers.
const Interface::ClassList kArray {"NSArray", "NSNumber"};
// Presets and trees are platform types without a kClassName, so their names are spelled out; their
// keyed forms come from VLAUPresetArchive and VLAUParameterTreeArchive.
const Interface::ClassList kPreset {"AUAudioUnitPreset"};
const Interface::ClassList kTree {"AUParameterTree"};
const Interface::ClassList kColor {VLAUAccentColorClassName};
// Taken from the wire classes' own constants, so these lists follow if a class name changes there.
const Interface::ClassList kRegistration {VLAURegistration::kClassName};
const Interface::ClassList kInitialState {VLAUInitialState::kClassName};
const Interface::ClassList kWindowState {VLAUClientWindowState::kClassName};
const Interface::ClassList kPolicy {VLAUViewSizingPolicy::kClassName};
const Interface::ClassList kServiceWindow {VLAUServiceWindowInitialState::kClassName};

constexpr auto kHealthDeadline = std::chrono::seconds(5);

// An empty reply list still declares a reply, one that carries no values. Methods without a reply
// leave that parameter out, so the two forms are not interchangeable.
Interface& addPing(Interface& interface)
{
    return interface.addMethod("pingWithResponse:", {}, Classes {});
}

} // namespace

Interface FarunitHostXPCInterface()
{
    Interface interface("FarunitHostXPCInterface");
    interface.addMethod("applyLaunchContextWithEncodedLaunchContext:", {kString});
    // Five selector parts but four argument lists: the completion is described by the reply list,
    // which is the initial state followed by a number. List order is argument order.
    interface.addMethod("registerWithRegistration:rate:channels:settings:completion:",
        {kRegistration, kNumber, kNumber, kDictionary}, Classes {kInitialState, kNumber});
    interface.addMethod("viewControllerForRegistrationWithRegistration:insets:completion:", {kRegistration, kArray},
        Classes {kServiceWindow});
    interface.addMethod("hostAppThemeChangedWithAccentColor:", {kColor});
    return interface;
}

Interface FarunitClientXPCInterface()
{
    Interface interface("FarunitClientXPCInterface");
    // Optional: a client without it still connects.
    interface.addMethod("runDebugSamplerWithPid:", {kNumber});
    return interface;
}

Interface FarunitHostProcessorXPCInterface()
{
    Interface interface("FarunitHostProcessorXPCInterface");
    interface.addMethod("setSettingsWithSettings:", {kDictionary});
    // The settings part is the reply here, not a second argument: one preset goes in and a
    // dictionary comes back. In getPresetWithPreset: the only part is likewise the reply, so its
    // argument list is empty.
    interface.addMethod("setPresetWithPreset:settings:", {kPreset}, Classes {kDictionary});
    interface.addMethod("getPresetWithPreset:", {}, Classes {kPreset});
    interface.addMethod("setRateWithRate:channels:completion:", {kNumber, kNumber}, Classes {});
    interface.addMethod("getLatencyWithCompletion:", {}, Classes {kNumber});
    interface.addMethod("resetWithCompletion:", {}, Classes {});
    interface.addMethod("setValueWithValue:for:", {kNumber, kNumber});
    interface.addMethod("getValueForParameterWithParam:completion:", {kNumber}, Classes {kNumber});
    interface.addMethod("activate", {});
    return interface;
}

Interface FarunitWrapperUnitXPCInterface()
{
    Interface interface("FarunitWrapperUnitXPCInterface");
    interface.addMethod("settingsDidChangeWithPlist:", {kDictionary});
    interface.addMethod("parameterTreeUpdatedWithTree:groupNames:", {kTree, kDictionary});
    interface.addMethod("parameterTreeUpdatedWithTree:", {kTree});
    return interface;
}

Interface FarunitHostViewControllerXPCInterface()
{
    Interface interface("FarunitHostViewControllerXPCInterface");
    interface.addMethod("clientWindowUpdatedWithState:isLiveResize:liveResizeStep:", {kWindowState, kNumber, kNumber});
    interface.addMethod("prepareForCleanup", {});
    // Both corner-drag replies have the same shape, the array first and the sizing policy second,
    // so a reader must take them by position.
    interface.addMethod("dragResizeCornerBy:reply:", {kArray}, Classes {kArray, kPolicy});
    interface.addMethod("endResizeCornerDragWithReply:", {}, Classes {kArray, kPolicy});
    interface.addMethod("setHandsBackScrollWheel:", {kNumber});
    return interface;
}

Interface FarunitClientViewControllerXPCInterace()
{
    Interface interface("FarunitClientViewControllerXPCInterace");
    interface.addMethod("requestSizeChangeWithSize:sizingPolicy:liveResizeStep:changed:", {kArray, kPolicy, kNumber},
        Classes {kWindowState});
    interface.addMethod("resizeDragDidChangeWithIsDragging:", {kNumber});
    return addPing(interface);
}

Interface VLAUHealthCheckProtocol()
{
    Interface interface("VLAUHealthCheckProtocol");
    return addPing(interface);
}

// The class name is copied out beside the fields, where VLAUArchiveOf later compares the two.
// Endpoints travel in their own member, not inside the fields.
platform::xpc::CodedObject VLAUCodedObject(const VLAUKeyedArchive& archive)
{
    return platform::xpc::CodedObject {archive.className(), archive.root, archive.endpoints};
}

std::optional<VLAUKeyedArchive> VLAUArchiveOf(const platform::xpc::Argument& argument)
{
    const auto* object = std::get_if<platform::xpc::CodedObject>(&argument);
    if (!object)
        return std::nullopt;
    // Rebuilt from fields and endpoints alone, so className() answers from the content and not
    // from the name the object was sent under. An object labelled VLAUClientWindowState whose
    // fields name VLAUViewSizingPolicy yields nothing.
    VLAUKeyedArchive archive {object->fields, object->endpoints};
    // The class the connection admitted is the one the decoder reads.
    if (archive.className() != object->className)
        return std::nullopt;
    return archive;
}

// Sends one ping per call and does not repeat it. The caller returns at once, while a global queue
// thread may block for up to 5 s. The block's copy of the connection keeps it alive until the
// check ends.
void VLAUEnforceHealth(const std::shared_ptr<platform::xpc::Connection>& connection, const Interface& remoteInterface)
{
    if (!connection || !remoteInterface.method("pingWithResponse:"))
        return;
    platform::xpc::Connection::Proxy proxy = connection->remoteObjectProxy();
    platform::dispatch::Queue::global()->async([connection, proxy] {
        // Shared with the reply handler, because an answer may arrive after the wait has given up
        // and this block has returned.
        auto answered = std::make_shared<platform::dispatch::Semaphore>(0);
        // The deadline is set inside the block, so time spent queued does not count against the
        // peer.
        const auto deadline = platform::dispatch::MonotonicClock::now() + kHealthDeadline;
        proxy.call("pingWithResponse:", {}, [answered](platform::xpc::Arguments) { answered->signal(); });
        // Only a reply signals the semaphore. The proxy has no error handler, so a failed call
        // looks the same as silence and also ends in invalidation.
        if (!answered->wait(deadline)) {
            VLAUDebugLog("enforceHealth failed! Invalidating connection");
            connection->invalidate();
        }
    });
}
