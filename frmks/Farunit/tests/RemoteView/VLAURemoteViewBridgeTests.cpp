// VLAURemoteViewBridgeTests: identity against equality, refused values, owners, observers and snapshots.
#include "VLAURemoteViewBridge.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Both recorders share this record. The observer fills it with the key, value and flag it is told.
// The owner puts the key path in `key` and a constant false in `locally`, so that flag carries no
// meaning in `Owner::set`.
struct Heard {
    std::string key;
    Value value;
    bool locally;
};

class RecordingObserver : public VLAURemoteViewBridgeObserver {
public:
    void bridgeDidChangeKey(VLAURemoteViewBridge&, const std::string& key, const Value& value, bool locally) override
    {
        heard.push_back({key, value, locally});
    }
    std::vector<Heard> heard;
};

class Owner : public VLAURemoteViewBridgeOwner {
public:
    void setValueForKeyPath(const Value& value, const std::string& keyPath) override
    {
        // Throws before anything is recorded, so a refused value leaves `set` as it was and its
        // size counts accepted values alone.
        if (refuses)
            throw std::invalid_argument("this class is not key value coding-compliant for the key " + keyPath);
        set.push_back({keyPath, value, false});
    }
    bool refuses = false;
    std::vector<Heard> set;
};

// The members are initialised before the constructor body runs, so the observer and owner already
// exist when they are handed to the bridge, although they are declared after it. The change
// handler captures `this`, so a fixture must stay where it was built: a copy would still append to
// the first fixture's `sent`.
struct Bridge {
    Bridge()
    {
        bridge.addObserver(observer);
        bridge.setChangeHandler([this](const VLAURemoteViewBridgeChange& change) { sent.push_back(change); });
        bridge.registerKey("k", Value(), owner, std::nullopt);
    }
    VLAURemoteViewBridge bridge {0, std::nullopt};
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::vector<VLAURemoteViewBridgeChange> sent;
};

} // namespace

TEST(VLAURemoteViewBridge, ReportsAChangeOnlyWhenTheObjectIsNotTheOneStored)
{
    const Value first(std::string("value"));
    const Value sameObject = first;                 // a copy shares the object
    const Value equalButDistinct(std::string("value"));
    const Value image(VLAURemoteViewObject("NSImage"));
    // The three numbers are running totals after the step, not the step's own calls. The 1s of the
    // first row also show that registering "k" with a null default told nobody.
    struct Step { const char* name; Value value; bool local; size_t heard; size_t sent; size_t applied; };
    const Step steps[] = {
        {"a first local value", first, true, 1, 1, 1},
        {"the very same object again", sameObject, true, 1, 1, 1},
        {"an equal but distinct object", equalButDistinct, true, 2, 2, 2},
        {"a value that is not suitable becomes a removal", image, true, 3, 3, 3},
        {"removing an absent key still reports", Value(), true, 4, 4, 4},
        {"a remote value reaches no change handler", first, false, 5, 4, 4},
    };
    Bridge fixture;
    // One fixture serves all the steps, so their order matters: the second is a repeat because the
    // first stored that object, and the fifth finds the key absent because the fourth removed it.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        fixture.bridge.setObject(step.value, "k", step.local);
        EXPECT_EQ(fixture.observer->heard.size(), step.heard);
        EXPECT_EQ(fixture.sent.size(), step.sent);
        EXPECT_EQ(fixture.owner->set.size(), step.applied);
    }
    // The second step adds no entry, so indexes lag behind the steps: entry 2 comes from the
    // fourth step, the refused image, and `heard[4]` below from the sixth, the remote one.
    EXPECT_TRUE(fixture.observer->heard[2].value.isNull()) << "observers hear the refused value as a removal";
    EXPECT_TRUE(fixture.sent[2].value.isNull()) << "and so does the peer";
    EXPECT_TRUE(fixture.sent[0].originatesLocally);
    EXPECT_FALSE(fixture.observer->heard[4].locally);
    // This compares by equality and would also pass for `equalButDistinct`. It is the counts above
    // that prove identity.
    EXPECT_EQ(fixture.bridge.objectForKey("k"), first);
}

