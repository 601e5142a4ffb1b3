// VLAUViewMemoryTests: which sizes are remembered, the one-second write, pruning and the move of the older storage.
#include "CatalogueTestWorld.h"
#include "VLAUViewMemory.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

class ViewMemoryTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The older size storage lives in the standard defaults. Pointing them at a named suite
        // lets the migration tests fill and inspect the same storage through that name.
        VLAUViewMemory::setStandardDefaults(platform::defaults::UserDefaults::suite("com.example.application"));
    }

    // The table other processes see: what the suite holds.
    static Dictionary storedSizes(const std::string& uid)
    {
        // A missing value and one that is no dictionary both give an empty table, so tests can ask
        // for its size without checking first.
        auto value = VLAUDescriptor::_lastingValueForKey(kVLAUViewSizesKey, uid);
        return value && value->dictionary() ? *value->dictionary() : Dictionary();
    }

    // Supplies the clock that tests move by hand. As a fixture member it exists before SetUp runs,
    // and so before any size is set.
    platform::testing::World m_world;
};

} // namespace

TEST_F(ViewMemoryTest, WhichSizesAreRemembered)
{
    struct Row { const char* name; CGSize size; bool remembered; };
    // A size is dropped when both sides are at most 40: {40, 40} goes, {41, 40} stays, and {30,
    // 500} stays because one large side is enough. A side of zero or less rules the size out
    // whatever the other side is.
    const Row rows[] = {
        {"one small side", {30, 500}, true},
        {"both sides collapsed", {40, 40}, false},
        {"just above collapsed", {41, 40}, true},
        {"negative counts as zero", {-5, 300}, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own uid, so a size remembered for one row cannot make a later one pass.
        VLAUViewMemory memory(VLAUDescriptor::initWithUid("aufx.Size.rm0" + std::to_string(n++), "S", "R", false, false));
        memory.setSizeForInstanceUID(row.size, "editor");
        EXPECT_EQ(memory.hasSizeForInstanceUID("editor"), row.remembered);
    }

    VLAUViewMemory memory(VLAUDescriptor::initWithUid("aufx.Size.forg", "S", "F", false, false));
    // A missing instance uid and an empty one both stand for "__default__", so a size set under
    // one form is found under the others.
    memory.setSizeForInstanceUID({300, 200}, std::nullopt);
    EXPECT_TRUE(memory.hasSizeForInstanceUID(""));
    EXPECT_EQ(memory.sizeForInstanceUID("__default__"), (CGSize {300, 200}));
    // An unusable size does more than get ignored: it removes the one remembered before.
    memory.setSizeForInstanceUID({0, 300}, "");
    EXPECT_FALSE(memory.hasSizeForInstanceUID(std::nullopt));
    // A memory without a descriptor must still be usable, and it has no sizes.
    EXPECT_FALSE(VLAUViewMemory(nullptr).hasSizeForInstanceUID("x"));
}

TEST_F(ViewMemoryTest, OtherInstancesLendTheirSmallestSize)
{
    VLAUViewMemory memory(VLAUDescriptor::initWithUid("aufx.Size.smal", "S", "S", false, false));
    EXPECT_EQ(memory.sizeForInstanceUID("new"), (CGSize {0, 0}));
    memory.setSizeForInstanceUID({800, 600}, "a");
    memory.setSizeForInstanceUID({100, 900}, "b");
    memory.setSizeForInstanceUID({500, 500}, "c");
    // Area decides: "b" covers 90,000 against 480,000 for "a" and 250,000 for "c", although it is
    // the tallest. An instance with a size of its own gets that one instead, as the next line
    // checks.
    EXPECT_EQ(memory.sizeForInstanceUID("new"), (CGSize {100, 900}));
    EXPECT_EQ(memory.sizeForInstanceUID("c"), (CGSize {500, 500}));
}

TEST_F(ViewMemoryTest, ChangesAreWrittenOneSecondAfterTheLastOne)
{
    auto descriptor = VLAUDescriptor::initWithUid("aufx.Size.dbnc", "S", "D", false, false);
    VLAUViewMemory memory(descriptor);
    // The changes come at 0, 250 and 500 ms, and each restarts the one-second wait. The write is
    // therefore due at 1500 ms, not at 1000.
    memory.setSizeForInstanceUID({300, 300}, "i");
    m_world.advance(250ms);
    memory.setSizeForInstanceUID({310, 300}, "i");
    m_world.advance(250ms);
    memory.setSizeForInstanceUID({320, 300}, "i");
    EXPECT_TRUE(storedSizes(descriptor->uid()).empty());
    EXPECT_EQ(memory.sizeForInstanceUID("i"), (CGSize {320, 300})) << "this process reads what is pending";

    // Brings the clock to 1499 ms, one short of the deadline; the next millisecond must trigger
    // the write.
    m_world.advance(999ms);
    EXPECT_TRUE(storedSizes(descriptor->uid()).empty());
    m_world.advance(1ms);
    Dictionary stored = storedSizes(descriptor->uid());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.find("i")->find("width")->doubleValue(), 320);

    // The same size again schedules nothing: the stored table stays as written.
    memory.setSizeForInstanceUID({320, 300}, "i");
    // Two seconds is well past the delay, so a write scheduled by mistake would have happened by
    // now.
    m_world.advance(2s);
    EXPECT_EQ(storedSizes(descriptor->uid()), stored);
}

