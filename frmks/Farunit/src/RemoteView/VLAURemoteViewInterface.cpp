// VLAURemoteViewInterface: the message tables of both protocols and the check of arriving arguments.
#include "VLAURemoteViewInterface.h"

#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/FenceSupport.h"

#include <limits>
#include <string_view>

using platform::Result;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Endpoint;
using Kind = VLAURemoteViewArgumentType::Kind;
using Type = VLAURemoteViewArgumentType;

namespace {

const Type kInteger {Kind::Integer, {}};
const Type kUnsigned {Kind::Unsigned, {}};
const Type kBool {Kind::Bool, {}};
const Type kDouble {Kind::Double, {}};
const Type kPoint {Kind::Point, {}};
const Type kSize {Kind::Size, {}};
const Type kRect {Kind::Rect, {}};
const Type kInsets {Kind::EdgeInsets, {}};
const Type kEndpoint {Kind::Endpoint, {}};
const Type kFence {Kind::Fence, {}};

Type object(VLAURemoteViewClassSet classes) { return Type{Kind::Object, std::move(classes)}; }
Type allowed() { return object(VLAURemoteViewInterface::allowedClasses()); }

bool isOurs(const std::string& className)
{
    static const VLAURemoteViewClassSet propertyList(platform::foundation::KeyedUnarchiver::propertyListClasses().begin(),
        platform::foundation::KeyedUnarchiver::propertyListClasses().end());
    return !propertyList.contains(className) && className != "NSError";
}

// What the transport admits for an argument: our objects are dictionaries of
// property-list values, so it admits those and we look closer afterwards.
platform::xpc::Interface::ClassList transportClasses(const Type& type)
{
    switch (type.kind) {
    case Kind::Object: {
        platform::xpc::Interface::ClassList classes;
        bool anyOurs = false;
        for (const std::string& name : type.classes) {
            if (isOurs(name))
                anyOurs = true;
            else
                classes.push_back(name);
        }
        if (anyOurs)
            return platform::foundation::KeyedUnarchiver::propertyListClasses();
        return classes;
    }
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Bool:
    case Kind::Double:
        return {"NSNumber"};
    case Kind::Point:
    case Kind::Size:
    case Kind::Rect:
    case Kind::EdgeInsets:
        return {"NSArray", "NSNumber"};
    case Kind::Endpoint:
        return {platform::xpc::kEndpointClass};
    case Kind::Fence:
        if (VLAURemoteViewInterface::fencesAvailable())
            return {platform::xpc::kEndpointClass};
        return {};
    }
    return {};
}

Result<void> checkOne(const Type& type, const platform::xpc::Argument& argument)
{
    const Value* value = std::get_if<Value>(&argument);
    const bool isEndpoint = std::holds_alternative<Endpoint>(argument);
    switch (type.kind) {
    case Kind::Endpoint:
        if (isEndpoint || (value && value->isNull()))
            return {};
        return VLAURemoteViewDecodingError("endpoint");
    case Kind::Fence:
        if ((isEndpoint && VLAURemoteViewInterface::fencesAvailable()) || (value && value->isNull()))
            return {};
        return VLAURemoteViewDecodingError("fence");
    default:
        break;
    }
    if (!value)
        return VLAURemoteViewDecodingError("endpoint where a value belongs");
    switch (type.kind) {
    case Kind::Object:
        return VLAURemoteViewCheckValue(*value, type.classes);
    case Kind::Integer:
        if (value->isNumber() && value->integerValue())
            return {};
        return VLAURemoteViewDecodingError("integer");
    case Kind::Unsigned:
        if (value->isNumber() && value->integerValue() && *value->integerValue() >= 0)
            return {};
        return VLAURemoteViewDecodingError("unsigned integer");
    case Kind::Bool:
        if (value->isBoolean() || (value->isNumber() && value->integerValue()))
            return {};
        return VLAURemoteViewDecodingError("boolean");
    case Kind::Double:
        if (value->isNumber() && value->doubleValue())
            return {};
        return VLAURemoteViewDecodingError("double");
    case Kind::Point:
        return VLAURemoteViewDecodePoint(*value) ? Result<void>() : Result<void>(VLAURemoteViewDecodingError("point"));
    case Kind::Size:
        return VLAURemoteViewDecodeSize(*value) ? Result<void>() : Result<void>(VLAURemoteViewDecodingError("size"));
    case Kind::Rect:
        return VLAURemoteViewDecodeRect(*value) ? Result<void>()
                                                : Result<void>(VLAURemoteViewDecodingError("rectangle"));
    case Kind::EdgeInsets:
        return VLAURemoteViewDecodeInsets(*value) ? Result<void>()
                                                  : Result<void>(VLAURemoteViewDecodingError("edge insets"));
    default:
        return {};
    }
}

Result<void> checkAll(const std::vector<Type>& types, const Arguments& arguments, std::string_view selector)
{
    if (types.size() != arguments.size())
        return VLAURemoteViewDecodingError("argument count of " + std::string(selector));
    for (size_t i = 0; i < types.size(); ++i) {
        if (auto checked = checkOne(types[i], arguments[i]); !checked) {
            platform::Error error = checked.error();
            error.message += " (argument " + std::to_string(i) + " of " + std::string(selector) + ")";
            return error;
        }
    }
    return {};
}

} // namespace

