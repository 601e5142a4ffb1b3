// HDXChannelGraphTests: resolving named and numbered channels against a device, mixing down, volume folding and duplicates.
#include "HDXChannelGraph.h"

#include "HDXDevice.h"
#include "HDXSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One table entry for a mapping. Either side may be a channel number or a name such as "left",
// since HDXChannel is built from both, and the coefficient defaults to full level, so {1, 1} reads
// as 1 to 1 unchanged.
struct Route {
    HDXChannel source;
    HDXChannel destination;
    float mixcoeff = 1.0f;
};

// Creates new mapping objects on each call and keeps the order of the routes. The order matters
// because the tests compare resolved mappings as ordered text.
std::vector<HDXChannelMappingPtr> mappingsOf(const std::vector<Route>& routes)
{
    std::vector<HDXChannelMappingPtr> mappings;
    for (const Route& route : routes)
        mappings.push_back(HDXChannelMapping::create(route.source, route.destination, route.mixcoeff));
    return mappings;
}

// "5>1@0.5, 6>2": sources, destinations and coefficients other than 1, in order.
std::string text(const std::vector<HDXChannelMappingPtr>& mappings)
{
    std::string text;
    for (const auto& mapping : mappings) {
        if (!text.empty())
            text += ", ";
        text += mapping->source().description() + ">" + mapping->destination().description();
        // A coefficient of exactly 1 prints nothing, so an expectation such as "1>1" also asserts
        // full level. Any other value shows, including 0, which prints as "@0".
        if (mapping->mixcoeff() != 1.0f) {
            char coefficient[32];
            // %g drops trailing zeros, so a coefficient of 0.25 prints as "@0.25" and the expected
            // strings stay short.
            std::snprintf(coefficient, sizeof coefficient, "@%g", mapping->mixcoeff());
            text += coefficient;
        }
    }
    return text;
}

// A disconnected output device of `channels` channels whose preferred stereo pair is `stereo`.
std::shared_ptr<HDXDevice> deviceWith(uint32_t channels, std::vector<uint32_t> stereo)
{
    Array pair;
    for (uint32_t channel : stereo)
        pair.append(Value(channel));
    // Building the device from an archive lets a test pick the channel count and the preferred
    // pair freely, even a pair that lies past the last channel. Callers assert the result before
    // they dereference it.
    Dictionary archive{
        {Value("vn"), Value(1)},
        {Value("c"), Value(channels)},
        {Value("n"), Value("Interface")},
        {Value("sc"), Value(pair)},
        {Value("ref"), Value(HDXDeviceReference::initWithAttributes(
                           Dictionary{{Value("uid"), Value("Interface")}, {Value("i"), Value(false)}}).string())},
    };
    return HDXDevice::initWithArchive(archive);
}

} // namespace