TEST_F(ViewMemoryTest, TerminationWritesWhatIsPending)
{
    auto descriptor = VLAUDescriptor::initWithUid("aufx.Size.quit", "S", "Q", false, false);
    // The memory is a temporary that is gone after this statement. Pending sizes must not depend
    // on the object through which they were set.
    VLAUViewMemory(descriptor).setSizeForInstanceUID({640, 480}, "i");
    m_world.advance(300ms);
    // Posted 300 ms in, before the timer is due. The table is read straight afterwards with no
    // further advance, so the write must be finished when post returns.
    platform::observation::NotificationCenter::defaultCenter().post(kVLAUApplicationWillTerminateNotification);
    EXPECT_EQ(storedSizes(descriptor->uid()).size(), 1u);
}

TEST_F(ViewMemoryTest, SixteenInstancesKeepTheFifteenNewest)
{
    auto descriptor = VLAUDescriptor::initWithUid("aufx.Size.prun", "S", "P", false, false);
    VLAUViewMemory memory(descriptor);
    for (int i = 0; i < 16; ++i) {
        memory.setSizeForInstanceUID({100.0 + i, 100}, "instance" + std::to_string(i));
        // The steps give each instance a distinct time, which makes "newest" unambiguous. They are
        // also far shorter than the one-second wait, so no write falls between two changes.
        m_world.advance(10ms);
    }
    m_world.advance(1s);
    Dictionary stored = storedSizes(descriptor->uid());
    EXPECT_EQ(stored.size(), 15u);
    EXPECT_FALSE(stored.contains("instance0"));
    EXPECT_TRUE(stored.contains("instance15"));
}

TEST_F(ViewMemoryTest, OlderStorageMovesOnceAndStoredEntriesWin)
{
    auto standard = platform::defaults::UserDefaults::suite("com.example.application");
    auto entry = [](double w, double h) { return Value(Dictionary {{"width", w}, {"height", h}, {"updatedAt", 1.0}}); };
    // Keys have the form uid, bar, instance. Those with the placeholder uid, nothing before the
    // bar or no bar at all belong to no unit and are not moved; the collapsed 20 by 20 entry fails
    // the size rule.
    ASSERT_TRUE(standard
                    ->setObject(kVLAULegacyViewSizeKey,
                        Value(Dictionary {
                            {"aufx.Legc.unit|first", entry(500, 400)},
                            {"aufx.Legc.unit|second", entry(600, 300)},
                            {"__unknown_descriptor__|x", entry(700, 700)},
                            {"|leading", entry(700, 700)},
                            {"no bar", entry(700, 700)},
                            {"aufx.Legc.unit|collapsed", entry(20, 20)},
                        }))
                    .ok());
    // Stored before the memory exists, so the move finds "second" already present and must keep
    // its 1000 by 800 over the older 600 by 300.
    VLAUDescriptor::_setLastingValue(Value(Dictionary {{"second", entry(1000, 800)}}), kVLAUViewSizesKey, "aufx.Legc.unit");

    VLAUViewMemory memory(VLAUDescriptor::initWithUid("aufx.Legc.unit", "L", "U", false, false));
    EXPECT_EQ(memory.sizeForInstanceUID("first"), (CGSize {500, 400}));
    EXPECT_EQ(memory.sizeForInstanceUID("second"), (CGSize {1000, 800}));
    // Read without advancing the clock: moved sizes are written at once, not after the one-second
    // wait. The two entries are "first", moved, and "second", kept.
    Dictionary stored = storedSizes("aufx.Legc.unit");
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(storedSizes("__unknown_descriptor__").size(), 0u);
    // The older key goes as a whole, including the entries that were not taken over, so a later
    // move finds nothing to repeat.
    EXPECT_EQ(standard->objectForKey(kVLAULegacyViewSizeKey), std::nullopt);
}

TEST_F(ViewMemoryTest, OlderStorageThatIsNoDictionaryIsRemovedAlone)
{
    auto standard = platform::defaults::UserDefaults::suite("com.example.application");
    // A string where a dictionary is expected has no entries to move, yet the key must still be
    // cleared.
    ASSERT_TRUE(standard->setObject(kVLAULegacyViewSizeKey, Value("garbage")).ok());
    VLAUViewMemory::migrateLegacySizes();
    EXPECT_EQ(standard->objectForKey(kVLAULegacyViewSizeKey), std::nullopt);
}
