// AudioReceiverFuzzer: messages sent by name to an audio channel's receiver, through the Mach stand-in's send and
// receive and the receiver's loop: audio blocks, workgroup hand-overs, shared-area set-ups and messages of no kind.
#include "VLAUAudioMessages.h"
#include "VLAUMessagePort.h"

#include "fuzz/FuzzBytes.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/ReceivedMessage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace mach = platform::mach;

constexpr const char* kName = "org.tonara.fuzz.audio-receiver";
constexpr uint32_t kSentinelSequence = 0xABCDEF;

struct Channel {
    std::unique_ptr<VLAUMessagePortRecieve> receiver;
    mach::PortName send = mach::MACH_PORT_NULL;
    mach::PortName replies = mach::MACH_PORT_NULL;

    Channel()
    {
        // A bootstrap directory of its own, so that nothing on the machine is reached or shadowed.
        std::string directory = (std::filesystem::temp_directory_path() / "fuzz-bootstrap-XXXXXX").string();
        if (!mkdtemp(directory.data()) || setenv("TONARA_BOOTSTRAP_DIR", directory.c_str(), 1) != 0)
            std::abort();
        receiver = VLAUMessagePortRecieve::initWithPortName(kName);
        if (!receiver)
            std::abort();
        // What a unit does to its block: read and write every sample the message says it holds.
        receiver->resume([](float* samples, int32_t channels, int32_t frames, double) {
            for (int64_t index = 0; index < int64_t(channels) * frames; ++index)
                samples[index] = samples[index] * 0.5f + 1.0f;
        });
        if (mach::bootstrapLookUp(kName, &send) != mach::KERN_SUCCESS
            || mach::allocate(mach::Right::Receive, &replies) != mach::KERN_SUCCESS)
            std::abort();
        (void)mach::setQueueLimit(replies, mach::MACH_PORT_QLIMIT_MAX);
    }

    // Everything sent before is handled once the receiver answers a block sent after it.
    void settle()
    {
        std::array<float, 4> samples {1, 2, 3, 4};
        VLAUAudioMessage sentinel = VLAUMakeAudioMessage(send, replies, kSentinelSequence, samples.data(), 2, 2, 48000);
        if (mach::send(&sentinel.header, std::chrono::seconds(10)) != mach::KERN_SUCCESS)
            std::abort();
        alignas(8) std::array<std::byte, 4096> buffer;
        auto* header = reinterpret_cast<mach::MessageHeader*>(buffer.data());
        for (;;) {
            // A receiver that stops answering has hung or ended on what came before.
            if (mach::receive(header, uint32_t(buffer.size()), replies, std::chrono::seconds(20)) != mach::KERN_SUCCESS)
                std::abort();
            const auto bytes = std::span<const std::byte>(buffer.data(), std::min<size_t>(header->size, buffer.size()));
            const bool done = header->id == sentinel.header.id && VLAUCheckedAudioReply(bytes, 2, 2).has_value();
            mach::destroyReceivedMessage(bytes);
            if (done)
                return;
        }
    }
};

// A fresh right for a descriptor, of the kind the input picks; the harness keeps nothing of it.
mach::PortName freshRight(uint8_t kind, uint8_t& disposition)
{
    mach::PortName port = mach::MACH_PORT_NULL;
    if (mach::allocate(mach::Right::Receive, &port) != mach::KERN_SUCCESS)
        std::abort();
    static constexpr uint8_t kDispositions[] = {mach::MACH_MSG_TYPE_MAKE_SEND, mach::MACH_MSG_TYPE_MAKE_SEND_ONCE,
        mach::MACH_MSG_TYPE_MOVE_RECEIVE, mach::MACH_MSG_TYPE_COPY_SEND};
    disposition = kDispositions[kind % std::size(kDispositions)];
    if (disposition == mach::MACH_MSG_TYPE_COPY_SEND)
        (void)mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND);
    return port;
}

void release(mach::PortName port, uint8_t disposition, bool sent)
{
    // A moved receive right went with a message that was sent; what the sender kept goes now.
    if (disposition == mach::MACH_MSG_TYPE_COPY_SEND)
        (void)mach::deallocate(port);
    if (disposition != mach::MACH_MSG_TYPE_MOVE_RECEIVE || !sent)
        (void)mach::modRefs(port, mach::Right::Receive, -1);
}

} // namespace

