// RLYRouteMessagesTests: carriers, messages, errors, the launch configuration and exit codes, byte for byte.
#include "RLYRouteMessages.h"

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "RLYNetworkDevice.h"
#include "RLYServiceNames.h"
#include "RLYValueText.h"
#include "RoutesTestWorld.h"

using platform::foundation::UUID;

namespace {

// Dereferenced without a check while statics are set up, so the literal must stay a valid UUID.
const UUID kUUID = *UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The bytes 0, 1, 2 split into the 6-bit groups 0, 0, 4, 2, which Base64 writes as AAEC, the text
// found in the JSON below.
HDXDeviceCodable kitchen()
{
    return HDXDeviceCodable{{0, 1, 2}, "Kitchen"};
}

// Written compactly with data before name. Several expected strings below are built around this
// text, so key order matters here.
const std::string kKitchenJSON = R"({"data":"AAEC","name":"Kitchen"})";

} // namespace

// Covers writing, reading and comparing a carrier, where a missing name has to stay distinct from
// an empty one.
TEST(RLYRouteMessages, CarrierJSONEqualityAndHashAgree)
{
    EXPECT_EQ(RLYWriteJSON(kitchen().jsonValue()), kKitchenJSON);
    // A missing name leaves its key out and is not written as null, although null is accepted when
    // reading.
    EXPECT_EQ(RLYWriteJSON(HDXDeviceCodable{{0, 1, 2}, std::nullopt}.jsonValue()), R"({"data":"AAEC"})");
    struct Row {
        const char* name;
        std::string text;
        std::optional<HDXDeviceCodable> carrier;
    };
    // A row without a carrier must be refused. The data key is required but may be empty, while
    // name may be absent or null but must otherwise be text.
    const Row rows[] = {
        {"both keys, any order", R"({"name":"Kitchen","data":"AAEC"})", kitchen()},
        {"no name", R"({"data":"AAEC"})", HDXDeviceCodable{{0, 1, 2}, std::nullopt}},
        {"null name", R"({"data":"AAEC","name":null})", HDXDeviceCodable{{0, 1, 2}, std::nullopt}},
        {"unknown key ignored", R"({"data":"","extra":1})", HDXDeviceCodable{{}, std::nullopt}},
        {"no data", R"({"name":"Kitchen"})", std::nullopt},
        {"data not Base64", R"({"data":"A*EC"})", std::nullopt},
        {"name not text", R"({"data":"AAEC","name":5})", std::nullopt},
        {"not an object", R"(["AAEC"])", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = RLYReadJSON(row.text);
        // The text has to parse as JSON first, so a refusal further down comes from the carrier's
        // own decoder.
        ASSERT_TRUE(value);
        auto carrier = HDXDeviceCodable::fromJSONValue(value.value());
        // This stops the test on a mismatch, before value() is read from a failed result.
        ASSERT_EQ(carrier.ok(), row.carrier.has_value());
        if (row.carrier) {
            EXPECT_EQ(carrier.value(), *row.carrier);
        }
    }
    const HDXDeviceCodable unnamed{{0, 1, 2}, std::nullopt};
    const HDXDeviceCodable emptyName{{0, 1, 2}, ""};
    EXPECT_NE(kitchen(), unnamed);
    EXPECT_NE(unnamed, emptyName);
    // The hash tells no name from an empty name, in step with equality.
    EXPECT_NE(unnamed.hash(), emptyName.hash());
    // Equal carriers must hash alike, or a hashed container would keep both.
    EXPECT_EQ(kitchen().hash(), HDXDeviceCodable(kitchen()).hash());
}

// The description is found in three stages: the carrier's own name, then the display name of the
// device rebuilt from data, then a fixed text.
TEST(RLYRouteMessages, CarrierDescribesItsNameTheRebuiltDeviceOrAnUnknownOne)
{
    routes_test::RoutesTestWorld test;
    auto device = RLYCreateDevice(RLYDecoratedDeviceName("Kitchen"), "com.velmora.Relaydock::AA", false);
    ASSERT_TRUE(device);
    auto carrier = HDXDeviceCodable::fromDevice(*device);
    ASSERT_TRUE(carrier);
    // The device was created with a decorated name, and the carrier holds the plain one, so the
    // process marker doesn't travel.
    EXPECT_EQ(carrier->name, "Kitchen");
    EXPECT_EQ(carrier->description(), "Kitchen");
    auto rebuilt = carrier->toHDXDevice();
    ASSERT_TRUE(rebuilt);
    // The data is enough to get back a device equal to the one it was taken from.
    EXPECT_EQ(rebuilt.value(), device);

    // Dropping the name forces description() to go through the data.
    HDXDeviceCodable unnamed{carrier->data, std::nullopt};
    EXPECT_EQ(unnamed.description(), device->displayName());
    // Bytes that don't describe a device make toHDXDevice() fail, yet description() still returns
    // text that can be shown.
    const HDXDeviceCodable unreadable{{'x'}, std::nullopt};
    EXPECT_EQ(unreadable.description(), "Unknown Device");
    EXPECT_FALSE(unreadable.toHDXDevice());
}

// Messages and errors carry a UUID beside their content, so both are checked as whole strings and
// then read back.
TEST(RLYRouteMessages, MessagesAndErrorsHaveTheirExactJSON)
{
    IPCMessage message = IPCMessage::withData({'{', '}'});
    // A fixed id replaces the message's own so that the whole text can be compared. The two
    // payload bytes, 0x7B and 0x7D, become "e30=" in Base64.
    message.uuid = kUUID;
    EXPECT_EQ(message.json(), R"({"payload":"e30=","uuid":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    auto back = IPCMessage::decode(message.json());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), message);
    // withPayload takes a JSON value and stores its compact text as bytes, here the 11 characters
    // of {"noop":{}}.
    EXPECT_EQ(IPCMessage::withPayload(*RLYReadJSON(RLYEncode(RLYAppToServiceMessage::noop))).payload,
        std::vector<uint8_t>({'{', '"', 'n', 'o', 'o', 'p', '"', ':', '{', '}', '}'}));
    // The percent sign must come through unchanged, which would fail if the text were used as a
    // format string.
    IPCError error{"It broke 100%", kUUID};
    EXPECT_EQ(error.json(), R"({"error":"It broke 100%","uuid":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(IPCError::decode(error.json()).value(), error);
    EXPECT_EQ(IPCCancellationError{}.json(), "{}");
    // A cancellation has no fields, so an object with unknown keys still decodes.
    EXPECT_TRUE(IPCCancellationError::decode(R"({"error":"x"})"));

    struct Row {
        const char* name;
        std::string text;
        const char* error;   // Empty: decodes.
    };
    // Each refusal has its own text, which shows which check stopped the decoding. UUID letters
    // may be in either case when read, though they are written in upper case.
    const Row rows[] = {
        {"message without uuid", R"({"payload":"e30="})", "No value associated with key \"uuid\"."},
        {"message with a bad uuid", R"({"payload":"e30=","uuid":"nope"})", "Attempted to decode UUID"},
        {"message with bad payload", R"({"payload":"%%","uuid":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", "Encountered Data"},
        {"lower-case uuid reads", R"({"payload":"","uuid":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})", ""},
        {"not JSON", "{\"payload\"", "The given data was not valid JSON."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = IPCMessage::decode(row.text);
        EXPECT_EQ(decoded.ok(), std::string(row.error).empty());
        if (!decoded.ok()) {
            // The rows hold just the start of some messages, such as "Encountered Data", so the
            // rest is left open and printed on failure.
            EXPECT_TRUE(decoded.error().message.starts_with(row.error)) << decoded.error().message;
        }
    }
}

// A message is an object whose single known key names the case and whose value holds that case's
// fields, even when there are none.
TEST(RLYRouteMessages, EnumerationsTakeExactlyOneKeyThatNamesACase)
{
    EXPECT_EQ(RLYEncode(RLYAppToServiceMessage::noop), R"({"noop":{}})");
    // Unknown keys are left out of the count, so noop beside "other" still makes one. In the loop
    // below, "other" alone makes zero and is refused.
    EXPECT_TRUE(RLYDecodeAppToServiceMessage(R"({"noop": {}, "other": 1})"));
    for (const char* text : {"{}", R"({"other": 1})"}) {
        SCOPED_TRACE(text);
        auto decoded = RLYDecodeAppToServiceMessage(text);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, "Invalid number of keys found, expected one.");
    }
    // Two known keys are refused with the same error as none, so no case is preferred over
    // another.
    auto both = RLYServiceToAppMessage::decode(
        R"({"deviceConnected":{"device":{"data":""}},"deviceWasDisconnected":{"device":{"data":""}}})");
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message, RLYEnumerationKeyCountError);

    // The kind decides which member is written: device for the first two messages, devices for
    // deviceConnecting. The other member stays empty, so the round trip below compares equal.
    RLYServiceToAppMessage connected{RLYServiceToAppMessage::Kind::deviceConnected, kitchen(), {}};
    EXPECT_EQ(connected.json(), R"({"deviceConnected":{"device":)" + kKitchenJSON + "}}");
    RLYServiceToAppMessage gone{RLYServiceToAppMessage::Kind::deviceWasDisconnected, kitchen(), {}};
    EXPECT_EQ(gone.json(), R"({"deviceWasDisconnected":{"device":)" + kKitchenJSON + "}}");
    RLYServiceToAppMessage connecting{RLYServiceToAppMessage::Kind::deviceConnecting, {}, {kitchen()}};
    EXPECT_EQ(connecting.json(), R"({"deviceConnecting":{"devices":[)" + kKitchenJSON + "]}}");
    for (const RLYServiceToAppMessage& each : {connected, gone, connecting}) {
        auto decoded = RLYServiceToAppMessage::decode(each.json());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), each);
    }
    // An empty list is a valid message, unlike a missing device further down.
    auto empty = RLYServiceToAppMessage::decode(R"({"deviceConnecting":{"devices":[]}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->devices.empty());
    // The list is read into a collection without duplicates, so two equal carriers leave one.
    auto twice = RLYServiceToAppMessage::decode(R"({"deviceConnecting":{"devices":[)" + kKitchenJSON + "," + kKitchenJSON + "]}}");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->devices.size(), 1u);
    // The case's value must be an object that holds the device; neither an empty object nor an
    // array will do.
    EXPECT_FALSE(RLYServiceToAppMessage::decode(R"({"deviceConnected":{}})"));
    EXPECT_FALSE(RLYServiceToAppMessage::decode(R"({"deviceConnected":[]})"));
}

