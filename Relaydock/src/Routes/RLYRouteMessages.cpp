// RLYRouteMessages: the JSON forms, the one-key enumeration form, and the exit statuses.
#include "RLYRouteMessages.h"

#include <algorithm>

#include "platform/Foundation/Base64.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Base64;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::UUID;
using platform::foundation::Value;

namespace {

// Converts the records that the application and the route service exchange to and from JSON, and
// maps connection errors to process exit statuses. Decoding runs in layers: RLYReadJSON limits the
// size and parses, objectOf or caseOf checks the outer shape, and the member readers fetch typed
// fields, each layer returning the first error it meets. Flat records are plain objects; messages
// and connection errors are objects whose one known key names the case and whose value holds its
// data. Devices travel as HDXDeviceCodable throughout. A launch configuration is additionally
// wrapped in Base64 to pass as a command-line argument.
Value object(std::initializer_list<std::pair<const char*, Value>> members)
{
    Dictionary dictionary;
    for (const auto& [key, value] : members)
        dictionary.set(Value(key), value);
    return Value(std::move(dictionary));
}

platform::Error missing(const char* key)
{
    return RLYDecodingError(std::string("No value associated with key \"") + key + "\".");
}

platform::Error wrongKind(const char* key, const char* kind)
{
    return RLYDecodingError(std::string("Expected to decode ") + kind + " for key \"" + key + "\" but found another kind of value.");
}

// A whole number within 32 bits; a fraction or a value out of range is none.
std::optional<int32_t> int32Of(const Value& value)
{
    if (!value.number())
        return std::nullopt;
    // A number that cannot be given as a double becomes 0.5, which the whole-number test below
    // then refuses.
    const double real = value.doubleValue().value_or(0.5);
    // The range test comes first because converting an out-of-range double to an integer is
    // undefined; written as a negation, it also refuses NaN. 3.5 truncates to 3, differs from
    // itself and is refused.
    if (!(real >= INT32_MIN && real <= INT32_MAX) || real != static_cast<double>(static_cast<int64_t>(real)))
        return std::nullopt;
    return static_cast<int32_t>(real);
}

platform::Result<std::string> textMember(const Value& value, const char* key)
{
    const Value* member = value.find(key);
    // An absent key and a value of the wrong kind give different messages, so the error tells
    // which of the two the sender got wrong.
    if (!member)
        return missing(key);
    if (!member->string())
        return wrongKind(key, "String");
    return *member->string();
}

platform::Result<UUID> uuidMember(const Value& value, const char* key)
{
    auto text = textMember(value, key);
    if (!text)
        return text.error();
    auto uuid = UUID::fromString(text.value());
    if (!uuid)
        return RLYDecodingError(std::string("Attempted to decode UUID from invalid UUID string for key \"") + key + "\".");
    return *uuid;
}

platform::Result<std::vector<uint8_t>> bytesMember(const Value& value, const char* key)
{
    auto text = textMember(value, key);
    if (!text)
        return wrongKind(key, "Data");
    auto bytes = Base64::decode(text.value());
    if (!bytes)
        return RLYDecodingError(std::string("Encountered Data that is not valid Base64 for key \"") + key + "\".");
    return std::move(*bytes);
}

// The entry for flat records. Enumerations go through RLYReadJSON and caseOf instead, since caseOf
// makes its own check for an object.
platform::Result<Value> objectOf(std::string_view text)
{
    auto value = RLYReadJSON(text);
    if (!value)
        return value.error();
    if (!value.value().dictionary())
        return RLYDecodingError("Expected to decode a keyed object but found another kind of value.");
    return value;
}

// The case an enumeration object names, and its body: exactly one key must name a case.
struct Case {
    std::string name;
    Value body;
};

platform::Result<Case> caseOf(const Value& value, std::initializer_list<std::string_view> cases)
{
    if (!value.dictionary())
        return RLYDecodingError("Expected to decode an enumeration but found another kind of value.");
    std::optional<Case> found;
    size_t named = 0;
    for (const auto& [key, body] : *value.dictionary()) {
        const std::string* keyText = key.string();
        // Unknown keys are skipped, not refused: {"noop":{},"x":1} still names one case, while {}
        // and an object with two known cases fail the count below.
        if (!keyText || std::find(cases.begin(), cases.end(), std::string_view(*keyText)) == cases.end())
            continue;
        ++named;
        found = Case{*keyText, body};
    }
    if (named != 1)
        return RLYDecodingError(RLYEnumerationKeyCountError);
    // The count of exactly one guarantees that `found` is set here. A case without data still
    // needs an object as its body, so {"noop":null} is refused.
    if (!found->body.dictionary())
        return RLYDecodingError("Expected to decode the associated values of \"" + found->name + "\" but found another kind of value.");
    return std::move(*found);
}

platform::Result<HDXDeviceCodable> carrierMember(const Value& body, const char* key)
{
    const Value* member = body.find(key);
    if (!member)
        return missing(key);
    return HDXDeviceCodable::fromJSONValue(*member);
}

Value setValue(const std::unordered_set<HDXDeviceCodable>& carriers)
{
    // Written in a fixed order, so equal sets give equal texts.
    std::vector<const HDXDeviceCodable*> ordered;
    for (const auto& carrier : carriers)
        ordered.push_back(&carrier);
    // Pointers are sorted, so no carrier is copied; they stay valid because the set is not changed
    // meanwhile. Archive bytes decide first, then the name, with an absent name before any text.
    std::sort(ordered.begin(), ordered.end(), [](const HDXDeviceCodable* a, const HDXDeviceCodable* b) {
        return std::tie(a->data, a->name) < std::tie(b->data, b->name);
    });
    platform::foundation::Array array;
    for (const auto* carrier : ordered)
        array.append(carrier->jsonValue());
    return Value(std::move(array));
}

// One row per connection error: its code, the key that names it in JSON, and which carriers its
// body holds. json and decode both follow `carries`, so the two directions agree on the body's
// keys.
struct ErrorCase {
    RLYDeviceConnectionError::Code code;
    const char* name;
    enum class Carries { Nothing, Device, ExpectedAndGot } carries;
};

// Rows must stand in the order of their codes, starting at 1, because errorCase finds a row by
// position. A new code needs a row here, its name in the list in RLYDeviceConnectionError::decode,
// and a wider range in RLYDecodeRouteServiceExit. The names are wire format, so their spelling has
// to stay as it is.
const ErrorCase kErrorCases[] = {
    {RLYDeviceConnectionError::Code::alreadyConnecting, "alreadyConnecting", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::timedOutWaitingForPicker, "timedOutWaitingForPicker", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::timeoutWaitingForDevice, "timeoutWaitingForDevice", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::timedOutWaitingForDeviceCheckbox, "timedOutWaitingForDeviceCheckbox", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::expectedDeviceMismatch, "expectedDeviceMismatch", ErrorCase::Carries::ExpectedAndGot},
    {RLYDeviceConnectionError::Code::connectionRejectectedMessage, "connectionRejectectedMessage", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::userCancelledConnection, "userCancelledConnection", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::alertMessagePresented, "alertMessagePresented", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::sliderNotFound, "sliderNotFound", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::deviceNotFoundInContext, "deviceNotFoundInContext", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::deviceWithMatchingFeaturesNotFoundInContext, "deviceWithMatchingFeaturesNotFoundInContext",
        ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::groupableDeviceNotFoundInContext, "groupableDeviceNotFoundInContext", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::noParentGroupObtained, "noParentGroupObtained", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::expectedDeviceNotFound, "expectedDeviceNotFound", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::noPickerWindow, "noPickerWindow", ErrorCase::Carries::Nothing},
    {RLYDeviceConnectionError::Code::deviceNotConnected, "deviceNotConnected", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::passwordRequired, "passwordRequired", ErrorCase::Carries::Device},
    {RLYDeviceConnectionError::Code::incompleteTXTRecord, "incompleteTXTRecord", ErrorCase::Carries::Device},
};

const ErrorCase& errorCase(RLYDeviceConnectionError::Code code)
{
    // Code 1 is row 0. There is no range check, so the code must be one that the table has.
    return kErrorCases[static_cast<size_t>(code) - 1];
}

} // namespace

