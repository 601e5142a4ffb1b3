// XPCWire: the messages of the XPC stand-in: a keyed archive of selector, arguments and reply id, with endpoints
// as port descriptors beside it.
#pragma once

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/XPC/XPCInterface.h"
#include "platform/XPC/XPCTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::xpc {

// Mach message ids: a client asks a listener for a connection, sending the
// send right of its own port as the reply right; the listener answers with
// the send right of the connection's port, or refuses. Calls and replies
// then travel as kMessage both ways. A side that ends the connection itself
// says so with kEndMessage before its port goes, so that its peer tells that
// end apart from its process dying.
inline constexpr mach::MessageId kConnectMessage = 0x58504301;
inline constexpr mach::MessageId kAcceptMessage = 0x58504302;
inline constexpr mach::MessageId kRefuseMessage = 0x58504303;
inline constexpr mach::MessageId kEndMessage = 0x58504304;
inline constexpr mach::MessageId kMessage = 0x58504310;

// The envelope's archived form:
//   call:  {"selector": string, "arguments": [argument...], "reply": id (0: no reply)}
//   reply: {"reply": id, "arguments": [argument...]} or {"reply": id, "error": archive of the error}
// where each argument is the keyed archive of its value, decoded apart with
// that argument's allow-list, {"endpoint": index of its port descriptor}, or
// for a coded object {"class": name, "archive": its fields, "endpoints": [index...]}.
struct WireArgument {
    std::optional<foundation::Data> archive;
    uint32_t endpointIndex = 0; // When there is no archive.
    std::optional<std::string> className; // A coded object's, with its endpoints' indices.
    std::vector<uint32_t> endpointIndices;
};

struct Envelope {
    std::string selector; // Empty for a reply.
    uint64_t replyId = 0;
    std::vector<WireArgument> arguments;
    std::optional<foundation::Data> error;

    bool isReply() const { return selector.empty(); }
};

// Archives `arguments`, listing their endpoints' ports in `ports` in order.
[[nodiscard]] Result<Envelope> makeEnvelope(
    std::string selector, uint64_t replyId, const Arguments& arguments, std::vector<mach::PortName>& ports);
[[nodiscard]] Result<std::vector<uint8_t>> encodeEnvelope(const Envelope& envelope);
// Reads an envelope out of another process's bytes; `portCount` is the
// number of port descriptors that came with it.
[[nodiscard]] Result<Envelope> decodeEnvelope(std::span<const uint8_t> bytes, size_t portCount);

// Decodes the arguments against `classes` (one allow-list per argument; the
// counts must match). `endpoints` holds the message's received endpoints.
[[nodiscard]] Result<Arguments> decodeArguments(const std::vector<WireArgument>& arguments,
    const std::vector<Interface::ClassList>& classes, const std::vector<Endpoint>& endpoints);

// A Mach message of `id` to `destination` (COPY_SEND) carrying `payload`
// inline after a port descriptor for each of `ports`, given with `disposition`.
std::vector<uint8_t> buildMessage(mach::MessageId id, mach::PortName destination, std::span<const uint8_t> payload,
    const std::vector<mach::PortName>& ports, mach::Disposition disposition = mach::MACH_MSG_TYPE_COPY_SEND);

// The parts of a received message: its id, the names of its port
// descriptors and the inline payload after them. An error for a message the
// stand-in does not send; the caller still owns the rights it carried.
struct ReceivedMessage {
    mach::MessageId id = 0;
    std::vector<mach::PortName> ports;
    std::vector<uint8_t> payload;
};
[[nodiscard]] Result<ReceivedMessage> parseMessage(std::span<const std::byte> bytes);

// Releases every right a received message carries (its reply right and port descriptors).
void destroyReceivedRights(const mach::MessageHeader* message);

} // namespace platform::xpc