TEST(HDXChannelGraph, ResolvesMappingsAgainstTheDeviceAndTheClient)
{
    struct Row {
        const char* name;
        // Decides which side belongs to the device. For input the source is a device channel and
        // the destination a client channel; for output it is the other way round. Names are valid
        // on the device side only.
        bool input;
        bool mix;
        uint32_t deviceChannels;
        uint32_t clientChannels;
        // The preferred pair through which names resolve: "left" takes the first entry, "right"
        // the second and "mono" both. With {5, 6}, left becomes 5 and right becomes 6; with an
        // empty pair a named mapping is dropped.
        std::vector<uint32_t> psc;
        std::vector<Route> mappings;
        // The expected mappings in the form text() prints. An empty string means that every
        // mapping of the row was dropped.
        const char* resolved;
    };
    // Mixing down halves a preferred pair only where both of its channels feed one destination.
    // With 1, 2 and 3 all going to 1 and a pair of {1, 2}, channels 1 and 2 get 0.5 and 3 keeps 1.
    // A duplicate is removed before that count: 1 to 1 given twice leaves one feed, so it is not
    // halved, and the 0.3 of the second is lost.
    const Row rows[] = {
        {"left and right are the preferred pair", true, false, 8, 2, {5, 6},
            {{"left", 1}, {"right", 2}}, "5>1, 6>2"},
        // A preferred pair past the device's last channel names channels the
        // device's buffers do not have: such mappings are dropped.
        {"a preferred pair past the device's end", true, false, 4, 2, {5, 6},
            {{"left", 1}, {"right", 2}}, ""},
        {"one preferred channel past the end", true, false, 5, 2, {5, 6},
            {{"mono", 1}}, "5>1"},
        {"no preferred pair", true, false, 2, 2, {},
            {{"left", 1}, {2, 2}}, "2>2"},
        {"a preferred channel 0", true, false, 2, 2, {0, 2},
            {{"left", 1}, {"right", 2}}, "2>2"},
        {"a source past the device's end", true, false, 2, 2, {1, 2},
            {{3, 1}, {1, 1}}, "1>1"},
        {"a destination past the client's end", true, false, 2, 2, {1, 2},
            {{2, 3}, {2, 2}}, "2>2"},
        {"channel 0 is no channel", true, false, 2, 2, {1, 2},
            {{0, 1}, {1, 0}}, ""},
        {"a named client side is not valid", true, false, 2, 2, {1, 2},
            {{1, "left"}}, ""},
        {"mono without mixing reads both at full level", true, false, 2, 1, {1, 2},
            {{"mono", 1}}, "1>1, 2>1"},
        {"mono mixed down halves both", true, true, 2, 1, {1, 2},
            {{"mono", 1}}, "1>1@0.5, 2>1@0.5"},
        {"only the preferred pair is mixed down", true, true, 3, 1, {1, 2},
            {{1, 1}, {2, 1}, {3, 1}}, "1>1@0.5, 2>1@0.5, 3>1"},
        {"a destination fed once keeps its level", true, true, 2, 2, {1, 2},
            {{"left", 1}, {"right", 2}}, "1>1, 2>2"},
        {"a repeated mapping counts once when mixing", true, true, 2, 1, {1, 2},
            {{1, 1}, {1, 1, 0.3f}}, "1>1"},
        {"the first of equal mappings stays", true, false, 2, 2, {1, 2},
            {{1, 1}, {1, 1, 0.3f}}, "1>1"},
        {"output mono goes to both at full level", false, false, 2, 1, {1, 2},
            {{1, "mono"}}, "1>1, 1>2"},
        {"output is never mixed down", false, true, 2, 2, {1, 2},
            {{1, "left"}, {2, "left"}}, "1>1, 2>1"},
        {"output past the device's end", false, false, 2, 2, {1, 2},
            {{1, 3}, {2, 2}}, "2>2"},
        {"output from past the client's end", false, false, 4, 2, {1, 2},
            {{3, 1}, {1, 4}}, "1>4"},
        {"output preferred pair past the device's end", false, false, 2, 2, {3, 4},
            {{1, "left"}, {2, "right"}, {1, 1}}, "1>1"},
        {"a named client side of an output graph is not valid", false, false, 2, 2, {1, 2},
            {{"left", 1}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mappings = mappingsOf(row.mappings);
        // The device's channel count comes before the client's for input and output alike; the two
        // do not swap places with the direction.
        auto resolved = HDXChannelGraph::resolvedChannelMappings(mappings, row.deviceChannels, row.clientChannels,
            row.input, row.mix, row.psc);
        // Comparing the whole text checks the order, the dropped mappings and the coefficients at
        // once.
        EXPECT_EQ(text(resolved), row.resolved);
    }
}

TEST(HDXChannelGraph, MixingDownChangesOnlyTheGraphsOwnMappings)
{
    // "mono" expands to 1 to 1 and 2 to 1, and the explicit 1 to 1 repeats the first of these. Two
    // mappings remain, both feeding channel 1, so each is halved.
    auto mappings = mappingsOf({{"mono", 1}, {1, 1}});
    const uint32_t psc[] = {1, 2};
    auto resolved = HDXChannelGraph::resolvedChannelMappings(mappings, 2, 1, true, true, psc);
    EXPECT_EQ(text(resolved), "1>1@0.5, 2>1@0.5");
    // The mappings passed in are shared pointers that the caller still holds. Resolving must put
    // the halved coefficients on other objects, or these would now read 0.5.
    for (const auto& mapping : mappings)
        EXPECT_EQ(mapping->mixcoeff(), 1.0f);

    auto graph = HDXChannelGraph::initWithMappings(mappings, true);
    // Changed after the graph was built. The graph must still report 1 below, which it can do only
    // if it holds its own mappings and not the caller's pointers.
    mappings[1]->setMixcoeff(0.25f);
    ASSERT_EQ(graph->mappings().size(), 2u);
    for (const auto& mapping : graph->mappings())
        EXPECT_EQ(mapping->mixcoeff(), 1.0f);
}

TEST(HDXChannelGraph, SourceGraphsFoldTheVolumeIntoTheCoefficients)
{
    auto device = deviceWith(2, {1, 2});
    ASSERT_TRUE(device);
    struct Row {
        const char* name;
        double volume;
        const char* resolved;
    };
    // The expected text shows that values near the ends are snapped, not just rounded for display:
    // 0.9995 kept as it is would print a coefficient, and 0.0005 would print as "@0.0005" instead
    // of "@0".
    const Row rows[] = {
        {"unity", 1.0, "1>1, 2>2"},
        {"just below unity counts as unity", 0.9995, "1>1, 2>2"},
        {"half", 0.5, "1>1@0.5, 2>2@0.5"},
        {"just above silence counts as silence", 0.0005, "1>1@0, 2>2@0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No mappings are set on this source, so the rows also pin down its default: left to 1 and
        // right to 2 on a two-channel client.
        HDXSource source;
        source.setVolume(row.volume);
        auto first = HDXChannelGraph::initWithDevice(*device, 2, source);
        auto second = HDXChannelGraph::initWithDevice(*device, 2, source);
        EXPECT_TRUE(first->isInput());
        EXPECT_EQ(text(first->mappings()), row.resolved);
        // Two graphs from one source must agree. If folding the volume altered the source's own
        // mappings, the second graph at volume 0.5 would carry 0.25 and differ from the first.
        EXPECT_TRUE(HDXChannelMappingsEqualIncludingMixcoeff(first->mappings(), second->mappings()));
    }
}

TEST(HDXChannelGraph, SourceGraphsOfAStereoSourceOnAMonoClientAreHalved)
{
    auto device = deviceWith(2, {1, 2});
    ASSERT_TRUE(device);
    HDXSource source;
    source.setChannelMappings(mappingsOf({{"left", 1}, {"right", 1}}));
    source.setVolume(0.5);
    auto graph = HDXChannelGraph::initWithDevice(*device, 1, source);
    // Two factors multiply here. Both preferred channels feed client channel 1, which halves each,
    // and the volume halves them again: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(text(graph->mappings()), "1>1@0.25, 2>1@0.25");
}

TEST(HDXChannelGraph, DeviceGraphsReadTheDevicesChannelsAndIterateInTheMapsOrder)
{
    auto device = deviceWith(4, {3, 4});
    ASSERT_TRUE(device);
    // With the pair {3, 4}, "left" becomes 3 and "right" becomes 4. The mapping to 5 lies past the
    // device's four channels and is dropped.
    auto graph = HDXChannelGraph::initWithDevice(*device, 2, mappingsOf({{2, "right"}, {1, "left"}, {2, 5}}), false);
    ASSERT_TRUE(graph->map());
    EXPECT_FALSE(graph->isInput());
    std::vector<std::string> visited;
    graph->iterate([&](uint32_t source, uint32_t destination, float mixcoeff) {
        // The cast to int is enough for coefficients of 1. A value below 1 would show as "@0" and
        // fail the comparison.
        visited.push_back(std::to_string(source) + ">" + std::to_string(destination) + "@" + std::to_string(int(mixcoeff)));
    });
    // Source 1 is visited first although the mapping from 2 was listed first: iteration follows
    // the map, not the order in which mappings were given.
    EXPECT_EQ(visited, (std::vector<std::string>{"1>3@1", "2>4@1"}));
    // Only the text up to "0x" is compared, because the digits after it can change from run to
    // run.
    EXPECT_NE(graph->description().find("HDXChannelGraph: 0x"), std::string::npos);
}

TEST(HDXChannelGraph, MappingsTheMapRefusesLeaveAnEmptyGraph)
{
    // A named client side is not valid for an input map.
    auto graph = HDXChannelGraph::initWithMappings(mappingsOf({{1, "left"}}), true);
    EXPECT_FALSE(graph->map());
    int calls = 0;
    // Iterating a graph that has no map is allowed and must end without calling back.
    graph->iterate([&](uint32_t, uint32_t, float) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(graph->mappings().empty());
}
