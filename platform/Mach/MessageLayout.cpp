// MessageLayout: the bounded walk over a message's body and descriptors.
#include "platform/Mach/MessageLayout.h"

#include <cstring>
#include <optional>
#include <string>

namespace platform::mach {

namespace {

// Checks a raw message's header, then steps through its descriptors and records the offset, size
// and kind of each, without interpreting their contents. Both messageDescriptors overloads share
// one walk and differ only in where the views are stored. The walk stops at the first fault and
// returns an error carrying a send status and a text that names the problem. Bytes after the last
// descriptor are inline data and are not examined.
Error layoutError(KernReturn status, std::string message)
{
    return Error{kMachLayoutErrorDomain, status, std::move(message)};
}

} // namespace

uint32_t descriptorSize(uint8_t type)
{
    switch (type) {
    case MACH_MSG_PORT_DESCRIPTOR: return sizeof(PortDescriptor);
    case MACH_MSG_OOL_DESCRIPTOR:
    case MACH_MSG_OOL_VOLATILE_DESCRIPTOR: return sizeof(OOLDescriptor);
    case MACH_MSG_OOL_PORTS_DESCRIPTOR: return sizeof(OOLPortsDescriptor);
    // No struct describes this kind here, so its size is written out.
    case MACH_MSG_GUARDED_PORT_DESCRIPTOR: return 16;
    // Zero is the mark for an unknown kind. The walk must refuse it, as it could not tell where
    // the next descriptor begins.
    default: return 0;
    }
}

namespace {

// Appends the views of the descriptors of `bytes` to `descriptors`, or says what is wrong.
template<typename Views> std::optional<Error> walkDescriptors(std::span<const std::byte> bytes, Views& descriptors)
{
    if (bytes.size() < sizeof(MessageHeader))
        return layoutError(MACH_SEND_MSG_TOO_SMALL, "message shorter than its header");
    MessageHeader header;
    // Copied rather than cast, since the span promises no alignment.
    std::memcpy(&header, bytes.data(), sizeof header);
    // From here on header.size, not bytes.size(), is the limit, so extra bytes behind the message,
    // such as a trailer, are never taken for descriptors.
    if (header.size < sizeof(MessageHeader) || header.size % 4 != 0 || header.size > bytes.size()
        || header.size > kMaximumMessageSize)
        return layoutError(MACH_SEND_MSG_TOO_SMALL, "message size " + std::to_string(header.size) + " is not valid");
    if (!(header.bits & MACH_MSGH_BITS_COMPLEX))
        return std::nullopt;
    if (header.size < sizeof(MessageHeader) + sizeof(MessageBody))
        return layoutError(MACH_SEND_MSG_TOO_SMALL, "complex message without a body");
    MessageBody body;
    std::memcpy(&body, bytes.data() + sizeof(MessageHeader), sizeof body);
    // Descriptors start at 24 + 4 = 28. The loop keeps offset at or below header.size, so the
    // unsigned subtractions below can't wrap.
    uint32_t offset = sizeof(MessageHeader) + sizeof(MessageBody);
    // Every descriptor takes at least 12 bytes, so a count beyond what the
    // size can hold is refused before anything is reserved for it.
    if (body.descriptorCount > (header.size - offset) / sizeof(PortDescriptor))
        return layoutError(MACH_SEND_MSG_TOO_SMALL,
            "descriptor count " + std::to_string(body.descriptorCount) + " exceeds the message");
    descriptors.reserve(body.descriptorCount);
    for (uint32_t index = 0; index < body.descriptorCount; ++index) {
        // The kind is the last byte of the 12 bytes every descriptor begins with.
        if (header.size - offset < sizeof(PortDescriptor))
            return layoutError(MACH_SEND_MSG_TOO_SMALL, "descriptor " + std::to_string(index) + " is cut off");
        // For the first descriptor this is byte 28 + 11 = 39.
        uint8_t type = static_cast<uint8_t>(bytes[offset + sizeof(PortDescriptor) - 1]);
        uint32_t size = descriptorSize(type);
        if (size == 0)
            return layoutError(MACH_SEND_INVALID_TYPE,
                "descriptor " + std::to_string(index) + " has unknown type " + std::to_string(type));
        // The count check assumes the smallest descriptors, so larger ones can still overrun. With
        // size 56 and two 16-byte descriptors, 28 / 12 allows a count of 2, but the second starts
        // at 44 with only 12 bytes left and is refused here.
        if (header.size - offset < size)
            return layoutError(MACH_SEND_MSG_TOO_SMALL, "descriptor " + std::to_string(index) + " is cut off");
        descriptors.push_back(DescriptorView{offset, size, type});
        offset += size;
    }
    return std::nullopt;
}

} // namespace

Result<std::vector<DescriptorView>> messageDescriptors(std::span<const std::byte> bytes)
{
    std::vector<DescriptorView> descriptors;
    if (auto error = walkDescriptors(bytes, descriptors))
        return std::move(*error);
    return descriptors;
}

Result<std::span<const DescriptorView>> messageDescriptors(
    std::span<const std::byte> bytes, DescriptorViews& views)
{
    views.clear();
    if (auto error = walkDescriptors(bytes, views)) {
        // The walk may have stored some views before it failed; a partial list must not reach the
        // caller.
        views.clear();
        return std::move(*error);
    }
    // The span points into `views`, so it is valid only until the caller changes, reuses or
    // destroys that container.
    return std::span<const DescriptorView>(views.data(), views.size());
}

} // namespace platform::mach
