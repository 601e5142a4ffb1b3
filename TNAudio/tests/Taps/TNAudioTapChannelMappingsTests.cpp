// TNAudioTapChannelMappingsTests: the routes from a tap's channels to a player's, and the channel count each device asks for.
#include "TNAudioTap.h"

#include <cstdio>
#include <unordered_map>

#include <gtest/gtest.h>

#include "TNAudio.h"
#include "TNChannelMapHash.h"

#include "TNAudio/tests/Engine/EngineTestWorld.h"

namespace {

// Stereo speakers, a 5.1 output, a five-channel output, a mono output.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Surround", "name": "Surround", "transport": "usb ",
     "output": {"streams": [{"channels": 6}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs"]}},
    {"uid": "Five", "name": "Five", "transport": "usb ",
     "output": {"streams": [{"channels": 5}], "layout": ["L", "R", "C", "Ls", "Rs"]}},
    {"uid": "Mono", "name": "Mono", "transport": "usb ", "output": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

// "source>destination@coefficient" for each mapping, in order.
std::vector<std::string> routes(const std::vector<HDXChannelMappingPtr>& mappings)
{
    std::vector<std::string> result;
    for (const auto& mapping : mappings) {
        // Room for two 20-digit numbers, the separators, a coefficient such as 1.0000 and the
        // terminator, 49 characters. Four decimals turn the square root of one half into 0.7071,
        // so rows can be compared as plain text.
        char text[64];
        std::snprintf(text, sizeof text, "%llu>%llu@%.4f", (unsigned long long)mapping->source().number(),
            (unsigned long long)mapping->destination().number(), double(mapping->mixcoeff()));
        result.push_back(text);
    }
    return result;
}

} // namespace

TEST(TNAudioTapChannelMappings, RoutesEachTapWidthToEachPlayer)
{
    engine_test::EngineTestWorld world(kWorld);
    const auto speakers = world.device("Speakers");
    const auto surround = world.device("Surround");
    const auto mono = world.device("Mono");
    ASSERT_TRUE(speakers && surround && mono);
    // The rows rest on these two layouts. A mono device names channel 1 twice, which is why its
    // two tap channels give routes from source 1 to both 1 and 2 of a wider player.
    ASSERT_EQ(surround->preferredChannelsForCurrentLayout(), (std::vector<UInt32>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(mono->preferredChannelsForCurrentLayout(), (std::vector<UInt32>{1, 1}));
    struct Row { const char* name; uint32_t channels; std::shared_ptr<HDXDevice> source; std::shared_ptr<HDXDevice> player;
        std::vector<std::string> routes; };
    // In the down-mix, left and right keep their sides at 0.7071, centre and LFE go to both sides
    // at 0.5, and the surrounds go to their own side at 0.7071, eight routes in total. For a mono
    // player both sides are channel 1, so the same eight routes remain and 3>1 and 4>1 appear
    // twice; they aren't merged. From mono to mono, though, the doubled 1>1 is listed once.
    const Row rows[] = {
        {"stereo to stereo", 2, speakers, speakers, {"1>1@1.0000", "2>2@1.0000"}},
        {"a mono source's two channels to 5.1", 2, mono, surround, {"1>1@1.0000", "1>2@1.0000"}},
        {"a mono source to stereo", 2, mono, speakers, {"1>1@1.0000", "1>2@1.0000"}},
        {"mono to mono", 1, mono, mono, {"1>1@1.0000"}},
        {"a mono source's two channels to mono", 2, mono, mono, {"1>1@1.0000"}},
        // The device library gives every device a preferred pair, a mono one channel 1 twice: it gets the down-mix.
        {"5.1 to a mono player", 6, surround, mono,
            {"1>1@0.7071", "2>1@0.7071", "3>1@0.5000", "3>1@0.5000", "4>1@0.5000", "4>1@0.5000", "5>1@0.7071", "6>1@0.7071"}},
        {"5.1 to stereo, down-mixed", 6, surround, speakers,
            {"1>1@0.7071", "2>2@0.7071", "3>1@0.5000", "3>2@0.5000", "4>1@0.5000", "4>2@0.5000", "5>1@0.7071", "6>2@0.7071"}},
        {"5.1 to 5.1", 6, surround, surround,
            {"1>1@1.0000", "2>2@1.0000", "3>3@1.0000", "4>4@1.0000", "5>5@1.0000", "6>6@1.0000"}},
        {"no channels", 0, surround, speakers, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares lists, so the order of the routes counts as well as their content.
        EXPECT_EQ(routes(TNAudioTap::channelMappings(row.channels, *row.source, *row.player)), row.routes);
    }
}

TEST(TNAudioTapChannelMappings, DevicesAskForStereoUnlessMultichannelIsOn)
{
    engine_test::EngineTestWorld world(kWorld);
    const HDXDeviceSet devices{world.device("Five"), world.device("Mono"), world.device("Speakers"), world.device("Surround")};
    auto& engine = *TNAudio::shared();
    // The engine is shared by the whole process, so its setting is saved here and put back below.
    // The checks in between are EXPECTs, which don't return early and skip that.
    const bool multiChannel = engine.multiChannel();
    engine.setMultiChannel(false);
    // Two channels even for the mono device, since this is what a tap asks for and not what the
    // device has.
    EXPECT_EQ(TNAudioTap::channelCounts(devices), (std::vector<uint32_t>{2, 2, 2, 2}));
    // Five channels ask for 6, the 5.1 width, and not for 5; mono and stereo devices stay at 2.
    engine.setMultiChannel(true);
    // In UID order: Five, Mono, Speakers, Surround.
    EXPECT_EQ(TNAudioTap::channelCounts(devices), (std::vector<uint32_t>{6, 2, 2, 6}));
    engine.setMultiChannel(multiChannel);
    // Names come in the same order as the counts, so an index means the same device in both lists.
    EXPECT_EQ(TNAudioTap::deviceNames(devices), (std::vector<std::string>{"Five", "Mono", "Speakers", "Surround"}));
}

TEST(TNChannelMapHash, KeysMappingListsByTheirChannelsWhateverTheirOrder)
{
    using Table = std::unordered_map<TNChannelMapHash, float, TNChannelMapHash::Hasher>;
    auto table = [](const std::vector<HDXChannelMappingPtr>& mappings) {
        Table coefficients;
        // emplace keeps the first value for a key already present, so a route listed twice would
        // add one entry.
        for (const auto& mapping : mappings)
            coefficients.emplace(TNChannelMapHash(*mapping), mapping->mixcoeff());
        return coefficients;
    };
    auto route = [](uint32_t source, uint32_t destination, float coefficient) {
        return HDXChannelMapping::create(HDXChannel(source), HDXChannel(destination), coefficient);
    };
    const auto forward = table({route(1, 1, 0.7071f), route(2, 2, 0.7071f), route(3, 1, 0.5f)});
    // Comparing two unordered maps ignores insertion order, so this holds as long as equal routes
    // make equal keys.
    EXPECT_EQ(forward, table({route(3, 1, 0.5f), route(2, 2, 0.7071f), route(1, 1, 0.7071f)}));
    // 3>1 has become 1>3 at the same coefficient. A key that treated the two channels alike would
    // call these tables equal.
    EXPECT_NE(forward, table({route(1, 1, 0.7071f), route(2, 2, 0.7071f), route(1, 3, 0.5f)})) << "source and destination swapped";
    // The keys match here and just one value differs, so the difference has to come from the
    // stored coefficient.
    EXPECT_NE(forward, table({route(1, 1, 0.7071f), route(2, 2, 0.7071f), route(3, 1, 1.0f)})) << "another coefficient";
}
