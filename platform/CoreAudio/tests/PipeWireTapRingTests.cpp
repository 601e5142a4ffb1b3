// What a node of ours on the graph heard, as an aggregate's cycle reads it: a mono ring's mean, a wider ring's channels in their places.
#include "platform/CoreAudio/PipeWireTapNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::coreaudio {
namespace {

constexpr uint32_t kFrames = 3;

struct RingCase {
    std::string name;
    uint32_t ringChannels;
    uint32_t planes;         // Buffers written, plane p's frame f holding 10 * (p + 1) + f; plane 1 of three is null.
    uint32_t readChannels;
    std::vector<float> read; // Interleaved, kFrames of readChannels.
};

TEST(PipeWireTapRing, KeepsEachPlaneOnItsChannelOrTheirMeanAndReadsIntoAsManyChannelsAsBothHave)
{
    const std::vector<RingCase> cases = {
        // A tap: two ports, their mean for a mono one, on every channel read.
        {"mono tap read as stereo", 1, 2, 2, {15, 15, 16, 16, 17, 17}},
        {"stereo tap read as stereo", 2, 2, 2, {10, 20, 11, 21, 12, 22}},
        {"stereo tap read as mono", 2, 2, 1, {15, 16, 17}},
        // A wide input: each channel its own, a null buffer silence, and a channel with no buffer silence too.
        {"four channels read as four", 4, 4, 4, {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42}},
        {"four channels read as two", 4, 4, 2, {10, 20, 11, 21, 12, 22}},
        {"four channels read as mono", 4, 4, 1, {25, 26, 27}},
        {"four channels of three buffers, the second null", 4, 3, 4, {10, 0, 30, 0, 11, 0, 31, 0, 12, 0, 32, 0}},
        {"a mono input of one buffer", 1, 1, 2, {10, 10, 11, 11, 12, 12}},
    };
    for (const RingCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::vector<float>> planes(test.planes);
        std::vector<const float*> pointers;
        for (uint32_t plane = 0; plane < test.planes; ++plane) {
            for (uint32_t frame = 0; frame < kFrames; ++frame)
                planes[plane].push_back(float(10 * (plane + 1) + frame));
            pointers.push_back(test.planes == 3 && plane == 1 ? nullptr : planes[plane].data());
        }
        PipeWireTapRing ring(test.ringChannels, 16);
        ring.write(pointers.data(), test.planes, kFrames);
        EXPECT_EQ(ring.waiting(), kFrames);
        std::vector<float> read(size_t(kFrames) * test.readChannels, 0.0f);
        EXPECT_EQ(ring.addTo(read.data(), test.readChannels, kFrames, 0), kFrames);
        EXPECT_EQ(read, test.read);
        EXPECT_EQ(ring.waiting(), 0u);
    }
}

} // namespace
} // namespace platform::coreaudio
