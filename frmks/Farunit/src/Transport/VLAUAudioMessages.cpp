// VLAUAudioMessages: building and checking the 68-, 40- and 92-byte messages.
#include "VLAUAudioMessages.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/ReceivedMessage.h"

#include <cstring>

namespace mach = platform::mach;

namespace {

// Copies the bytes into a local before any field is read, since the span carries no alignment
// promise for `Message`. The span may be longer than the message, but the size in the header must
// match exactly: for an audio message, 160 bytes of buffer with a header size of 68 pass, while 64
// bytes of buffer do not.
template<typename Message> std::optional<Message> exact(std::span<const std::byte> received, uint32_t descriptors)
{
    if (received.size() < sizeof(Message))
        return std::nullopt;
    Message message;
    std::memcpy(&message, received.data(), sizeof message);
    // Without the complex bit the kernel treats the body as plain data, so the descriptors would
    // be numbers the peer wrote rather than rights and regions delivered to this process.
    if (message.header.size != sizeof(Message) || !(message.header.bits & mach::MACH_MSGH_BITS_COMPLEX)
        || message.body.descriptorCount != descriptors)
        return std::nullopt;
    return message;
}

mach::PortDescriptor portDescriptor(mach::PortName name, mach::Disposition disposition)
{
    mach::PortDescriptor descriptor;
    descriptor.name = name;
    descriptor.disposition = uint8_t(disposition);
    descriptor.type = mach::MACH_MSG_PORT_DESCRIPTOR;
    return descriptor;
}

// `received` is the disposition as it arrives, not as it was sent: the kernel turns a COPY_SEND
// into a PORT_SEND on delivery. The name is not looked at, so a null port passes.
bool isPort(const mach::PortDescriptor& descriptor, mach::Disposition received)
{
    return descriptor.type == mach::MACH_MSG_PORT_DESCRIPTOR && descriptor.disposition == received;
}

// The region may be larger than the samples need, but not smaller. Two channels of 512 frames need
// 2 × 512 × 4 = 4096 bytes. Zero frames need none, so a null address is accepted for them.
bool holdsShape(const VLAUAudioMessage& message)
{
    if (message.region.type != mach::MACH_MSG_OOL_DESCRIPTOR || message.channels <= 0 || message.frames < 0)
        return false;
    // Both counts are known to be non-negative by now, and even two of 2^31 - 1 times 4 stay below
    // 2^64, so the product cannot wrap and slip under the region's size.
    const uint64_t bytes = uint64_t(message.channels) * uint64_t(message.frames) * sizeof(float);
    return bytes <= message.region.size && (bytes == 0 || message.region.address != 0);
}

} // namespace

// The message refers to `samples` rather than holding them, so the buffer must stay valid until
// the send is done. `deallocate` is 0, which leaves the memory with the caller.
VLAUAudioMessage VLAUMakeAudioMessage(mach::PortName remote, mach::PortName reply, uint32_t sequence,
    const float* samples, int32_t channels, int32_t frames, double rate)
{
    VLAUAudioMessage message;
    const bool request = reply != mach::MACH_PORT_NULL;
    message.header.bits = kVLAUAudioMessageBits;
    message.header.size = sizeof message;
    message.header.remotePort = remote;
    message.header.localPort = reply;
    // The mask keeps the sequence out of the base's top byte: sequence 0x1000005 gives id
    // 0x52000005, the same as sequence 5.
    message.header.id = request ? kVLAURequestIdBase + mach::MessageId(sequence & kVLAUSequenceMask) : kVLAUOneWayId;
    message.body.descriptorCount = 1;
    message.region.address = reinterpret_cast<uint64_t>(samples);
    message.region.deallocate = 0;
    message.region.copy = mach::MACH_MSG_PHYSICAL_COPY;
    message.region.type = mach::MACH_MSG_OOL_DESCRIPTOR;
    // Negative counts describe an empty region, yet the fields below carry them unchanged, so
    // holdsShape() refuses such a message at the other end.
    message.region.size = uint32_t(uint64_t(channels > 0 ? channels : 0) * uint64_t(frames > 0 ? frames : 0) * sizeof(float));
    message.channels = channels;
    message.frames = frames;
    message.rate = rate;
    return message;
}

