/*
 * Checks the table that maps controller keys to graph controllers: key equality, retirement by
 * graph UID and the dump of active controllers. The fixture fills the table on the update queue
 * and copies its keys out there, while the assertions run on the test's thread. A retirement is
 * judged from the keys left, the debug lines written, the update requests counted and the deletes
 * in the daemon's log. Debug lines and daemon requests pile up until taken or cleared, so a test
 * that counts them clears them after its setup and before the call it examines.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "GraphControlTesting.h"
#include "HDXDevice.h"
#include "TNGraphIdentifiers.h"
#include "WLGraph.h"

using namespace graphtesting;

namespace {

class ControllerTableTest : public GraphControlTest {
protected:
    // A shared key made here carries no device, so Speakers stands in for it when the controller
    // is made. Passing a UID gives the controller a local graph under that UID without registering
    // it with the daemon. Callers that drop the returned pointer leave the table as the owner.
    std::shared_ptr<TNGraphController> add(const ControllerKey& key, std::optional<std::string> graphUID = std::nullopt)
    {
        auto controller = TNGraphController::make(
            key.model, key.device ? key.device : device("Speakers"), key.kind == ControllerKey::Kind::shared);
        if (graphUID) {
            auto graph = WLGraph::create();
            graph->setUID(*graphUID);
            controller->setGraph(graph);
        }
        onUpdateQueue([&] { TNGraphController::controllers()[key] = controller; });
        return controller;
    }
    // Waits for the work to finish, so callers can capture their locals by reference and read the
    // results straight afterwards.
    template<typename F>
    static void onUpdateQueue(F&& work)
    {
        TNGraphController::updateQueue()->sync(std::forward<F>(work));
    }
    static std::vector<ControllerKey> tableKeys()
    {
        std::vector<ControllerKey> keys;
        onUpdateQueue([&] {
            for (const auto& [key, controller] : TNGraphController::controllers())
                keys.push_back(key);
        });
        return keys;
    }
    void retire(const std::string& uid, const TNGraphController* excluding)
    {
        onUpdateQueue([&] { TNGraphController::retireControllersMatchingGraphUID(uid, excluding); });
    }
    // The text "active controllers:\n\n" gives two entries, the header and an empty string,
    // because getline drops the break but keeps the empty line before it.
    static std::vector<std::string> dumpLines(const std::string& dump)
    {
        std::vector<std::string> lines;
        std::istringstream stream(dump);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    std::shared_ptr<TNModelSource> music = std::make_shared<TestSource>("Music");
    std::shared_ptr<TNModelSource> jazz = std::make_shared<TestSource>("Jazz");
};

bool contains(const std::vector<ControllerKey>& keys, const ControllerKey& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

TEST_F(ControllerTableTest, KeysTellSourcesDevicesAndSharedGraphsApart)
{
    auto speakers = device("Speakers");
    auto otherSpeakers = device("Speakers2");
    struct Case {
        const char* name;
        ControllerKey a;
        ControllerKey b;
        bool equal;
    };
    const Case cases[] = {
        {"one source on one device", ControllerKey::forDevice(music, speakers), ControllerKey::forDevice(music, speakers), true},
        {"two devices of one name", ControllerKey::forDevice(music, speakers), ControllerKey::forDevice(music, otherSpeakers), false},
        {"two sources on one device", ControllerKey::forDevice(music, speakers), ControllerKey::forDevice(jazz, speakers), false},
        {"a device graph and the shared graph", ControllerKey::forDevice(music, speakers), ControllerKey::shared(music), false},
        {"the shared graph twice", ControllerKey::shared(music), ControllerKey::shared(music), true},
        {"the shared graphs of two sources", ControllerKey::shared(music), ControllerKey::shared(jazz), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equal keys must hash alike for lookup to work. Unequal keys may collide, so their hashes
        // are not compared.
        if (c.equal) {
            EXPECT_EQ(std::hash<ControllerKey>()(c.a), std::hash<ControllerKey>()(c.b));
        }
    }
}

TEST_F(ControllerTableTest, RetirementRemovesEveryOtherControllerOfTheUID)
{
    auto speakers = device("Speakers");
    auto airPods = device("AirPods");
    const std::string musicOnSpeakers = graphUIDFor(*speakers, *music);

    struct Case {
        const char* name;
        std::string uid;
        bool excludeFirst;
        size_t removed;
        size_t dumps;
        int requests;
        std::vector<std::string> deleted;
    };
    // In the first case the second controller matches by its graph's UID, although its own source
    // and device would give another one. In the last, both deletes name the same UID, since both
    // graphs carry it.
    const Case cases[] = {
        {"the excluded controller stays, the other goes", musicOnSpeakers, true, 1, 1, 1, {musicOnSpeakers}},
        {"a uid nobody carries changes nothing", "WLGraph:nobody", false, 0, 0, 0, {}},
        {"two matches: two dumps, one request", musicOnSpeakers, false, 2, 2, 1, {musicOnSpeakers, musicOnSpeakers}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Controllers left from the previous case delete their graphs as they go, so the table is
        // emptied before the daemon's log is discarded. In the other order those deletes would
        // count towards this case.
        onUpdateQueue([] { TNGraphController::controllers().clear(); });
        (void)daemon.takeRequests();
        requests = 0;
        // The first carries the uid by its source and device; the second's graph took it.
        auto first = add(ControllerKey::forDevice(music, speakers), musicOnSpeakers);
        auto second = add(ControllerKey::forDevice(jazz, airPods), musicOnSpeakers);
        auto bystander = add(ControllerKey::shared(jazz));
        const auto firstKey = ControllerKey::forDevice(music, speakers);
        const auto secondKey = ControllerKey::forDevice(jazz, airPods);
        const TNGraphController* excluded = c.excludeFirst ? first.get() : nullptr;
        // The table must hold the last reference, otherwise removal would not destroy the
        // controllers and no delete would be logged. The raw excluded pointer stays valid because
        // the table still owns that controller.
        first.reset();
        second.reset();
        debugger()->clearLines();

        retire(c.uid, excluded);

        const auto keys = tableKeys();
        EXPECT_EQ(keys.size(), 3 - c.removed);
        EXPECT_TRUE(contains(keys, ControllerKey::shared(jazz)));
        EXPECT_EQ(contains(keys, firstKey), c.excludeFirst || c.removed == 0);
        EXPECT_EQ(contains(keys, secondKey), c.removed == 0);
        // A dump is written for each controller removed, while the update request is made once per
        // call that removed something: two matches give two dumps and one request.
        EXPECT_EQ(debugLines("active controllers:").size(), c.dumps);
        EXPECT_EQ(debugLines("retiring graph controller with duplicate UID " + c.uid + " [TNGraphController<").size(), c.removed);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(daemon.takeDeletes(), c.deleted);
    }
}

// With no graph to read a UID from, the match falls back to the UID derived from source and
// device, or from the source alone for a shared controller. The third controller stays because its
// graph carries a UID that neither call names.
TEST_F(ControllerTableTest, AControllerWithoutAGraphIsRetiredByTheUIDItWouldRegister)
{
    auto speakers = device("Speakers");
    add(ControllerKey::forDevice(music, speakers));
    add(ControllerKey::shared(jazz));
    add(ControllerKey::forDevice(jazz, speakers), "WLGraph:another");

    retire(sharedGraphUIDFor(*jazz), nullptr);
    retire(graphUIDFor(*speakers, *music), nullptr);
    const auto keys = tableKeys();
    EXPECT_EQ(keys, std::vector<ControllerKey>{ControllerKey::forDevice(jazz, speakers)});
    // One request for each of the two calls. The daemon sees no delete, as neither retired
    // controller had a graph.
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(daemon.takeDeletes().empty());
}

TEST_F(ControllerTableTest, TheDumpListsEachSourcesDeviceNamesAndSharedInTextOrder)
{
    onUpdateQueue([] { TNGraphController::logActiveControllers(); });
    EXPECT_EQ(debugger()->lines(), std::vector<std::string>{"active controllers:\n\n"});

    // Two devices of one name are shown apart.
    auto speakers = device("Speakers");
    // The expected dump below depends on these display names, so a change in how devices are
    // numbered stops the test here.
    ASSERT_EQ(speakers->displayName(), "Speakers 1");
    ASSERT_EQ(device("Speakers2")->displayName(), "Speakers 2");
    ASSERT_EQ(device("AirPods")->displayName(), "AirPods");
    add(ControllerKey::forDevice(music, speakers));
    add(ControllerKey::forDevice(music, device("Speakers2")));
    add(ControllerKey::shared(music));
    add(ControllerKey::forDevice(music, device("AirPods")));
    add(ControllerKey::shared(jazz));
    debugger()->clearLines();

    onUpdateQueue([] { TNGraphController::logActiveControllers(); });
    const auto dumps = debugger()->lines();
    ASSERT_EQ(dumps.size(), 1U);
    auto lines = dumpLines(dumps[0]);
    // The header, a line per source, and the line break that ends every debug line.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], "active controllers:");
    EXPECT_EQ(lines[3], "");
    // The order of the sources is left open by comparing a set, whereas the names inside the
    // brackets must be sorted: they were added as Speakers 1, Speakers 2, shared, AirPods.
    const std::set<std::string> sourceLines(lines.begin() + 1, lines.begin() + 3);
    EXPECT_EQ(sourceLines, (std::set<std::string>{"Music: [AirPods, Speakers 1, Speakers 2, shared]", "Jazz: [shared]"}));
}