// Up to eight messages, each a kind byte and its fields: an audio block
// (bits, id, the region's type, size and copy option, channels, frames, rate,
// a reply port or none, and the header's size); a workgroup hand-over (bits
// and the right's kind); a shared-area set-up (four rights of the kinds the
// input picks, the area's size and capacity); or a message of any id with up
// to four descriptors. The samples come from the harness's own memory, at
// most what it holds, so only the receiving side reads what the input says.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Channel channel;
    static std::vector<float> samples(4096, 0.25f);
    FuzzBytes input {data, size};
    for (int messages = 0; input.size && messages < 8; ++messages) {
        const uint8_t kind = input.byte();
        switch (kind % 4) {
        case 0: {
            VLAUAudioMessage message = VLAUMakeAudioMessage(channel.send, mach::MACH_PORT_NULL, 0, samples.data(), 1, 1, 44100);
            const uint8_t shape = input.byte();
            message.header.id = (shape & 1) ? mach::MessageId(input.word()) : kVLAURequestIdBase + mach::MessageId(shape);
            message.region.type = (shape & 2) ? input.byte() % 5 : mach::MACH_MSG_OOL_DESCRIPTOR;
            message.region.copy = (shape & 4) ? input.byte() % 4 : mach::MACH_MSG_VIRTUAL_COPY;
            message.region.size = std::min<uint32_t>(input.word(), uint32_t(samples.size() * sizeof(float)));
            message.body.descriptorCount = (shape & 8) ? input.byte() % 3 : 1;
            message.channels = int32_t(input.word());
            message.frames = int32_t(input.word());
            const uint64_t rate = input.wide();
            std::memcpy(&message.rate, &rate, sizeof message.rate);
            // A request names the harness's reply port, as a sender's does; a one-way block names none.
            const bool request = shape & 0x10;
            message.header.bits = request ? kVLAUAudioMessageBits
                                          : mach::MACH_MSGH_BITS_COMPLEX | mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0);
            message.header.localPort = request ? channel.replies : mach::MACH_PORT_NULL;
            if (shape & 0x20)
                message.header.size = std::min<uint32_t>(input.byte(), sizeof message) & ~3u;
            (void)mach::send(&message.header, mach::kNoWait);
            break;
        }
        case 1: {
            uint8_t disposition = 0;
            const uint8_t shape = input.byte();
            const mach::PortName workgroup = freshRight(shape, disposition);
            VLAUWorkgroupMessage message = VLAUMakeWorkgroupMessage(channel.send, workgroup);
            message.workgroup.disposition = disposition;
            if (shape & 0x80)
                message.workgroup.name = mach::MACH_PORT_NULL;
            const bool sent = mach::send(&message.header, mach::kNoWait) == mach::KERN_SUCCESS;
            release(workgroup, disposition, sent);
            break;
        }
        case 2: {
            std::array<uint8_t, 4> dispositions {};
            std::array<mach::PortName, 4> rights {};
            for (size_t index = 0; index < rights.size(); ++index)
                rights[index] = freshRight(input.byte(), dispositions[index]);
            VLAUSharedRenderSetupMessage message
                = VLAUMakeSharedRenderSetupMessage(channel.send, rights[0], rights[1], rights[2], rights[3], input.wide());
            for (size_t index = 0; index < rights.size(); ++index) {
                mach::PortDescriptor& descriptor
                    = index == 0 ? message.memoryEntry : index == 1 ? message.toReceiver : index == 2 ? message.toSender : message.controlPort;
                descriptor.disposition = dispositions[index];
            }
            message.capacity = input.word();
            const bool sent = mach::send(&message.header, mach::kNoWait) == mach::KERN_SUCCESS;
            for (size_t index = 0; index < rights.size(); ++index)
                release(rights[index], dispositions[index], sent);
            break;
        }
        default: {
            // A message of any id: a header, a body and descriptors of the kinds the input names.
            alignas(8) std::array<uint8_t, 24 + 4 + 4 * 16 + 16> bytes {};
            mach::MessageHeader header;
            header.id = mach::MessageId(input.word());
            const uint32_t count = input.byte() % 5;
            mach::MessageBody body {count};
            size_t offset = sizeof header + sizeof body;
            std::vector<std::pair<mach::PortName, uint8_t>> made;
            for (uint32_t index = 0; index < count; ++index) {
                const uint8_t shape = input.byte();
                if (shape & 1) {
                    mach::OOLDescriptor region;
                    region.address = reinterpret_cast<uint64_t>(samples.data());
                    region.size = std::min<uint32_t>(input.word(), uint32_t(samples.size() * sizeof(float)));
                    std::memcpy(bytes.data() + offset, &region, sizeof region);
                    offset += sizeof region;
                } else {
                    mach::PortDescriptor port;
                    uint8_t disposition = 0;
                    port.name = freshRight(shape >> 1, disposition);
                    port.disposition = disposition;
                    made.emplace_back(port.name, disposition);
                    std::memcpy(bytes.data() + offset, &port, sizeof port);
                    offset += sizeof port;
                }
            }
            for (; offset < bytes.size() && input.size && (input.data[0] & 0x80); offset += 4) {
                const uint32_t word = input.word();
                std::memcpy(bytes.data() + offset, &word, sizeof word);
            }
            header.bits = mach::machMsghBits(mach::MACH_MSG_TYPE_COPY_SEND, 0) | (count ? mach::MACH_MSGH_BITS_COMPLEX : 0);
            header.size = uint32_t(offset);
            header.remotePort = channel.send;
            std::memcpy(bytes.data(), &header, sizeof header);
            std::memcpy(bytes.data() + sizeof header, &body, sizeof body);
            const bool sent = mach::send(reinterpret_cast<const mach::MessageHeader*>(bytes.data()), mach::kNoWait) == mach::KERN_SUCCESS;
            for (auto [port, disposition] : made)
                release(port, disposition, sent);
            break;
        }
        }
    }
    channel.settle();
    return 0;
}