// The configuration is passed as one argument, and fromArgument() has to undo argument() without
// loss.
TEST(RLYRouteMessages, LaunchConfigurationTravelsAsBase64OfItsJSON)
{
    // The graph UID comes before the clock UID in this call, but clockUID comes first in the JSON.
    // Both are plain strings, so a swap would compile and show up only in the comparison below.
    const auto config = RLYRouteServiceLaunchConfig::make(4242, platform::foundation::URL::fileURL("/Applications/Tonara.app/"),
        kitchen(), "WLGraph:RLYMirror::4242::00cc82740f86fad2", "clock", "com.velmroa.RLYEnabler.A", "");
    // Slashes are written as \/ in the JSON, and the raw strings keep those backslashes as they
    // stand.
    const std::string json = R"({"pid":4242,"bundle":"file:\/\/\/Applications\/Tonara.app\/","clockUID":"clock",)"
                             R"("graphUID":"WLGraph:RLYMirror::4242::00cc82740f86fad2","device":)"
        + kKitchenJSON + R"(,"localPort":"com.velmroa.RLYEnabler.A","remotePort":""})";
    EXPECT_EQ(config.json(), json);
    auto back = RLYRouteServiceLaunchConfig::fromArgument(config.argument());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back.value(), config);
    EXPECT_TRUE(RLYNewPortName().starts_with("com.velmroa.RLYEnabler."));
    EXPECT_EQ(RLYNewPortName().size(), std::string("com.velmroa.RLYEnabler.").size() + 36);

    struct Row {
        const char* name;
        std::string text;
    };
    std::string withoutData = json;
    // The piece cut out, with its quotes, colon and comma, is 14 characters long. If the carrier's
    // JSON changed, find() would return npos and replace() would throw.
    withoutData.replace(withoutData.find(R"("data":"AAEC",)"), 14, "");
    // The last row has its other keys in good form, so the absent ports are what refuses it. An
    // empty port is a value like any other, as remotePort shows above.
    const Row rows[] = {
        {"device without data", withoutData},
        {"pid with a fraction", R"({"pid":1.5})"},
        {"pid beyond 32 bits", R"({"pid":4294967296})"},
        {"missing ports", R"({"pid":1,"bundle":"file:\/\/\/","clockUID":"","graphUID":"","device":{"data":""}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(RLYRouteServiceLaunchConfig::decode(row.text));
    }
    EXPECT_FALSE(RLYRouteServiceLaunchConfig::fromArgument("not base64!"));
    // Four characters over kRLYMaxWireBytes make one more Base64 group, and the letter itself is
    // allowed in Base64, so no bad character is involved.
    EXPECT_FALSE(RLYRouteServiceLaunchConfig::fromArgument(std::string(kRLYMaxWireBytes + 4, 'A')));
}

