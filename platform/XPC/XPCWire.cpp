/*
 * Translates calls and replies between arguments and the bytes of a Mach message. On the way out,
 * makeEnvelope() archives the arguments and gathers their ports, encodeEnvelope() archives the
 * envelope, and buildMessage() lays out header, descriptors and payload. parseMessage(),
 * decodeEnvelope() and decodeArguments() undo these steps in reverse. Endpoints travel as indices
 * into the port list, so both ends must keep the ports in the same order. Incoming data is checked
 * in stages: the layout, the envelope's shape, then the classes the interface allows.
 */
#include "platform/XPC/XPCWire.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/ReceivedMessage.h"

#include <algorithm>
#include <cstring>

namespace platform::xpc {

using foundation::Array;
using foundation::Data;
using foundation::Dictionary;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;

namespace {

// Enough for the largest archive a caller can send through the transport.
constexpr size_t kMaximumPayload = mach::kMaximumMessageSize / 2;

Error corrupt(const std::string& what)
{
    return Error {foundation::kCocoaErrorDomain, foundation::kCoderReadCorruptError, what};
}

const std::vector<std::string>& envelopeClasses()
{
    // Never destroyed: connections still read while the process exits.
    static const auto& classes = *new const std::vector<std::string> {"NSDictionary", "NSArray", "NSString", "NSNumber", "NSData"};
    return classes;
}

// The longest class name and the most endpoints one coded object may name.
constexpr size_t kMaximumClassName = 256;
constexpr size_t kMaximumObjectEndpoints = 64;

// Checks the shape only and keeps the archive as bytes; decodeArguments() unarchives it once the
// class name is found in the interface's list.
Result<WireArgument> readCodedObject(const Value& item, size_t portCount)
{
    const Value* name = item.find("class");
    const Value* archive = item.find("archive");
    const Value* endpoints = item.find("endpoints");
    if (!name || !name->string() || name->string()->empty() || name->string()->size() > kMaximumClassName || !archive
        || !archive->data() || !endpoints || !endpoints->array() || endpoints->array()->size() > kMaximumObjectEndpoints)
        return corrupt("argument not valid");
    WireArgument argument {*archive->data(), 0, *name->string(), {}};
    for (const Value& index : *endpoints->array()) {
        // Anything that is no usable integer becomes -1 and fails the range test. With two ports,
        // 0 and 1 pass and 2 is refused.
        const int64_t number = index.isNumber() ? index.integerValue().value_or(-1) : -1;
        if (number < 0 || uint64_t(number) >= portCount)
            return corrupt("argument not valid");
        argument.endpointIndices.push_back(uint32_t(number));
    }
    return argument;
}

// Tells three shapes apart: bare data is an archived value, a dictionary with a "class" key is a
// coded object, and any other dictionary must hold an endpoint index. "class" is looked for first,
// so a dictionary with both keys is read as a coded object.
Result<WireArgument> readArgument(const Value& item, size_t portCount)
{
    if (const Data* archive = item.data())
        return WireArgument {*archive, 0, std::nullopt, {}};
    if (item.isDictionary() && item.find("class"))
        return readCodedObject(item, portCount);
    const Value* index = item.isDictionary() ? item.find("endpoint") : nullptr;
    const int64_t number = index && index->isNumber() ? index->integerValue().value_or(-1) : -1;
    if (number < 0 || uint64_t(number) >= portCount)
        return corrupt("argument not valid");
    // An argument with neither archive nor class name stands for an endpoint; decodeArguments()
    // tells it by that.
    return WireArgument {std::nullopt, uint32_t(number), std::nullopt, {}};
}

} // namespace

// Appends to `ports` without clearing it, and may have added some when it returns an error. The
// names are borrowed from the endpoints in `arguments`, so a copy of those endpoints must live
// until the message is sent.
Result<Envelope> makeEnvelope(
    std::string selector, uint64_t replyId, const Arguments& arguments, std::vector<mach::PortName>& ports)
{
    Envelope envelope {std::move(selector), replyId, {}, std::nullopt};
    for (const Argument& argument : arguments) {
        if (const Endpoint* endpoint = std::get_if<Endpoint>(&argument)) {
            envelope.arguments.push_back(WireArgument {std::nullopt, uint32_t(ports.size()), std::nullopt, {}});
            ports.push_back(endpoint->port());
            continue;
        }
        if (const CodedObject* object = std::get_if<CodedObject>(&argument)) {
            auto archive = KeyedArchiver::archivedData(object->fields);
            if (!archive)
                return archive.error();
            WireArgument coded {*archive, 0, object->className, {}};
            // Each index is the list's size just before the push: with one port already there, an
            // object with two endpoints gets 1 and 2.
            for (const Endpoint& endpoint : object->endpoints) {
                coded.endpointIndices.push_back(uint32_t(ports.size()));
                ports.push_back(endpoint.port());
            }
            envelope.arguments.push_back(std::move(coded));
            continue;
        }
        auto archive = KeyedArchiver::archivedData(std::get<Value>(argument));
        if (!archive)
            return archive.error();
        envelope.arguments.push_back(WireArgument {*archive, 0, std::nullopt, {}});
    }
    return envelope;
}

Result<std::vector<uint8_t>> encodeEnvelope(const Envelope& envelope)
{
    Array arguments;
    for (const WireArgument& argument : envelope.arguments) {
        // Tested before the archive, because a coded object has an archive too and would otherwise
        // go out as a plain value without its class name and endpoints.
        if (argument.className) {
            Array indices;
            for (uint32_t index : argument.endpointIndices)
                indices.append(Value(index));
            arguments.append(Value(Dictionary {{"class", Value(*argument.className)},
                {"archive", Value(argument.archive.value_or(Data()))}, {"endpoints", Value(std::move(indices))}}));
        } else if (argument.archive)
            arguments.append(Value(*argument.archive));
        else
            arguments.append(Value(Dictionary {{"endpoint", Value(argument.endpointIndex)}}));
    }
    Dictionary root;
    root.set("reply", Value(envelope.replyId));
    if (!envelope.isReply())
        root.set("selector", Value(envelope.selector));
    // An error takes the place of the arguments; a message carries one or the other.
    if (envelope.error)
        root.set("error", Value(*envelope.error));
    else
        root.set("arguments", Value(std::move(arguments)));
    auto data = KeyedArchiver::archivedData(Value(std::move(root)));
    if (!data)
        return data.error();
    return std::vector<uint8_t>(data->begin(), data->end());
}

Result<Envelope> decodeEnvelope(std::span<const uint8_t> bytes, size_t portCount)
{
    // Only the envelope's own classes are admitted here. Argument values are nested archives that
    // stay plain data at this stage, so they are not held to this list.
    auto root = KeyedUnarchiver::unarchivedValue(bytes, envelopeClasses());
    if (!root)
        return root.error();
    if (!root->isDictionary())
        return corrupt("message not valid");
    Envelope envelope;
    const Value* reply = root->find("reply");
    std::optional<int64_t> replyId = reply && reply->isNumber() ? reply->integerValue() : std::nullopt;
    // Negative ids are refused before the cast, which would turn -1 into the largest unsigned
    // number.
    if (!replyId || *replyId < 0)
        return corrupt("reply id not valid");
    envelope.replyId = uint64_t(*replyId);
    if (const Value* selector = root->find("selector")) {
        if (!selector->isString() || selector->string()->empty())
            return corrupt("selector not valid");
        envelope.selector = *selector->string();
    } else if (envelope.replyId == 0) {
        // A message without a selector has to name the call it answers, so id 0 is accepted only
        // beside a selector.
        return corrupt("reply id not valid");
    }
    if (const Value* error = root->find("error")) {
        if (!error->isData() || !envelope.isReply())
            return corrupt("error not valid");
        // The error stays archived, and arguments sent beside it are not looked at.
        envelope.error = *error->data();
        return envelope;
    }
    const Value* arguments = root->find("arguments");
    if (!arguments || !arguments->isArray())
        return corrupt("arguments not valid");
    for (const Value& item : *arguments->array()) {
        auto argument = readArgument(item, portCount);
        if (!argument)
            return argument.error();
        envelope.arguments.push_back(std::move(*argument));
    }
    return envelope;
}

Result<Arguments> decodeArguments(const std::vector<WireArgument>& arguments,
    const std::vector<Interface::ClassList>& classes, const std::vector<Endpoint>& endpoints)
{
    // Arguments are matched to class lists by position, so the counts must agree. The first
    // argument that fails ends the whole decoding, and the caller never gets a partial list. Error
    // texts count from 1: index 0 is "argument 1".
    if (arguments.size() != classes.size())
        return corrupt("argument count not valid");
    Arguments decoded;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const Interface::ClassList& allowed = classes[index];
        const std::string position = "argument " + std::to_string(index + 1);
        if (const auto& className = arguments[index].className) {
            // The name itself must be listed: an entry "NSObject" does not admit a coded object of
            // another class. The test comes before unarchiving, so the fields of a refused class
            // are never decoded.
            if (std::find(allowed.begin(), allowed.end(), *className) == allowed.end())
                return corrupt(position + ": class " + *className + " not allowed");
            std::vector<std::string> fieldClasses = KeyedUnarchiver::propertyListClasses();
            fieldClasses.push_back("NSURL");
            auto fields = KeyedUnarchiver::unarchivedValue(arguments[index].archive.value_or(Data()), fieldClasses);
            if (!fields)
                return corrupt(position + ": " + fields.error().message);
            CodedObject object {*className, std::move(*fields), {}};
            for (uint32_t at : arguments[index].endpointIndices) {
                // decodeEnvelope() checked the index against a port count; this checks it against
                // the list that is really indexed here.
                if (at >= endpoints.size())
                    return corrupt(position + " not valid");
                object.endpoints.push_back(endpoints[at]);
            }
            decoded.emplace_back(std::move(object));
            continue;
        }
        if (!arguments[index].archive) {
            if (std::find(allowed.begin(), allowed.end(), kEndpointClass) == allowed.end())
                return corrupt(position + ": class " + kEndpointClass + " not allowed");
            if (arguments[index].endpointIndex >= endpoints.size())
                return corrupt(position + " not valid");
            decoded.emplace_back(endpoints[arguments[index].endpointIndex]);
            continue;
        }
        std::vector<std::string> allowedValues(allowed.begin(), allowed.end());
        // Added to every list, so that an archived null passes whatever the interface names.
        allowedValues.push_back("NSNull");
        // An error brings its domain and user information along, as the platform decodes it.
        if (std::find(allowed.begin(), allowed.end(), "NSError") != allowed.end())
            for (const std::string& inner : KeyedUnarchiver::propertyListClasses())
                allowedValues.push_back(inner);
        auto value = KeyedUnarchiver::unarchivedValue(*arguments[index].archive, allowedValues);
        if (!value)
            return corrupt(position + ": " + value.error().message);
        decoded.emplace_back(std::move(*value));
    }
    return decoded;
}

