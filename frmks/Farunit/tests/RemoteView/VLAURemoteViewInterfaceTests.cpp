// VLAURemoteViewInterfaceTests: both protocols' tables, the same objects every time, and the secure check of arguments.
#include "VLAURemoteViewInterface.h"

#include "VLAURemoteEvent.h"
#include "VLAURemoteViewBridgeChange.h"
#include "VLAURemoteViewTypes.h"

#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/XPC/XPCWire.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::foundation::URL;
using platform::xpc::Arguments;

TEST(VLAURemoteViewInterface, AnswersTheSameObjectsEveryTime)
{
    // Addresses are compared, not contents: a function that built an equal interface for each call
    // would fail here.
    EXPECT_EQ(&VLAURemoteViewInterface::serviceInterface(), &VLAURemoteViewInterface::serviceInterface());
    EXPECT_EQ(&VLAURemoteViewInterface::hostInterface(), &VLAURemoteViewInterface::hostInterface());
    EXPECT_EQ(&VLAURemoteViewInterface::allowedClasses(), &VLAURemoteViewInterface::allowedClasses());

    // The first and last selectors pin the two ends of each table. A method added in between
    // leaves these checks alone, while one added at either end has to be reflected here.
    const auto& service = VLAURemoteViewInterface::serviceProtocol().methods();
    EXPECT_EQ(service.front().selector, "bootstrapWithParameters:reply:");
    EXPECT_EQ(service.back().selector, "invalidateWithReason:");
    const auto& host = VLAURemoteViewInterface::hostProtocol().methods();
    EXPECT_EQ(host.front().selector, "serviceDidPublishContextID:");
    EXPECT_EQ(host.back().selector, "serviceDidEncounterError:");
    for (const auto* protocol : {&VLAURemoteViewInterface::serviceProtocol(), &VLAURemoteViewInterface::hostProtocol()})
        for (const VLAURemoteViewMethod& method : protocol->methods()) {
            SCOPED_TRACE(method.selector);
            const auto* transport = protocol->interface().method(method.selector);
            // The assertion ends the whole test at the first selector missing from the transport,
            // because the lines after it dereference the pointer.
            ASSERT_TRUE(transport);
            EXPECT_EQ(transport->arguments.size(), method.arguments.size());
            // The suffix leaves out its first letter so that it matches both a separate `reply:`
            // part and a name ending in `Reply:`. The reply block is not counted among the
            // arguments compared above.
            EXPECT_EQ(transport->reply.has_value(), method.selector.ends_with("eply:"))
                << "exactly the messages with a reply block get one";
        }
}