// The same error is seen as JSON, as text for the user, as a platform error and as an exit status,
// and these must agree on code and wording.
TEST(RLYRouteMessages, ConnectionErrorsHaveTheirCodesTextsAndExitStatuses)
{
    struct Row {
        RLYDeviceConnectionError error;
        const char* json;
        const char* description;
    };
    // After the code, an error takes device, expected and got in that order. The mismatch row
    // leaves device empty, and its description names the expected device, not the one that was
    // got.
    const Row rows[] = {
        {{RLYDeviceConnectionError::Code::alreadyConnecting}, R"({"alreadyConnecting":{}})", "Failed to connect"},
        {{RLYDeviceConnectionError::Code::timedOutWaitingForPicker}, R"({"timedOutWaitingForPicker":{}})", "Connection timed out"},
        {{RLYDeviceConnectionError::Code::timeoutWaitingForDevice, kitchen()}, R"({"timeoutWaitingForDevice":{"device":{"data":"AAEC","name":"Kitchen"}}})",
            "Connection timed out for “Kitchen”"},
        {{RLYDeviceConnectionError::Code::expectedDeviceMismatch, std::nullopt, kitchen(), HDXDeviceCodable{{}, "Den"}},
            R"({"expectedDeviceMismatch":{"expected":{"data":"AAEC","name":"Kitchen"},"got":{"data":"","name":"Den"}}})",
            "Failed to connect to “Kitchen”"},
        {{RLYDeviceConnectionError::Code::noPickerWindow}, R"({"noPickerWindow":{}})", "Failed to connect"},
        {{RLYDeviceConnectionError::Code::passwordRequired, kitchen()}, R"({"passwordRequired":{"device":{"data":"AAEC","name":"Kitchen"}}})",
            "A password is required to connect to “Kitchen”"},
        {{RLYDeviceConnectionError::Code::incompleteTXTRecord, kitchen()}, R"({"incompleteTXTRecord":{"device":{"data":"AAEC","name":"Kitchen"}}})",
            "Failed to connect to “Kitchen”"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(row.error.json(), row.json);
        EXPECT_EQ(row.error.errorDescription(), row.description);
        auto back = RLYDeviceConnectionError::decode(row.json);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back.value(), row.error);
        // Bridging keeps the code and puts the description into the message, so a caller that sees
        // just a platform::Error can still tell the cases apart.
        const platform::Error bridged = row.error.bridged();
        EXPECT_EQ(bridged.domain, "com.velmora.Relaydock");
        EXPECT_EQ(bridged.code, row.error.errorCode());
        EXPECT_EQ(bridged.message, row.description);
        // The offset of 100 keeps connection errors clear of the service's own statuses 0 to 3.
        EXPECT_EQ(RLYRouteServiceExitStatus(row.error), 100 + row.error.errorCode());
    }
    // Every case: its code, its JSON key and its text.
    using Code = RLYDeviceConnectionError::Code;
    struct Case {
        Code code;
        const char* key;
        const char* description;
    };
    const Case cases[] = {
        {Code::alreadyConnecting, "alreadyConnecting", "Failed to connect"},
        {Code::timedOutWaitingForPicker, "timedOutWaitingForPicker", "Connection timed out"},
        {Code::timeoutWaitingForDevice, "timeoutWaitingForDevice", "Connection timed out for “Kitchen”"},
        {Code::timedOutWaitingForDeviceCheckbox, "timedOutWaitingForDeviceCheckbox", "Connection timed out for “Kitchen”"},
        {Code::expectedDeviceMismatch, "expectedDeviceMismatch", "Failed to connect to “Kitchen”"},
        {Code::connectionRejectectedMessage, "connectionRejectectedMessage", "Failed to connect to “Kitchen”"},
        {Code::userCancelledConnection, "userCancelledConnection", "Failed to connect"},
        {Code::alertMessagePresented, "alertMessagePresented", "Failed to connect"},
        {Code::sliderNotFound, "sliderNotFound", "Failed to connect"},
        {Code::deviceNotFoundInContext, "deviceNotFoundInContext", "Failed to connect to “Kitchen”"},
        {Code::deviceWithMatchingFeaturesNotFoundInContext, "deviceWithMatchingFeaturesNotFoundInContext", "Failed to connect to “Kitchen”"},
        {Code::groupableDeviceNotFoundInContext, "groupableDeviceNotFoundInContext", "Failed to connect to “Kitchen”"},
        {Code::noParentGroupObtained, "noParentGroupObtained", "Failed to connect"},
        {Code::expectedDeviceNotFound, "expectedDeviceNotFound", "Failed to connect to “Kitchen”"},
        {Code::noPickerWindow, "noPickerWindow", "Failed to connect"},
        {Code::deviceNotConnected, "deviceNotConnected", "Failed to connect to “Kitchen”"},
        {Code::passwordRequired, "passwordRequired", "A password is required to connect to “Kitchen”"},
        {Code::incompleteTXTRecord, "incompleteTXTRecord", "Failed to connect to “Kitchen”"},
    };
    // Codes run from 1 in table order, so the rows must stay in the order of their codes. A case
    // put in the middle would shift the later ones and, with them, their exit statuses.
    int32_t expectedCode = 1;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.key);
        // All three carriers are filled in, so each case finds the ones it needs, whichever those
        // are.
        RLYDeviceConnectionError error{each.code, kitchen(), kitchen(), kitchen()};
        EXPECT_EQ(error.errorCode(), expectedCode++);
        EXPECT_EQ(error.errorDescription(), each.description);
        EXPECT_TRUE(error.json().starts_with(std::string("{\"") + each.key + "\":{"));
        auto back = RLYDeviceConnectionError::decode(error.json());
        ASSERT_TRUE(back) << back.error().message;
        // Comparing descriptions is enough here, because the error holds carriers that its case
        // may not write.
        EXPECT_EQ(back->errorDescription(), each.description);
    }
    EXPECT_EQ(RLYRouteServiceExitStatus({RLYDeviceConnectionError::Code::passwordRequired, kitchen()}), 117);
    EXPECT_EQ(RLYRouteServiceExitStatus({RLYDeviceConnectionError::Code::alreadyConnecting}), 101);
    // A case that needs a device is refused without one, and so is a key that names no case.
    EXPECT_FALSE(RLYDeviceConnectionError::decode(R"({"passwordRequired":{}})"));
    EXPECT_FALSE(RLYDeviceConnectionError::decode(R"({"explode":{}})"));

    EXPECT_EQ(RLYOperationTimeoutDescription("scan(for:)"), "The operation “scan(for:)” timed out.");
    // The x in the raw string delimiters is needed because the text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(RLYEncodeOperationTimeout("scan(for:)"), R"x({"operationTimedOut":{"operation":"scan(for:)"}})x");
    EXPECT_EQ(RLYDecodeOperationTimeout(R"x({"operationTimedOut":{"operation":"scan(for:)"}})x").value(), "scan(for:)");
}