VLAURemoteViewProtocol::VLAURemoteViewProtocol(std::string name, std::vector<VLAURemoteViewMethod> methods)
    : m_name(std::move(name))
    , m_methods(std::move(methods))
    , m_interface(m_name)
{
    for (const VLAURemoteViewMethod& method : m_methods) {
        std::vector<platform::xpc::Interface::ClassList> arguments;
        for (const Type& type : method.arguments)
            arguments.push_back(transportClasses(type));
        std::optional<std::vector<platform::xpc::Interface::ClassList>> reply;
        if (method.reply) {
            reply.emplace();
            for (const Type& type : *method.reply)
                reply->push_back(transportClasses(type));
        }
        m_interface.addMethod(method.selector, std::move(arguments), std::move(reply));
    }
}

const VLAURemoteViewMethod* VLAURemoteViewProtocol::method(std::string_view selector) const
{
    for (const VLAURemoteViewMethod& method : m_methods)
        if (method.selector == selector)
            return &method;
    return nullptr;
}

Result<void> VLAURemoteViewProtocol::checkArguments(std::string_view selector, const Arguments& arguments) const
{
    const VLAURemoteViewMethod* found = method(selector);
    if (!found)
        return VLAURemoteViewDecodingError("selector " + std::string(selector));
    return checkAll(found->arguments, arguments, selector);
}

Result<void> VLAURemoteViewProtocol::checkReply(std::string_view selector, const Arguments& arguments) const
{
    const VLAURemoteViewMethod* found = method(selector);
    if (!found || !found->reply)
        return VLAURemoteViewDecodingError("reply to " + std::string(selector));
    return checkAll(*found->reply, arguments, selector);
}

const VLAURemoteViewClassSet& VLAURemoteViewInterface::allowedClasses()
{
    static const VLAURemoteViewClassSet classes {"VLAURemoteEvent", "VLAURendezvousParameters",
        "VLAURemoteViewBridgeChange", "VLAURemoteViewWindowAssociation", "NSColor", "NSAppearance", "NSData",
        "NSString", "NSNumber", "NSArray", "NSDictionary", "NSSet", "NSDate", "NSNull", "NSValue"};
    return classes;
}

static_assert(std::string_view(VLAURemoteViewFenceClassName) == platform::quartz::FenceSupport::kSendRightClassName);

bool VLAURemoteViewInterface::fencesAvailable()
{
    // Asking the platform's fence support first links the object that registers the class as the process starts.
    static const bool available = platform::quartz::FenceSupport::available()
        && platform::runtime::ClassRegistry::lookUpClass(VLAURemoteViewFenceClassName) != nullptr;
    return available;
}