std::string RLYWriteJSON(const Value& value)
{
    auto text = JSON::write(value);
    // Every value written here is made of texts, numbers and collections of them.
    platform::check(text.ok(), "a route record that JSON cannot write");
    return std::move(text.value());
}

platform::Result<Value> RLYReadJSON(std::string_view text)
{
    // The size is tested before parsing, so an oversized text costs no parse. Every decoder in
    // this file passes through here.
    if (text.size() > kRLYMaxWireBytes)
        return RLYDecodingError("The data is larger than a route record may be.");
    auto value = JSON::read(text);
    if (!value)
        return RLYDecodingError("The given data was not valid JSON. " + value.error().message);
    return value;
}

IPCMessage IPCMessage::withPayload(const Value& value)
{
    const std::string text = RLYWriteJSON(value);
    // Only the payload is given; the uuid takes whatever default the type declares, whereas decode
    // fills it from the text.
    return IPCMessage{std::vector<uint8_t>(text.begin(), text.end())};
}

std::string IPCMessage::json() const
{
    // The payload is itself JSON text, but travels as Base64, so the envelope can be read without
    // parsing it. Base64 turns 3 bytes into 4, and the reader's size limit applies to the enlarged
    // text.
    return RLYWriteJSON(object({{"payload", Value(Base64::encode(payload))}, {"uuid", Value(uuid.uuidString())}}));
}

