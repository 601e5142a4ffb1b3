// State handed to a render thread that never locks: every value it reads stays whole until its call ends, while
// control threads keep replacing it and freeing the old ones.
#include "VLAURenderHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A value whose every field must agree: a freed or half-made one shows as a mismatch.
struct Buffer {
    explicit Buffer(uint64_t generation) : generation(generation), samples(256, float(generation)) { }
    ~Buffer() { generation = ~uint64_t(0); }
    uint64_t generation;
    std::vector<float> samples;
};

TEST(RenderHandoverTest, ARenderCallKeepsWhatItReadWhileControlReplacesIt)
{
    VLAURenderHandover<Buffer> handover(std::make_unique<Buffer>(1));
    std::atomic<bool> stop {false};
    std::atomic<uint64_t> faults {0};
    std::atomic<uint64_t> calls {0};
    std::thread render([&] {
        uint64_t lastSeen = 0;
        while (!stop) {
            Buffer* buffer = handover.beginRender();
            const uint64_t generation = buffer->generation;
            for (float sample : buffer->samples) {
                if (sample != float(generation))
                    faults.fetch_add(1);
            }
            if (generation < lastSeen || buffer->generation != generation)
                faults.fetch_add(1);
            lastSeen = generation;
            handover.endRender();
            calls.fetch_add(1);
        }
    });
    // Replacements go on while the render thread runs, for as many of its calls as replacements at least.
    while (calls.load() == 0)
        std::this_thread::yield();
    uint64_t generation = 2;
    for (; generation < 20000 || calls.load() < 20000; ++generation)
        handover.replace(std::make_unique<Buffer>(generation));
    stop = true;
    render.join();
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_GT(calls.load(), 0u);
    Buffer* last = handover.beginRender();
    EXPECT_EQ(last->generation, generation - 1);
    handover.endRender();
}

TEST(RenderHandoverTest, AReplacementWithoutARenderCallFreesAtOnce)
{
    VLAURenderHandover<Buffer> handover;
    EXPECT_EQ(handover.beginRender(), nullptr);
    handover.endRender();
    handover.replace(std::make_unique<Buffer>(7));
    handover.replace(std::make_unique<Buffer>(8));
    EXPECT_EQ(handover.beginRender()->generation, 8u);
    handover.endRender();
}

} // namespace