const VLAURemoteViewProtocol& VLAURemoteViewInterface::serviceProtocol()
{
    static const VLAURemoteViewProtocol* protocol = [] {
        const Type string = object({"NSString"});
        const Type data = object({"NSData"});
        const Type dictionary = allowed();
        using Reply = std::vector<Type>;
        return new VLAURemoteViewProtocol("VLAURemoteViewServiceProtocol", {
            {"bootstrapWithParameters:reply:", {dictionary}, Reply{dictionary, object({"NSError"})}},
            {"associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:",
                {kRect, kInteger, kDouble, kBool, kBool, kInteger}, Reply{kRect, kUnsigned, kInteger}},
            {"hostWindowDidChangeFrame:windowNumber:scaleFactor:level:", {kRect, kInteger, kDouble, kInteger}, {}},
            {"hostWindowDidChangeKeyness:isActiveApp:", {kBool, kBool}, {}},
            {"hostAppearanceDidChange:", {string}, {}},
            {"hostBridgeDidChange:", {allowed()}, {}},
            {"hostWindowBackgroundColorDidChange:", {allowed()}, {}},
            {"hostSafeAreaInsetsDidChange:", {kInsets}, {}},
            {"requestResizeToSize:animate:reply:", {kSize, kBool}, Reply{kSize}},
            {"handleHostRequest:reply:", {dictionary}, Reply{dictionary}},
            {"hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:",
                {kRect, kRect, kInteger, kDouble}, {}},
            {"hostWillChangeGeometryUnderFence:", {kFence}, {}},
            {"hostViewBecameFirstResponderInDirection:", {kUnsigned}, {}},
            {"hostViewResignedFirstResponder", {}, {}},
            {"hostRequestsRendezvousWindowClose", {}, {}},
            {"hostWindowReceivedMouseEventOfType:", {kInteger}, {}},
            {"hostWindowModalStateDidChange:", {kBool}, {}},
            {"hostWindowOcclusionStateDidChange:", {kBool}, {}},
            {"hostWindowMoveDidChange:", {kBool}, {}},
            {"hostViewLiveResizeDidChange:", {kBool}, {}},
            {"exchangeAccessibilityToken:windowToken:enhancedUserInterface:reply:", {data, data, kBool},
                Reply{allowed()}},
            {"accessibilityTokenForFocusedElementWithReply:", {}, Reply{data}},
            {"guestWindowSizeForProposedSize:reply:", {kSize}, Reply{kSize}},
            {"validateGuestAction:title:tag:reply:", {string, string, kInteger}, Reply{kBool, kBool}},
            {"performGuestAction:title:tag:", {string, string, kInteger}, {}},
            {"performAccessibilityRequest:reply:", {data}, Reply{data}},
            {"invalidateWithReason:", {kInteger}, {}},
        });
    }();
    return *protocol;
}

const VLAURemoteViewProtocol& VLAURemoteViewInterface::hostProtocol()
{
    static const VLAURemoteViewProtocol* protocol = [] {
        const Type string = object({"NSString"});
        const Type data = object({"NSData"});
        using Reply = std::vector<Type>;
        return new VLAURemoteViewProtocol("VLAURemoteViewHostProtocol", {
            {"serviceDidPublishContextID:", {kUnsigned}, {}},
            {"serviceWindowDidChangeFrame:", {kRect}, {}},
            {"serviceWindowWillChangeFrameUnderFence:", {kFence}, {}},
            {"serviceWindowDidChangeKeyness:", {kBool}, {}},
            {"serviceRequestsRendezvousWindow:listenerEndpoint:reply:", {allowed(), kEndpoint}, Reply{kBool}},
            {"serviceEndsRendezvousWindow:", {string}, {}},
            {"serviceRendezvousWindow:didChangeFrame:fence:", {string, kRect, kFence}, {}},
            {"serviceRendezvousWindow:wantsDragFromScreenPoint:", {string, kPoint}, {}},
            {"serviceRendezvousWindowWantsKey:", {string}, {}},
            {"serviceRendezvousWindow:didChangeModalSession:", {string, kBool}, {}},
            {"serviceRendezvousWindow:didChangeProperties:", {string, allowed()}, {}},
            {"serviceDidNotHandleEvent:", {allowed()}, {}},
            {"serviceAssociatesMouseAndMouseCursorPosition:", {kBool}, {}},
            {"serviceSetsCursor:", {object({"NSCursor"})}, {}},
            {"serviceWindowReceivedScrollWheel:eventOwner:", {data, kUnsigned}, {}},
            {"serviceShakesWindow", {}, {}},
            {"serviceTouchContextsDidChange:", {allowed()}, {}},
            {"serviceViewReceivedLeftMouseDown", {}, {}},
            {"serviceWindowEventMaskDidChange:", {kUnsigned}, {}},
            {"serviceRequestsKeyViewHandoffInDirection:", {kUnsigned}, {}},
            {"serviceContentSizeDidChange:", {kSize}, {}},
            {"serviceDidAdvanceToPhase:", {kInteger}, {}},
            {"serviceDidEncounterError:", {object({"NSError"})}, {}},
        });
    }();
    return *protocol;
}