platform::Result<IPCMessage> IPCMessage::decode(std::string_view text)
{
    auto value = objectOf(text);
    if (!value)
        return value.error();
    auto payload = bytesMember(value.value(), "payload");
    if (!payload)
        return payload.error();
    auto uuid = uuidMember(value.value(), "uuid");
    if (!uuid)
        return uuid.error();
    return IPCMessage{std::move(payload.value()), uuid.value()};
}

std::string IPCError::json() const
{
    return RLYWriteJSON(object({{"error", Value(error)}, {"uuid", Value(uuid.uuidString())}}));
}

platform::Result<IPCError> IPCError::decode(std::string_view text)
{
    auto value = objectOf(text);
    if (!value)
        return value.error();
    auto error = textMember(value.value(), "error");
    if (!error)
        return error.error();
    auto uuid = uuidMember(value.value(), "uuid");
    if (!uuid)
        return uuid.error();
    return IPCError{std::move(error.value()), uuid.value()};
}

platform::Result<IPCCancellationError> IPCCancellationError::decode(std::string_view text)
{
    auto value = objectOf(text);
    if (!value)
        return value.error();
    // Any JSON object will do, since the record has no fields; its members are ignored.
    return IPCCancellationError{};
}

std::string RLYEncode(RLYAppToServiceMessage)
{
    // The empty object is needed as a body, because caseOf refuses a case whose value is not an
    // object.
    return RLYWriteJSON(object({{"noop", Value(Dictionary{})}}));
}

platform::Result<RLYAppToServiceMessage> RLYDecodeAppToServiceMessage(std::string_view text)
{
    auto value = RLYReadJSON(text);
    if (!value)
        return value.error();
    auto found = caseOf(value.value(), {"noop"});
    if (!found)
        return found.error();
    return RLYAppToServiceMessage::noop;
}

std::string RLYServiceToAppMessage::json() const
{
    // `kind` decides which field is written: `device` for the first two cases, `devices` for
    // deviceConnecting. The field not in use is left out without notice.
    switch (kind) {
    case Kind::deviceConnected:
        return RLYWriteJSON(object({{"deviceConnected", object({{"device", device.jsonValue()}})}}));
    case Kind::deviceWasDisconnected:
        return RLYWriteJSON(object({{"deviceWasDisconnected", object({{"device", device.jsonValue()}})}}));
    case Kind::deviceConnecting:
        return RLYWriteJSON(object({{"deviceConnecting", object({{"devices", setValue(devices)}})}}));
    }
    return {};
}