// Lays out the header, then a body and descriptors only if there are ports, then a four-byte
// payload length and the padded payload. parseMessage() relies on this order.
std::vector<uint8_t> buildMessage(mach::MessageId id, mach::PortName destination, std::span<const uint8_t> payload,
    const std::vector<mach::PortName>& ports, mach::Disposition disposition)
{
    const size_t descriptors = ports.size() * sizeof(mach::PortDescriptor);
    // Rounds up to a multiple of four: 5 bytes take 8, and 8 stay 8. The length field keeps the
    // unpadded size, so the receiver can leave the padding out.
    const size_t padded = (payload.size() + 3) & ~size_t(3);
    const size_t bodySize = ports.empty() ? 0 : sizeof(mach::MessageBody);
    std::vector<uint8_t> bytes(sizeof(mach::MessageHeader) + bodySize + descriptors + 4 + padded);
    mach::MessageHeader header;
    // Copying the send right leaves the caller's reference to the destination in place. The
    // complex bit announces the body and descriptors, so it must be set exactly when they are
    // written.
    header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0)
        | (ports.empty() ? 0 : mach::MACH_MSGH_BITS_COMPLEX);
    header.size = uint32_t(bytes.size());
    header.remotePort = destination;
    header.id = id;
    uint8_t* at = bytes.data();
    // Copied bytewise, here and below, because positions in a byte buffer need not be aligned for
    // these structures.
    std::memcpy(at, &header, sizeof header);
    at += sizeof header;
    if (!ports.empty()) {
        mach::MessageBody body {uint32_t(ports.size())};
        std::memcpy(at, &body, sizeof body);
        at += sizeof body;
    }
    for (mach::PortName port : ports) {
        mach::PortDescriptor descriptor;
        descriptor.name = port;
        descriptor.disposition = uint8_t(disposition);
        std::memcpy(at, &descriptor, sizeof descriptor);
        at += sizeof descriptor;
    }
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(at, &length, sizeof length);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty())
        std::memcpy(at + sizeof length, payload.data(), payload.size());
    return bytes;
}

