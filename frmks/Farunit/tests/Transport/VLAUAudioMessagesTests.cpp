// The audio channel's layouts, byte for byte, and which received messages their checks let through.
#include "VLAUAudioMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace mach = platform::mach;

namespace {

// Copies the whole object, padding included, so the layout comparisons cover every byte that would
// be sent and not just the named fields.
template<typename Message> std::vector<uint8_t> bytesOf(const Message& message)
{
    std::vector<uint8_t> bytes(sizeof message);
    std::memcpy(bytes.data(), &message, sizeof message);
    return bytes;
}

// A view of the message itself, not a copy: the message must outlive the span, and a change to it
// shows through.
template<typename Message> std::span<const std::byte> spanOf(const Message& message)
{
    return std::as_bytes(std::span(&message, 1));
}

TEST(AudioMessagesTest, LayoutsAreByteExact)
{
    // The address is made up and is never read, because building a message only stores the
    // pointer. The ports, channels and frames all differ, so two swapped fields cannot go
    // unnoticed.
    const auto request = VLAUMakeAudioMessage(0x1103, 0x2207, 1, reinterpret_cast<const float*>(0x123456789abc), 2, 3, 48000);
    EXPECT_EQ(bytesOf(request), (std::vector<uint8_t> {0x13, 0x14, 0x00, 0x80, 0x44, 0x00, 0x00, 0x00, 0x03, 0x11,
                                    0x00, 0x00, 0x07, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x52,
                                    0x01, 0x00, 0x00, 0x00, 0xbc, 0x9a, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x01, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xe7, 0x40, 0x00, 0x00,
                                    0x00, 0x00}));
    // Takes just the destination and the port to hand over: no reply port, samples or shape.
    const auto workgroup = VLAUMakeWorkgroupMessage(0x1103, 0x3303);
    EXPECT_EQ(bytesOf(workgroup), (std::vector<uint8_t> {0x13, 0x00, 0x00, 0x80, 0x28, 0x00, 0x00, 0x00, 0x03, 0x11,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67, 0x77, 0x6c,
                                      0x76, 0x01, 0x00, 0x00, 0x00, 0x03, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x13, 0x00}));
    // The four rights have different names, so the comparison also fixes the order of their
    // descriptors.
    const auto setup = VLAUMakeSharedRenderSetupMessage(0x1103, 0x4403, 0x5503, 0x6603, 0x7703, 0x101000);
    EXPECT_EQ(bytesOf(setup), (std::vector<uint8_t> {0x13, 0x00, 0x00, 0x80, 0x5c, 0x00, 0x00, 0x00, 0x03, 0x11, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x73, 0x6c, 0x76, 0x04,
                                  0x00, 0x00, 0x00, 0x03, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13,
                                  0x00, 0x03, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x00, 0x03,
                                  0x66, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x00, 0x03, 0x77, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x10, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}));

    // The sequence keeps 24 bits; a one-way message has its own id and no reply port.
    EXPECT_EQ(VLAUMakeAudioMessage(1, 2, 0xFFFFFF, nullptr, 1, 1, 1).header.id, 0x52FFFFFF);
    // 0x1000000 needs a 25th bit. That bit is dropped and must not carry into the 0x52 above the
    // sequence, so the id is the same as for sequence 0.
    EXPECT_EQ(VLAUMakeAudioMessage(1, 2, 0x1000000, nullptr, 1, 1, 1).header.id, 0x52000000);
    // The null reply port is what makes the message one-way; the sequence 7 passed here does not
    // appear in its id.
    const auto oneWay = VLAUMakeAudioMessage(1, mach::MACH_PORT_NULL, 7, nullptr, 1, 1, 1);
    EXPECT_EQ(oneWay.header.id, kVLAUOneWayId);
    EXPECT_EQ(oneWay.header.localPort, mach::MACH_PORT_NULL);
}

TEST(AudioMessagesTest, AReceivedAudioMessageMustHoldTheSamplesItClaims)
{
    float samples[6] = {};
    // 2 channels of 3 frames at 4 bytes a sample give a region of 24 bytes, the size that the rows
    // below are measured against.
    auto good = VLAUMakeAudioMessage(1, 2, 1, samples, 2, 3, 48000);
    // The unchanged message has to pass first; otherwise the rows below could be refused for some
    // reason other than their own change.
    ASSERT_TRUE(VLAUCheckedAudioMessage(spanOf(good)));
    // Each row breaks one thing. Sizes 64 and 72 lie on either side of the true 68, and a 20-byte
    // region is one sample short of 24. With 0x7fffffff frames the claim is 0x3FFFFFFF8 bytes,
    // whose low 32 bits read as -8 when signed, so a 32-bit product would seem to fit. Negative
    // counts have the same effect: -2 channels of 3 frames make -24 bytes, which is below the
    // region's size in a signed comparison.
    const struct {
        const char* name;
        std::function<void(VLAUAudioMessage&)> change;
    } rows[] = {
        {"not complex", [](auto& m) { m.header.bits &= ~mach::MACH_MSGH_BITS_COMPLEX; }},
        {"shorter size", [](auto& m) { m.header.size = 64; }},
        {"longer size", [](auto& m) { m.header.size = 72; }},
        {"no descriptor", [](auto& m) { m.body.descriptorCount = 0; }},
        {"two descriptors", [](auto& m) { m.body.descriptorCount = 2; }},
        {"a port descriptor", [](auto& m) { m.region.type = mach::MACH_MSG_PORT_DESCRIPTOR; }},
        {"region too small", [](auto& m) { m.region.size = 20; }},
        {"more channels than the region", [](auto& m) { m.channels = 1000; }},
        {"frames beyond 32 bits of bytes", [](auto& m) { m.frames = 0x7fffffff; }},
        {"no channels", [](auto& m) { m.channels = 0; }},
        {"negative channels", [](auto& m) { m.channels = -2; }},
        {"negative frames", [](auto& m) { m.frames = -1; }},
        {"no address", [](auto& m) { m.region.address = 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that changes do not add up.
        VLAUAudioMessage message = good;
        row.change(message);
        EXPECT_FALSE(VLAUCheckedAudioMessage(spanOf(message)));
    }
    // Fewer bytes than the layout are never read past.
    EXPECT_FALSE(VLAUCheckedAudioMessage(spanOf(good).first(40)));

    // A reply must also keep the request's shape.
    EXPECT_TRUE(VLAUCheckedAudioReply(spanOf(good), 2, 3));
    // 3 channels of 2 frames hold the same 6 samples and 24 bytes as the reply, so comparing
    // totals is not enough: channels and frames must each match.
    EXPECT_FALSE(VLAUCheckedAudioReply(spanOf(good), 3, 2));
    EXPECT_FALSE(VLAUCheckedAudioReply(spanOf(good), 2, 4));
}

TEST(AudioMessagesTest, WorkgroupAndSetUpMessagesAreCheckedAsReceived)
{
    auto workgroup = VLAUMakeWorkgroupMessage(1, 2);
    EXPECT_TRUE(VLAUCheckedWorkgroupMessage(spanOf(workgroup)));
    // Only the descriptor's type changes. The size and count still fit, so the type has to be
    // checked before the name in it is used as a port.
    workgroup.workgroup.type = mach::MACH_MSG_OOL_DESCRIPTOR;
    EXPECT_FALSE(VLAUCheckedWorkgroupMessage(spanOf(workgroup)));

    // As received, the rights carry their received kinds.
    auto setup = VLAUMakeSharedRenderSetupMessage(1, 2, 3, 4, 5, kVLAUSharedAreaSize);
    // The kernel rewrites dispositions on delivery: a right sent by copying or making a send right
    // arrives as a plain send right. No message is really sent here, so the loop makes that change
    // by hand.
    for (auto* port : {&setup.memoryEntry, &setup.toReceiver, &setup.toSender})
        port->disposition = mach::MACH_MSG_TYPE_PORT_SEND;
    // The control port is the one right that arrives as a receive right, which makes the message's
    // receiver the owner of that port.
    setup.controlPort.disposition = mach::MACH_MSG_TYPE_PORT_RECEIVE;
    ASSERT_TRUE(VLAUCheckedSharedRenderSetupMessage(spanOf(setup)));
    // The rows swap the kind of a right in both directions, since a send right is no substitute
    // for a receive right or the reverse, and a send-once right does not pass for a send right.
    // The other two claim three descriptors where four are needed, and 88 bytes where the layout
    // has 92.
    const struct {
        const char* name;
        std::function<void(VLAUSharedRenderSetupMessage&)> change;
    } rows[] = {
        {"control port a send right", [](auto& m) { m.controlPort.disposition = mach::MACH_MSG_TYPE_PORT_SEND; }},
        {"memory entry a receive right", [](auto& m) { m.memoryEntry.disposition = mach::MACH_MSG_TYPE_PORT_RECEIVE; }},
        {"a semaphore send-once", [](auto& m) { m.toSender.disposition = mach::MACH_MSG_TYPE_PORT_SEND_ONCE; }},
        {"three descriptors", [](auto& m) { m.body.descriptorCount = 3; }},
        {"short", [](auto& m) { m.header.size = 88; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VLAUSharedRenderSetupMessage message = setup;
        row.change(message);
        EXPECT_FALSE(VLAUCheckedSharedRenderSetupMessage(spanOf(message)));
    }
}

} // namespace