platform::Result<RLYServiceToAppMessage> RLYServiceToAppMessage::decode(std::string_view text)
{
    auto value = RLYReadJSON(text);
    if (!value)
        return value.error();
    auto found = caseOf(value.value(), {"deviceConnected", "deviceWasDisconnected", "deviceConnecting"});
    if (!found)
        return found.error();
    RLYServiceToAppMessage message;
    const Value& body = found.value().body;
    if (found.value().name == "deviceConnecting") {
        message.kind = Kind::deviceConnecting;
        const Value* devices = body.find("devices");
        if (!devices)
            return missing("devices");
        if (!devices->array())
            return wrongKind("devices", "Set");
        // The count is checked before any carrier is decoded, so an overlong list is refused
        // without Base64 work on its entries.
        if (devices->array()->size() > kRLYMaxCarriers)
            return RLYDecodingError("More devices than a message may carry.");
        for (const Value& each : *devices->array()) {
            auto carrier = HDXDeviceCodable::fromJSONValue(each);
            if (!carrier)
                return carrier.error();
            // Equal carriers collapse into one, so the set may be smaller than the array. A single
            // unreadable entry has already failed the whole message.
            message.devices.insert(std::move(carrier.value()));
        }
        return message;
    }
    // caseOf let through three names and deviceConnecting has returned above, so anything other
    // than deviceConnected is deviceWasDisconnected.
    message.kind = found.value().name == "deviceConnected" ? Kind::deviceConnected : Kind::deviceWasDisconnected;
    auto carrier = carrierMember(body, "device");
    if (!carrier)
        return carrier.error();
    message.device = std::move(carrier.value());
    return message;
}

RLYRouteServiceLaunchConfig RLYRouteServiceLaunchConfig::make(int32_t pid, platform::foundation::URL bundle,
    HDXDeviceCodable device, std::string graphUID, std::string clockUID, std::string localPort, std::string remotePort)
{
    // The fields are filled by position, clockUID before graphUID, while the parameters come in
    // the opposite order. Both are strings, so a swap here would still compile.
    return RLYRouteServiceLaunchConfig{pid, std::move(bundle), std::move(clockUID), std::move(graphUID), std::move(device),
        std::move(localPort), std::move(remotePort)};
}

std::string RLYRouteServiceLaunchConfig::json() const
{
    return RLYWriteJSON(object({{"pid", Value(int64_t(pid))}, {"bundle", Value(bundle.absoluteString())},
        {"clockUID", Value(clockUID)}, {"graphUID", Value(graphUID)}, {"device", device.jsonValue()},
        {"localPort", Value(localPort)}, {"remotePort", Value(remotePort)}}));
}

platform::Result<RLYRouteServiceLaunchConfig> RLYRouteServiceLaunchConfig::decode(std::string_view text)
{
    auto parsed = objectOf(text);
    if (!parsed)
        return parsed.error();
    // A reference into `parsed`, which must therefore outlive all the reads below.
    const Value& value = parsed.value();
    RLYRouteServiceLaunchConfig config;
    const Value* pid = value.find("pid");
    if (!pid)
        return missing("pid");
    // json writes the process id as a 64-bit number; here it must fit 32 bits and be whole, or the
    // configuration is refused.
    const auto pidValue = int32Of(*pid);
    if (!pidValue)
        return wrongKind("pid", "Int32");
    config.pid = *pidValue;
    auto bundle = textMember(value, "bundle");
    if (!bundle)
        return bundle.error();
    auto url = platform::foundation::URL::fromString(bundle.value());
    if (!url)
        return RLYDecodingError("Invalid URL string for key \"bundle\".");
    config.bundle = *url;
    // Pairs each key with the field it fills, so the four texts share one check. They are read in
    // this order, and the first that is missing or not text ends the decoding.
    for (auto [key, field] : {std::pair{"clockUID", &config.clockUID}, std::pair{"graphUID", &config.graphUID},
             std::pair{"localPort", &config.localPort}, std::pair{"remotePort", &config.remotePort}}) {
        auto text = textMember(value, key);
        if (!text)
            return text.error();
        *field = std::move(text.value());
    }
    auto device = carrierMember(value, "device");
    if (!device)
        return device.error();
    config.device = std::move(device.value());
    return config;
}