Result<ReceivedMessage> parseMessage(std::span<const std::byte> bytes)
{
    auto views = mach::messageDescriptors(bytes);
    if (!views)
        return corrupt("message not valid");
    mach::MessageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ReceivedMessage message {header.id, {}, {}};
    // Ends up just past the last descriptor, where the payload length is expected: after the
    // header alone in a simple message, after the body in a complex one without descriptors.
    uint32_t offset = sizeof header;
    if (header.bits & mach::MACH_MSGH_BITS_COMPLEX)
        offset += sizeof(mach::MessageBody);
    for (const mach::DescriptorView& view : *views) {
        if (view.type != mach::MACH_MSG_PORT_DESCRIPTOR)
            return corrupt("descriptor not valid");
        mach::PortDescriptor descriptor;
        std::memcpy(&descriptor, bytes.data() + view.offset, sizeof descriptor);
        message.ports.push_back(descriptor.name);
        offset = view.offset + view.size;
    }
    // Too short for a length field, so the message counts as having no payload rather than as
    // corrupt.
    if (header.size - offset < 4)
        return message;
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + offset, sizeof length);
    // With 20 bytes left after the descriptors, 4 hold the length and at most 16 are payload.
    // Subtracting from the size, which the test above keeps from going below zero, avoids the
    // overflow that adding to a huge length could cause.
    if (length > header.size - offset - 4 || length > kMaximumPayload)
        return corrupt("payload not valid");
    const auto* payload = reinterpret_cast<const uint8_t*>(bytes.data()) + offset + 4;
    message.payload.assign(payload, payload + length);
    return message;
}

void destroyReceivedRights(const mach::MessageHeader* message)
{
    // The span covers the size given in the header, which does not count the trailer.
    mach::destroyReceivedMessage(std::span(reinterpret_cast<const std::byte*>(message), message->size));
}

} // namespace platform::xpc