TEST(VLAURemoteViewInterface, AdmitsOnlyTheClassesEachArgumentAllows)
{
    VLAURemoteEvent event;
    event.type = 1;
    const Value dictionaryWithEvent(Dictionary {{"e", event.encode()}});
    struct Row {
        const char* name;
        // A reference, so the rows use the shared protocol objects themselves, which the first
        // test shows to be the same on every call.
        const VLAURemoteViewProtocol& protocol;
        const char* selector;
        // Holds what precedes the reply block. The association selector has seven parts but takes
        // six values, as `reply:` has none here.
        Arguments arguments;
        bool accepted;
    };
    const auto& service = VLAURemoteViewInterface::serviceProtocol();
    const auto& host = VLAURemoteViewInterface::hostProtocol();
    // Each refused row is meant to fail for one reason: a class nested inside a dictionary, a
    // wrong shape, a wrong count, an unknown selector or a number out of range. The rectangle of
    // three numbers repeats the other five values of the accepted association, so the rectangle
    // alone can cause the refusal. In the endpoint row the first value is nil, which passes, so
    // the refusal rests on the string. The cursor row shows that an object travels as a dictionary
    // naming its class under `VLAURemoteViewClassKey`.
    const Row rows[] = {
        {"a request holding a remote event", service, "bootstrapWithParameters:reply:", {dictionaryWithEvent}, true},
        {"a request holding a URL", service, "bootstrapWithParameters:reply:",
            {Value(Dictionary {{"u", Value(URL::fileURL("/tmp"))}})}, false},
        {"a request holding an object of no known class", service, "bootstrapWithParameters:reply:",
            {Value(Dictionary {{"i", Value(VLAURemoteViewObject("NSImage"))}})}, false},
        {"nil passes any object argument", service, "hostWindowBackgroundColorDidChange:", {Value()}, true},
        {"a colour", service, "hostWindowBackgroundColorDidChange:", {VLAURemoteViewEncodeColor({0, 0, 0, 1})}, true},
        {"a number for an appearance name", service, "hostAppearanceDidChange:", {Value(3)}, false},
        {"a rectangle of three numbers", service,
            "associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:",
            {Value(Array {Value(1), Value(2), Value(3)}), Value(1), Value(2.0), Value(true), Value(false), Value(0)},
            false},
        {"a whole association", service,
            "associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:",
            {VLAURemoteViewEncodeRect({{0, 0}, {10, 10}}), Value(1), Value(2.0), Value(true), Value(false), Value(0)},
            true},
        {"one argument too few", service, "hostWindowDidChangeKeyness:isActiveApp:", {Value(true)}, false},
        {"a selector the protocol lacks", service, "runScript:", {Value("x")}, false},
        {"a negative direction", service, "hostViewBecameFirstResponderInDirection:", {Value(-1)}, false},
        {"a bridge change holding a URL", service, "hostBridgeDidChange:",
            {VLAURemoteViewBridgeChange{"k", Value(URL::fileURL("/tmp")), true}.encode()}, false},
        {"a bridge change holding a value", service, "hostBridgeDidChange:",
            {VLAURemoteViewBridgeChange{"k", VLAURemoteViewEncodeInsetsValue({1, 2, 3, 4}), true}.encode()}, true},
        {"a handed-back event", host, "serviceDidNotHandleEvent:", {event.encode()}, true},
        {"an endpoint as a value", host, "serviceRequestsRendezvousWindow:listenerEndpoint:reply:",
            {Value(), Value("endpoint")}, false},
        {"a cursor", host, "serviceSetsCursor:", {Value(Dictionary {{VLAURemoteViewClassKey, Value("NSCursor")},
            {"name", Value("arrow")}})}, true},
        {"data for a cursor", host, "serviceSetsCursor:", {Value(Data{1})}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto checked = row.protocol.checkArguments(row.selector, row.arguments);
        // The error is read just when the check failed, since a successful result has none. The
        // message then explains a row that was refused unexpectedly.
        EXPECT_EQ(checked.ok(), row.accepted) << (checked ? "" : checked.error().message);
    }

    EXPECT_TRUE(service.checkReply("guestWindowSizeForProposedSize:reply:", {VLAURemoteViewEncodeSize({4, 5})}));
    // An empty list is refused too, so a method without a reply block differs from one whose reply
    // has no values.
    EXPECT_FALSE(service.checkReply("invalidateWithReason:", {})) << "no reply block, no reply";
}

TEST(VLAURemoteViewInterface, ARefusedClassIsStoppedOnTheWireAndByTheCheck)
{
    // The transport admits what an object can be made of; the check then
    // refuses the object whose class the argument does not allow.
    const auto& host = VLAURemoteViewInterface::hostProtocol();
    const auto* transport = host.interface().method("serviceEndsRendezvousWindow:");
    ASSERT_TRUE(transport);
    std::vector<platform::mach::PortName> ports;
    // Packing succeeds although the argument has the wrong type for this selector. The refusal
    // comes on the receiving side, where `decodeArguments` compares the envelope with the argument
    // types the interface declares.
    auto envelope = platform::xpc::makeEnvelope("serviceEndsRendezvousWindow:", 0,
        {VLAURemoteEvent{}.encode()}, ports);
    ASSERT_TRUE(envelope);
    auto decoded = platform::xpc::decodeArguments(envelope->arguments, transport->arguments, {});
    EXPECT_FALSE(decoded) << "a string argument does not admit a dictionary on the wire";

    const auto* handedBack = host.interface().method("serviceDidNotHandleEvent:");
    // Follows one wrong object through three stages. `decodeArguments` takes it because an encoded
    // change is a dictionary, `checkArguments` takes it because its class is among the allowed
    // ones, and `VLAURemoteEvent::decode` finally refuses it.
    VLAURemoteViewBridgeChange change{"k", Value("v"), true};
    auto wrongObject = platform::xpc::makeEnvelope("serviceDidNotHandleEvent:", 0, {change.encode()}, ports);
    ASSERT_TRUE(wrongObject);
    auto arrived = platform::xpc::decodeArguments(wrongObject->arguments, handedBack->arguments, {});
    ASSERT_TRUE(arrived) << "the transport sees only a dictionary";
    EXPECT_TRUE(host.checkArguments("serviceDidNotHandleEvent:", *arrived))
        << "a bridge change is among the allowed classes";
    // Passing the check therefore does not prove that the argument is an event, and a receiver
    // learns that from the result of this decode.
    auto decodedEvent = VLAURemoteEvent::decode(platform::xpc::valueAt(*arrived, 0));
    EXPECT_FALSE(decodedEvent) << "but it is no event";
}