TEST(VLAURemoteViewBridge, ARemoteChangeReachesTheOwnerEvenWhenIdentical)
{
    Bridge fixture;
    const Value value(7);
    // The change carries a true flag, as its sender would have set it, yet the empty `sent` below
    // shows that applying it is not treated as a local change and does not echo back to the peer.
    fixture.bridge.applyRemoteChange({"k", value, true});
    fixture.bridge.applyRemoteChange({"k", value, true});
    // Here the owner gets the identical object twice, whereas an identical object given to
    // `setObject` in the test above leaves the owner's count at 1.
    EXPECT_EQ(fixture.owner->set.size(), 2u);
    EXPECT_EQ(fixture.observer->heard.size(), 1u) << "observers hear only the first";
    EXPECT_TRUE(fixture.sent.empty());
    fixture.bridge.applyRemoteChange({"", value, false});
    EXPECT_EQ(fixture.owner->set.size(), 2u) << "a change without a key does nothing";
}

TEST(VLAURemoteViewBridge, AnOwnerThatRaisesLeavesTheStoredValue)
{
    Bridge fixture;
    fixture.owner->refuses = true;
    // Without a third argument the call counts as a local change, which is why `sent` gains an
    // entry. The owner's exception must end inside the bridge, since one that escaped would fail
    // the test here.
    fixture.bridge.setObject(Value("x"), "k");
    EXPECT_EQ(fixture.bridge.objectForKey("k"), Value("x"));
    EXPECT_EQ(fixture.sent.size(), 1u) << "the peer still hears of it";

    // Gone owners are simply no longer told.
    fixture.owner.reset();
    fixture.bridge.setObject(Value("y"), "k");
    EXPECT_EQ(fixture.bridge.objectForKey("k"), Value("y"));
}

TEST(VLAURemoteViewBridge, KeepsTheFirstDefaultAndReplacesOwnerAndKeyPath)
{
    VLAURemoteViewBridge bridge(4, std::nullopt);
    auto owner = std::make_shared<Owner>();
    bridge.registerKey("size", Value(1), owner, std::string("frame.size"));
    // Registers the key again with no owner, no key path and a null default. Over the three
    // registrations the stored value stays 1, 1, 1, the recorded default goes 1, 1, 2, and the key
    // path goes from "frame.size" to none and back.
    bridge.registerKey("size", Value(), {}, std::nullopt);
    EXPECT_EQ(bridge.objectForKey("size"), Value(1));
    EXPECT_EQ(bridge.registrationForKey("size")->defaultObject, Value(1));
    EXPECT_FALSE(bridge.registrationForKey("size")->keyPath);
    bridge.registerKey("size", Value(2), owner, std::string("frame.size"));
    EXPECT_EQ(bridge.objectForKey("size"), Value(1)) << "only a first registration stores its default";
    EXPECT_EQ(bridge.registrationForKey("size")->defaultObject, Value(2));

    bridge.setObject(Value(3), "size");
    // A size of 1 shows that no registration pushed its default into the owner. The single call
    // comes from `setObject`, and it arrives under the key path instead of the key.
    ASSERT_EQ(owner->set.size(), 1u);
    EXPECT_EQ(owner->set[0].key, "frame.size");
    // An empty key is ignored even with a default and a live owner, so "size" remains the sole
    // key.
    bridge.registerKey("", Value(1), owner, std::nullopt);
    EXPECT_EQ(bridge.allKeys(), std::vector<std::string>{"size"});
}

TEST(VLAURemoteViewBridge, ASnapshotIsACopyAndAppliesAsRemoteChanges)
{
    Bridge fixture;
    fixture.bridge.setObject(Value("a"), "k");
    Dictionary snapshot = fixture.bridge.snapshot();
    fixture.bridge.setObject(Value("b"), "k");
    EXPECT_EQ(*snapshot.find("k"), Value("a"));

    VLAURemoteViewBridge other(0, std::nullopt);
    auto observer = std::make_shared<RecordingObserver>();
    other.addObserver(observer);
    other.addObserver(observer);
    int handled = 0;
    other.setChangeHandler([&](const VLAURemoteViewBridgeChange&) { ++handled; });
    // Neither key was registered on this bridge, yet both are stored as changes that the observer
    // hears. The checks below also rely on "one" being applied before "two".
    other.applySnapshot(Dictionary {{"one", Value(1)}, {"two", Value(2)}});
    ASSERT_EQ(observer->heard.size(), 2u) << "an observer added twice hears once";
    EXPECT_EQ(observer->heard[0].key, "one");
    EXPECT_FALSE(observer->heard[1].locally);
    EXPECT_EQ(handled, 0);
}