// The right is copied, so the caller still owns `workgroup` after the send and has to release it
// itself.
VLAUWorkgroupMessage VLAUMakeWorkgroupMessage(mach::PortName destination, mach::PortName workgroup)
{
    VLAUWorkgroupMessage message;
    message.header.bits = kVLAUWorkgroupBits;
    message.header.size = sizeof message;
    message.header.remotePort = destination;
    message.header.id = kVLAUWorkgroupId;
    message.body.descriptorCount = 1;
    message.workgroup = portDescriptor(workgroup, mach::MACH_MSG_TYPE_COPY_SEND);
    return message;
}

// The four descriptors must stay in the order VLAUCheckedSharedRenderSetupMessage() tests them.
// The first three are copies and remain the caller's too; the control port's receive right moves,
// so after a successful send the caller no longer holds it.
VLAUSharedRenderSetupMessage VLAUMakeSharedRenderSetupMessage(mach::PortName remote, mach::PortName memoryEntry,
    mach::PortName toReceiver, mach::PortName toSender, mach::PortName controlPort, uint64_t areaSize)
{
    VLAUSharedRenderSetupMessage message;
    message.header.bits = kVLAUSharedSetupBits;
    message.header.size = sizeof message;
    message.header.remotePort = remote;
    message.header.id = kVLAUSharedSetupId;
    message.body.descriptorCount = 4;
    message.memoryEntry = portDescriptor(memoryEntry, mach::MACH_MSG_TYPE_COPY_SEND);
    message.toReceiver = portDescriptor(toReceiver, mach::MACH_MSG_TYPE_COPY_SEND);
    message.toSender = portDescriptor(toSender, mach::MACH_MSG_TYPE_COPY_SEND);
    message.controlPort = portDescriptor(controlPort, mach::MACH_MSG_TYPE_MOVE_RECEIVE);
    message.areaSize = areaSize;
    message.capacity = kVLAUSharedCapacity;
    return message;
}

std::optional<mach::MessageId> VLAUMessageId(std::span<const std::byte> received)
{
    if (received.size() < sizeof(mach::MessageHeader))
        return std::nullopt;
    mach::MessageHeader header;
    std::memcpy(&header, received.data(), sizeof header);
    return header.id;
}

// A refusal releases nothing: the rights and the region still belong to whoever received the
// bytes, who passes them to VLAUDestroyReceivedMessage().
std::optional<VLAUAudioMessage> VLAUCheckedAudioMessage(std::span<const std::byte> received)
{
    auto message = exact<VLAUAudioMessage>(received, 1);
    if (!message || !holdsShape(*message))
        return std::nullopt;
    return message;
}

// Equal byte counts are not enough. A reply of 1 × 1024 to a request of 2 × 512 is refused
// although both hold 4096 bytes.
std::optional<VLAUAudioMessage> VLAUCheckedAudioReply(std::span<const std::byte> received, int32_t channels, int32_t frames)
{
    auto message = VLAUCheckedAudioMessage(received);
    if (!message || message->channels != channels || message->frames != frames)
        return std::nullopt;
    return message;
}

std::optional<VLAUWorkgroupMessage> VLAUCheckedWorkgroupMessage(std::span<const std::byte> received)
{
    auto message = exact<VLAUWorkgroupMessage>(received, 1);
    if (!message || message->workgroup.type != mach::MACH_MSG_PORT_DESCRIPTOR)
        return std::nullopt;
    return message;
}

std::optional<VLAUSharedRenderSetupMessage> VLAUCheckedSharedRenderSetupMessage(std::span<const std::byte> received)
{
    auto message = exact<VLAUSharedRenderSetupMessage>(received, 4);
    // A missing control port is recognised by its null name alone, whatever its disposition says;
    // a port that is present must bring the receive right.
    if (!message || !isPort(message->memoryEntry, mach::MACH_MSG_TYPE_PORT_SEND)
        || !isPort(message->toReceiver, mach::MACH_MSG_TYPE_PORT_SEND)
        || !isPort(message->toSender, mach::MACH_MSG_TYPE_PORT_SEND)
        || !(isPort(message->controlPort, mach::MACH_MSG_TYPE_PORT_RECEIVE)
            || (message->controlPort.type == mach::MACH_MSG_PORT_DESCRIPTOR
                && message->controlPort.name == mach::MACH_PORT_NULL)))
        return std::nullopt;
    return message;
}

// For messages that are not going to be used. Once a checked message's rights have been handed on,
// their new owner releases them, and a call here would release them twice.
void VLAUDestroyReceivedMessage(std::span<const std::byte> received)
{
    mach::destroyReceivedMessage(received);
}
