/*
 * Checks the channel mappings between a device and a graph in both directions: tables of devices
 * and graph widths go through sourceChannelMappings and playerChannelMappings, and the lists that
 * come back are compared in order. For sources the first number of a row is a device channel and
 * the second a graph channel; for players it is the other way round. Channel numbers start at 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TNChannelMappings.h"

namespace {

struct Expected {
    uint64_t source;
    uint64_t destination;
    float coefficient;
};

// Coefficients are compared exactly, not within a tolerance, and the order of the mappings counts.
// The size check has to be an ASSERT: it leaves the helper before the loop can index past a
// shorter list.
void expectMappings(const std::vector<HDXChannelMappingPtr>& mappings, const std::vector<Expected>& expected)
{
    ASSERT_EQ(mappings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mappings[i]->source().number(), expected[i].source);
        EXPECT_EQ(mappings[i]->destination().number(), expected[i].destination);
        EXPECT_EQ(mappings[i]->mixcoeff(), expected[i].coefficient);
    }
}

TNChannelMappingDevice output(std::vector<uint32_t> layout, double balance = 0)
{
    // Braces evaluate from left to right, so the size is read before the layout is moved away.
    return {false, static_cast<uint32_t>(layout.size()), std::move(layout), balance};
}

TNChannelMappingDevice input(uint32_t channels)
{
    return {true, channels, {}, 0};
}

} // namespace

TEST(ChannelMappings, SourcesFoldWideDevicesIntoStereoAndFillFromMono)
{
    const float fold = kTNFoldDownCoefficient;
    EXPECT_EQ(fold, 0.7071f);
    EXPECT_NE(fold, static_cast<float>(std::sqrt(0.5)));
    struct Case {
        const char* name;
        uint32_t graphChannels;
        TNChannelMappingDevice device;
        std::vector<Expected> mappings;
    };
    // In the 5.1 row, device channels 1 and 5 reach graph channel 1 at 0.7071, and 3 and 4 reach
    // it at 0.5.
    const Case cases[] = {
        {"a mono input into stereo", 2, input(1), {{1, 1, 0.8f}, {1, 2, 0.8f}}},
        {"a wide input is read as channels 1 and 2", 2, input(6), {{1, 1, 1}, {2, 2, 1}}},
        {"a mono output layout into four channels", 4, output({1}), {{1, 1, 0.8f}, {1, 2, 0.8f}, {1, 3, 0.8f}, {1, 4, 0.8f}}},
        {"5.1 into stereo", 2, output({1, 2, 3, 4, 5, 6}),
            {{1, 1, fold}, {2, 2, fold}, {3, 1, 0.5f}, {3, 2, 0.5f}, {4, 1, 0.5f}, {4, 2, 0.5f}, {5, 1, fold}, {6, 2, fold}}},
        {"5.1 into six channels straight through", 6, output({1, 2, 3, 4, 5, 6}),
            {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 6, 1}}},
        {"a wider device keeps the graph's first channels", 4, output({1, 2, 3, 4, 5, 6}), {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}}},
        {"a stereo device into a mono graph", 1, output({1, 2}), {{1, 1, 1}}},
        {"a graph wider than the layout maps only what is listed", 6, output({3, 4}), {{3, 1, 1}, {4, 2, 1}}},
        {"no layout, no mappings", 2, output({}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectMappings(sourceChannelMappings(c.graphChannels, c.device), c.mappings);
    }
}

TEST(ChannelMappings, PlayersFollowTheLayoutAndTheBalance)
{
    struct Case {
        const char* name;
        uint32_t graphChannels;
        TNChannelMappingDevice device;
        std::vector<Expected> mappings;
    };
    // A balance above zero lowers the left side to 1 - balance and leaves the right at 1, so 0.5
    // gives 0.5 and 1; -1 silences the right.
    const Case cases[] = {
        {"stereo, balance half right", 2, output({1, 2}, 0.5), {{1, 1, 0.5f}, {2, 2, 1}}},
        {"stereo, balance centred", 2, output({1, 2}), {{1, 1, 1}, {2, 2, 1}}},
        {"stereo, balance full left", 2, output({1, 2}, -1), {{1, 1, 1}, {2, 2, 0}}},
        {"the preferred pair on channels 3 and 4", 2, output({3, 4}), {{1, 3, 1}, {2, 4, 1}}},
        {"channels 3 and 4 keep their level", 6, output({1, 2, 3, 4, 5, 6}, 0.5),
            {{1, 1, 0.5f}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 0.5f}, {6, 6, 1}}},
        {"a graph wider than the layout", 4, output({1, 2}), {{1, 1, 1}, {2, 2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectMappings(playerChannelMappings(c.graphChannels, c.device), c.mappings);
    }
}