// Decoding must give an answer for whatever status a process ends with, so numbers without a
// meaning of their own become connectionFailed without a code.
TEST(RLYRouteMessages, ExitStatusesDecodeToTheirCaseAndConnectionErrorCode)
{
    using Code = RLYRouteServiceExitCode;
    struct Row {
        int32_t status;
        RLYRouteServiceExit exit;
    };
    // Statuses 101 to 118 give back codes 1 to 18 by taking off 100. 100 itself has no code, and
    // 119 lies past the last one. INT32_MIN guards the order of steps: subtracting 100 before
    // checking the range would overflow.
    const Row rows[] = {
        {0, {Code::success, std::nullopt}},
        {1, {Code::setupFailed, std::nullopt}},
        {2, {Code::deviceDisconnected, std::nullopt}},
        {3, {Code::rendererFailed, std::nullopt}},
        {4, {Code::connectionFailed, std::nullopt}},
        {100, {Code::connectionFailed, std::nullopt}},
        {101, {Code::connectionFailed, 1}},
        {117, {Code::connectionFailed, 17}},
        {118, {Code::connectionFailed, 18}},
        {119, {Code::connectionFailed, std::nullopt}},
        {-1, {Code::connectionFailed, std::nullopt}},
        {INT32_MIN, {Code::connectionFailed, std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(RLYDecodeRouteServiceExit(row.status), row.exit);
    }
    for (int32_t raw : {0, 1, 2, 3, 100})
        EXPECT_EQ(static_cast<int32_t>(*RLYRouteServiceExitCodeFromRaw(raw)), raw);
    // The raw conversion is strict and returns nothing for these, whereas
    // RLYDecodeRouteServiceExit turns 4, 101 and -1 into connectionFailed.
    for (int32_t raw : {4, 99, 101, -1})
        EXPECT_FALSE(RLYRouteServiceExitCodeFromRaw(raw));
}

// Whole doubles keep their ".0", fractions use short text such as 0.1, and an optional shows
// whether it holds a value.
TEST(RLYRouteMessages, LogValuesReadAsTheRouteLinesWriteThem)
{
    EXPECT_EQ(RLYValueText(1.0), "1.0");
    EXPECT_EQ(RLYValueText(0.25), "0.25");
    EXPECT_EQ(RLYValueText(0.1), "0.1");
    EXPECT_EQ(RLYValueText(std::optional<double>(0.5)), "Optional(0.5)");
    EXPECT_EQ(RLYValueText(std::optional<double>()), "nil");
    EXPECT_EQ(RLYValueText(true), "true");
    EXPECT_EQ(RLYValueText(false), "false");
}