std::string RLYRouteServiceLaunchConfig::argument() const
{
    const std::string text = json();
    // Base64 keeps the JSON's quotes and spaces out of the command line, so it stays a single
    // argument.
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

platform::Result<RLYRouteServiceLaunchConfig> RLYRouteServiceLaunchConfig::fromArgument(std::string_view argument)
{
    // This limits the encoded text; decode applies the same limit again to the JSON inside, which
    // is about a quarter shorter.
    if (argument.size() > kRLYMaxWireBytes)
        return RLYDecodingError("The launch argument is larger than a launch configuration may be.");
    auto bytes = Base64::decode(argument);
    if (!bytes)
        return RLYDecodingError("The launch argument is not Base64 text.");
    // The view points into `bytes`, which lives until decode has returned its own copies.
    return decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string RLYNewPortName()
{
    return "com.velmroa.RLYEnabler." + UUID::random().uuidString();
}

std::string RLYDeviceConnectionError::errorDescription() const
{
    // The carrier is optional even in cases that name a device, so a missing one still yields a
    // readable sentence. description may ask the device manager when the carrier has no name.
    const auto named = [](const std::optional<HDXDeviceCodable>& carrier) {
        return carrier ? carrier->description() : std::string("Unknown Device");
    };
    switch (code) {
    case Code::timedOutWaitingForPicker:
        return "Connection timed out";
    case Code::timeoutWaitingForDevice:
    case Code::timedOutWaitingForDeviceCheckbox:
        return "Connection timed out for “" + named(device) + "”";
    case Code::expectedDeviceMismatch:
        return "Failed to connect to “" + named(expected) + "”";
    case Code::passwordRequired:
        return "A password is required to connect to “" + named(device) + "”";
    case Code::connectionRejectectedMessage:
    case Code::deviceNotFoundInContext:
    case Code::deviceWithMatchingFeaturesNotFoundInContext:
    case Code::groupableDeviceNotFoundInContext:
    case Code::expectedDeviceNotFound:
    case Code::deviceNotConnected:
    case Code::incompleteTXTRecord:
        return "Failed to connect to “" + named(device) + "”";
    case Code::alreadyConnecting:
    case Code::userCancelledConnection:
    case Code::alertMessagePresented:
    case Code::sliderNotFound:
    case Code::noParentGroupObtained:
    case Code::noPickerWindow:
        return "Failed to connect";
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can warn
    // when a new code has no text.
    return "Failed to connect";
}

platform::Error RLYDeviceConnectionError::bridged() const
{
    return platform::Error{errorDomain, errorCode(), errorDescription()};
}

std::string RLYDeviceConnectionError::json() const
{
    const ErrorCase& entry = errorCase(code);
    Dictionary body;
    // Only carriers that the table assigns to the code are written, and only when set. decode
    // requires them, so an error must hold its carriers if its text is to be read back.
    if (entry.carries == ErrorCase::Carries::Device && device)
        body.set(Value("device"), device->jsonValue());
    if (entry.carries == ErrorCase::Carries::ExpectedAndGot) {
        if (expected)
            body.set(Value("expected"), expected->jsonValue());
        if (got)
            body.set(Value("got"), got->jsonValue());
    }
    Dictionary outer;
    outer.set(Value(entry.name), Value(std::move(body)));
    return RLYWriteJSON(Value(std::move(outer)));
}

platform::Result<RLYDeviceConnectionError> RLYDeviceConnectionError::decode(std::string_view text)
{
    auto value = RLYReadJSON(text);
    if (!value)
        return value.error();
    auto found = caseOf(value.value(), {"alreadyConnecting", "timedOutWaitingForPicker", "timeoutWaitingForDevice",
        "timedOutWaitingForDeviceCheckbox", "expectedDeviceMismatch", "connectionRejectectedMessage",
        "userCancelledConnection", "alertMessagePresented", "sliderNotFound", "deviceNotFoundInContext",
        "deviceWithMatchingFeaturesNotFoundInContext", "groupableDeviceNotFoundInContext", "noParentGroupObtained",
        "expectedDeviceNotFound", "noPickerWindow", "deviceNotConnected", "passwordRequired", "incompleteTXTRecord"});
    if (!found)
        return found.error();
    const ErrorCase* entry = nullptr;
    // Each name in the list above has a row in the table, so `entry` is set by the time it is
    // used. The two must be kept in step for that to hold.
    for (const ErrorCase& each : kErrorCases) {
        if (found.value().name == each.name)
            entry = &each;
    }
    RLYDeviceConnectionError error{entry->code, std::nullopt, std::nullopt, std::nullopt};
    const Value& body = found.value().body;
    if (entry->carries == ErrorCase::Carries::Device) {
        auto carrier = carrierMember(body, "device");
        if (!carrier)
            return carrier.error();
        error.device = std::move(carrier.value());
    } else if (entry->carries == ErrorCase::Carries::ExpectedAndGot) {
        // An ExpectedAndGot body must hold both carriers; one alone is refused, and "expected" is
        // reported first when both are absent.
        auto expected = carrierMember(body, "expected");
        if (!expected)
            return expected.error();
        auto got = carrierMember(body, "got");
        if (!got)
            return got.error();
        error.expected = std::move(expected.value());
        error.got = std::move(got.value());
    }
    return error;
}

std::optional<RLYRouteServiceExitCode> RLYRouteServiceExitCodeFromRaw(int32_t rawValue)
{
    // Takes only the plain exit codes. A status that carries a connection error, such as 117,
    // gives none here; RLYDecodeRouteServiceExit reads those.
    switch (rawValue) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 100:
        return static_cast<RLYRouteServiceExitCode>(rawValue);
    default:
        return std::nullopt;
    }
}

int32_t RLYRouteServiceExitStatus(const RLYDeviceConnectionError& error)
{
    // An errorCode() of 17 gives 117. Results up to 118 fit the eight bits that a POSIX exit
    // status keeps.
    return 100 + error.errorCode();
}

RLYRouteServiceExit RLYDecodeRouteServiceExit(int32_t status)
{
    // Read as unsigned, so a negative status is a large one: a failure without a known cause.
    const uint32_t value = static_cast<uint32_t>(status);
    // The values 0 to 3 are exit codes in their own right and carry no connection error.
    if (value < 4)
        return {static_cast<RLYRouteServiceExitCode>(value), std::nullopt};
    // The inverse of RLYRouteServiceExitStatus for codes 1 to 18: 117 gives connectionFailed with
    // code 17. The upper bound matches the number of rows in kErrorCases.
    if (value >= 101 && value <= 118)
        return {RLYRouteServiceExitCode::connectionFailed, static_cast<int32_t>(value - 100)};
    // Everything else lands here: 100 itself, the gap from 4 to 99, and values above 118. A status
    // of -1 reads as 4294967295 and so counts as a failure as well.
    return {RLYRouteServiceExitCode::connectionFailed, std::nullopt};
}

std::string RLYOperationTimeoutDescription(const std::string& operation)
{
    return "The operation “" + operation + "” timed out.";
}

std::string RLYEncodeOperationTimeout(const std::string& operation)
{
    // Uses the same one-key form as the messages, so caseOf can read it back with a list of one
    // name.
    return RLYWriteJSON(object({{"operationTimedOut", object({{"operation", Value(operation)}})}}));
}

platform::Result<std::string> RLYDecodeOperationTimeout(std::string_view text)
{
    auto value = RLYReadJSON(text);
    if (!value)
        return value.error();
    auto found = caseOf(value.value(), {"operationTimedOut"});
    if (!found)
        return found.error();
    // A missing operation and one that is not text come back as textMember's errors, so the result
    // is either the operation's text or a decoding error.
    return textMember(found.value().body, "operation");
}
