// ModelUndoBridgeTests: a tracked model's edits become undo steps by snapshots, on the virtual clock.
#include "ModelUndoBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "StorableClassRegistry.h"

#include "platform/AppKit/Event.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Date.h"
#include "platform/Undo/UndoManager.h"

using namespace std::chrono_literals;
using platform::appkit::Pointer;
using platform::foundation::Array;
using platform::foundation::Date;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A model whose record is its volume, a date (no approximate rule) and an optional extra key.
class Knob : public QXModelBase, public StorableModel, public UndoableModel {
public:
    // Entering the class in the registry happens here, since a tracked model must be known there
    // by its class name.
    explicit Knob(platform::undo::UndoManager& manager) : m_manager(&manager)
    {
        // The registry is shared by the whole process while several knobs are made per run, so the
        // flag lets the class be entered just once.
        static std::once_flag once;
        std::call_once(once, [] { StorableClassRegistry::shared().add({"Knob", "", nullptr, [] { return int64_t{1}; }}); });
    }

    std::string className() const override { return "Knob"; }
    std::string_view storableClassName() const override { return "Knob"; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }
    // The volume and the date go into every record, but the extra key only while it has a value.
    // An unset extra is thus an absent key and not a null, which is what the test of removed keys
    // builds on.
    void encode(Dictionary& record, const StorageContexts&) const override
    {
        record.set("volume", Value(volume));
        record.set("when", Value(when));
        if (extra)
            record.set("extra", Value(*extra));
    }
    // Applies what the record holds and leaves the rest: a field whose key is absent keeps its
    // present value. An undo step that lacks a key therefore cannot change that field.
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override
    {
        // Remembers which kind of load came last, so that a test can tell an undo's decode from
        // another one.
        decodedForUndo = contexts.contains(LoadContext::Kind::undoRedo);
        // A volume that is no number falls back to the current one, so the decode does not fail on
        // it.
        if (const Value* value = record.find("volume"))
            volume = value->doubleValue().value_or(volume);
        if (const Value* value = record.find("when"); value && value->date())
            when = *value->date();
        // A key that is present but holds no text clears the extra, whereas an absent key does not
        // touch it.
        if (const Value* value = record.find("extra"))
            extra = value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
        // Announced even when the decode comes from an undo, so the bridge hears of its own
        // restoring and has to make no step of it.
        modelChanged();
        return {};
    }

    platform::undo::UndoManager* undoManager() const override { return m_manager; }
    void setUndoManager(platform::undo::UndoManager* manager) override { m_manager = manager; }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_bridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override { m_bridge = std::move(bridge); }
    // Names the step only when both states hold a volume and the two differ. A step that changes
    // just the date or the extra gets no name from the model.
    std::optional<std::string> undoActionName(const Dictionary& from, const Dictionary& to) const override
    {
        const Value* before = from.find("volume");
        const Value* after = to.find("volume");
        if (before && after && !(*before == *after))
            return "Change Knob";
        return std::nullopt;
    }

    // Writes and announces in one go. A test that wants several fields in one announcement assigns
    // them directly and calls modelChanged() itself.
    void setVolume(double newVolume)
    {
        volume = newVolume;
        modelChanged();
    }
    // The cast is unchecked and the result is dereferenced, so a bridge must be set first and must
    // be a ModelUndoBridge.
    ModelUndoBridge& bridge() const { return *std::static_pointer_cast<ModelUndoBridge>(m_bridge); }

    double volume = 0.5;
    Date when{100};
    std::optional<std::string> extra;
    bool decodedForUndo = false;
    // Held by the knob itself, so the subscription lasts as long as the model it watches.
    platform::combine::AnyCancellable tracking;

private:
    platform::undo::UndoManager* m_manager;
    std::shared_ptr<UndoBridge> m_bridge;
};

class ModelUndoBridgeTest : public ::testing::Test {
protected:
    // Every test starts 200 ms in, with a baseline of volume 0.5, date 100 and no extra.
    void SetUp() override
    {
        knob->tracking = startUndoTracking(*knob);
        world.advance(200ms);  // The first capture: the baseline.
    }
    // The pressed buttons, the gliding probe and the next action name are static state that
    // outlives the fixture, so each is put back here, also after a test that stopped half way.
    void TearDown() override
    {
        // The tests press button 0 alone, so releasing that one brings the mask to zero and ends
        // the loop.
        while (platform::appkit::Event::pressedMouseButtons() != 0)
            Pointer::release(0);
        ModelUndoBridge::glidingProbe() = nullptr;
        world.advance(2s);  // Lets a pending action name's timer go.
    }
    // Counts by undoing until nothing is left and then redoing as often, which leaves the stack as
    // it was. The models really go through the old states on the way, so their values are back at
    // the newest step afterwards. With no step, nothing is undone and a pending edit stays
    // untouched.
    size_t steps()
    {
        world.runUntilIdle();  // Closes the manager's group of the turn.
        size_t count = 0;
        for (; manager.canUndo(); ++count)
            manager.undo();
        for (size_t i = 0; i < count; ++i)
            manager.redo();
        return count;
    }

    // Declared first, so the virtual clock exists before the manager and the knob are made and is
    // destroyed after them.
    platform::testing::World world;
    platform::undo::UndoManager manager;
    std::shared_ptr<Knob> knob = std::make_shared<Knob>(manager);
};

} // namespace

TEST_F(ModelUndoBridgeTest, TheFirstCaptureSetsTheBaselineAndABurstOfChangesIsOneStepThatUndoesAndRedoes)
{
    // A second knob on the same manager, changed before its first capture: the baseline becomes
    // 0.7 and not the initial 0.5, so there is nothing to undo.
    auto fresh = std::make_shared<Knob>(manager);
    fresh->tracking = startUndoTracking(*fresh);
    fresh->setVolume(0.7);
    world.advance(200ms);
    EXPECT_TRUE(fresh->bridge().hasBaseline());
    EXPECT_EQ(fresh->bridge().lastUndoState().find("volume")->doubleValue(), 0.7) << "edits before it are the baseline";
    EXPECT_EQ(steps(), 0u);

    // The change to 0.6 at 0 ms would be captured at 200 ms, but the one to 0.8 at 100 ms moves
    // that to 300 ms. At 299 ms there is still no step, and one millisecond later there is one.
    knob->setVolume(0.6);
    world.advance(100ms);
    knob->setVolume(0.8);
    world.advance(199ms);
    EXPECT_EQ(steps(), 0u) << "each change waits 200 ms again";
    world.advance(1ms);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(manager.undoActionName(), "Change Knob") << "the model names its step";

    // Goes from 0.8 straight to 0.5, since 0.6 was never captured.
    manager.undo();
    EXPECT_EQ(knob->volume, 0.5);
    EXPECT_TRUE(knob->decodedForUndo);
    EXPECT_EQ(manager.redoActionName(), "Change Knob");
    // Five times the capture delay, so a capture caused by the undo's decode would have run by
    // now.
    world.advance(1s);
    EXPECT_FALSE(manager.canUndo()) << "the undo's own change is no step";
    manager.redo();
    EXPECT_EQ(knob->volume, 0.8);
    manager.undo();
    EXPECT_EQ(knob->volume, 0.5);
}

// Runs the same drag twice, ended once by waiting and once by a commit. The capture must hold back
// for as long as the button is down, however long the pauses in the drag are.
TEST_F(ModelUndoBridgeTest, ADragIsOneStepAfterTheButtonIsReleasedOrAtOnceOnACommit)
{
    for (bool commits : {false, true}) {
        SCOPED_TRACE(commits ? "commit after release" : "release");
        // Drops the step that the first round redid, so the count in the second round starts from
        // zero.
        manager.removeAllActions();
        // Read anew per round: the first ends with a redo, so the second starts near 0.55 and not
        // at 0.5.
        const double start = knob->volume;
        Pointer::press(0);
        // Fifty changes of 0.001, 50 ms apart, take 2.5 s. The gaps are shorter than the delay, so
        // this part alone does not show that the button matters.
        for (int i = 1; i <= 50; ++i) {
            knob->setVolume(start + i * 0.001);
            world.advance(50ms);
        }
        // A pause well beyond 200 ms: from here the pressed button alone keeps the capture back.
        world.advance(1s);
        EXPECT_EQ(steps(), 0u) << "nothing while the button is down";
        ModelUndoBridge::flushPendingCapturesFor(manager);
        EXPECT_EQ(steps(), 0u) << "a flush while the button is down reschedules";
        EXPECT_TRUE(knob->bridge().hasPendingCapture());
        Pointer::release(0);
        // No time passes on this path, so the step can come only from the commit. The other path
        // needs the full 200 ms after the release.
        if (commits) {
            knob->commitModel();
        } else {
            world.advance(199ms);
            EXPECT_EQ(steps(), 0u);
            world.advance(1ms);
        }
        EXPECT_EQ(steps(), 1u);
        manager.undo();
        EXPECT_EQ(knob->volume, start);
        manager.redo();
    }
}

TEST_F(ModelUndoBridgeTest, AnApproximatelyEqualChangeOrARefreshedKeyMakesNoStep)
{
    // Differs from the baseline by 0.00001, which counts as equal for a number.
    knob->setVolume(0.50001);
    world.advance(200ms);
    EXPECT_EQ(steps(), 0u);

    knob->setVolume(0.9);
    // Takes the present 0.9 into the baseline for this one key, so the capture still pending finds
    // no difference when it runs.
    knob->bridge().refreshBaselineWithKey(Value("volume"));
    EXPECT_TRUE(knob->bridge().hasPendingCapture()) << "a refresh leaves the pending capture";
    world.advance(200ms);
    EXPECT_EQ(steps(), 0u);
}

// By design: what has no baseline value to compare goes into the step as it is now, and a removed key stays removed.
TEST_F(ModelUndoBridgeTest, KeysWithoutAComparableBaselineStayAsTheyAreAndARemovedKeyIsNotRestored)
{
    // Three fields are assigned without notice and announced once, so they land in one step.
    // Undoing it then shows how each kind of key is treated.
    knob->volume = 0.7;
    knob->when = Date{200};
    knob->extra = "new";
    knob->modelChanged();
    world.advance(200ms);
    manager.undo();
    EXPECT_EQ(knob->volume, 0.5);
    EXPECT_EQ(knob->when.secondsSinceReferenceDate, 200) << "a date has no approximate rule";
    EXPECT_EQ(knob->extra, "new") << "the baseline lacked the key";

    // Makes the present state the baseline, now with the extra in it, so that clearing the extra
    // next is the removal of a known key.
    knob->bridge().resetBaseline();
    // Clearing the extra announces nothing by itself. The setVolume() after it starts the capture
    // for both edits.
    knob->extra.reset();
    knob->setVolume(0.3);
    world.advance(200ms);
    manager.undo();
    EXPECT_EQ(knob->volume, 0.5);
    EXPECT_FALSE(knob->extra) << "the step holds only keys the model still writes";
}

// A name set for the next step is used up by that step or lapses after one second. Each row sets
// its names on the virtual clock, makes one change and looks at the step's name.
TEST_F(ModelUndoBridgeTest, TheNextActionNameNamesOneStepUntilItIsOneSecondOld)
{
    struct Row {
        const char* label;
        std::vector<std::pair<std::chrono::milliseconds, const char*>> names;  // Set after waiting so long.
        // Counted from the last name set, not from the start of the row.
        std::chrono::milliseconds changeAfter;
        const char* expected;
    };
    // In the last row "Paste" is set at 0 ms and "Cut" at 500 ms, and the change comes at 1100 ms.
    // The timer of "Paste" has run out at 1000 ms and must not take "Cut" with it, which is 800 ms
    // old at the capture at 1300 ms.
    const Row rows[] = {
        {"used by the next step", {{0ms, "Paste"}}, 0ms, "Paste"},
        {"dropped after a second", {{0ms, "Paste"}}, 1000ms, "Change Knob"},
        {"a newer name outlives the older timer", {{0ms, "Paste"}, {500ms, "Cut"}}, 600ms, "Cut"},
    };
    // Grows by 0.1 from row to row, so every row makes a real change from the volume before it:
    // 0.6, 0.7, 0.8.
    double volume = knob->volume;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const auto& [wait, name] : row.names) {
            world.advance(wait);
            ModelUndoBridge::setNextActionName(name);
        }
        world.advance(row.changeAfter);
        knob->setVolume(volume += 0.1);
        world.advance(200ms);
        world.runUntilIdle();
        EXPECT_EQ(manager.undoActionName(), row.expected);
        EXPECT_FALSE(ModelUndoBridge::nextActionName()) << "used or dropped";
        // Outlasts the timers this row started, so none of them reaches into the next row.
        world.advance(2s);
    }
}

TEST_F(ModelUndoBridgeTest, FlushingCapturesTheModelsOfThatManagerNowAndNothingWhileItUndoes)
{
    // Declared ahead of the knob that keeps a plain pointer to it, so it is destroyed after that
    // knob.
    platform::undo::UndoManager other;
    auto elsewhere = std::make_shared<Knob>(other);
    elsewhere->tracking = startUndoTracking(*elsewhere);
    world.advance(200ms);

    knob->setVolume(0.6);
    elsewhere->setVolume(0.6);
    // No time has passed since the edits, so the capture of this manager's knob is due to the
    // flush and not to the delay.
    ModelUndoBridge::flushPendingCapturesFor(manager);
    EXPECT_FALSE(knob->bridge().hasPendingCapture());
    EXPECT_TRUE(elsewhere->bridge().hasPendingCapture()) << "another manager's model waits";
    EXPECT_EQ(steps(), 1u);

    bool flushedWhileUndoing = false;
    // The block runs while the manager is undoing. It edits the knob and flushes, and the capture
    // has to remain pending: the flag turns true only if the flush took it.
    manager.registerUndo(&flushedWhileUndoing, [&] {
        knob->setVolume(0.1);
        ModelUndoBridge::flushPendingCapturesFor(manager);
        flushedWhileUndoing = !knob->bridge().hasPendingCapture();
    });
    // Closes the group the registration opened, so the undo that follows runs this block.
    world.runUntilIdle();
    manager.undo();
    EXPECT_FALSE(flushedWhileUndoing);
    world.advance(1s);
}

TEST_F(ModelUndoBridgeTest, WhileAnAnimationGlidesACaptureWaitsAtMostTenRounds)
{
    int asked = 0;
    // Counts its calls and answers that an animation glides, every time.
    ModelUndoBridge::glidingProbe() = [&asked] { return ++asked, true; };
    knob->setVolume(0.6);
    // The change is at 0 ms, and the probe puts the capture off at 200, 400 and so on up to 2000
    // ms. That makes ten rounds. At 2200 ms the capture runs without asking again, hence 11 times
    // 200 ms with the probe asked 10 times.
    world.advance(200ms * 11 - 1ms);
    EXPECT_EQ(steps(), 0u);
    world.advance(1ms);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(asked, 10);
}

// The bridge does not keep its model alive, so it can outlast it. Its pending capture, its calls
// and the steps already in the manager must all cope with that.
TEST_F(ModelUndoBridgeTest, ABridgeWhoseModelIsGoneDoesNothing)
{
    knob->setVolume(0.6);
    world.advance(200ms);
    std::shared_ptr<ModelUndoBridge> bridge = std::static_pointer_cast<ModelUndoBridge>(knob->undoBridge());
    // Leaves a capture pending at the moment the model goes, and the second of waiting below
    // passes its due time.
    knob->setVolume(0.7);
    // The fixture held the only lasting reference, so the knob is destroyed here. The bridge
    // survives through the local pointer.
    knob.reset();
    EXPECT_FALSE(bridge->isModelAlive());
    bridge->runUndo();
    bridge->resetBaseline();
    world.advance(1s);
    manager.undo();  // Nothing to apply to.
    EXPECT_FALSE(manager.canUndo());
}

// These functions work on plain values, so the test needs neither a clock nor a model. One gives
// back nothing when a null sits anywhere in the value, and the other rebuilds a new value out of
// the equal parts of the old one.
TEST(ModelUndoBridgeValues, CopiesArePropertyListsAndEqualPartsOfTheOldValueAreShared)
{
    EXPECT_EQ(ModelUndoBridge::propertyListCopy(Value(Dictionary{{"a", Value(1)}})), Value(Dictionary{{"a", Value(1)}}));
    EXPECT_FALSE(ModelUndoBridge::propertyListCopy(Value()));
    EXPECT_FALSE(ModelUndoBridge::propertyListCopy(Value(Dictionary{{"a", Value()}}))) << "null is no property list";

    const Value inner(Dictionary{{"gain", Value(1.0)}});
    const Value list(Array{Value("x"), inner});
    // The old value and the fresh one are built apart, so any part they share afterwards comes
    // from shareUnchanged(). The volume differs, which keeps the outer dictionary from being taken
    // over whole.
    const Value old(Dictionary{{"effects", list}, {"volume", Value(0.5)}, {"chain", Value(Array{inner, Value("y")})}});
    const Value fresh(Dictionary{{"effects", Value(Array{Value("x"), Value(Dictionary{{"gain", Value(1.0)}})})},
        {"volume", Value(0.6)}, {"chain", Value(Array{Value("y"), Value(Dictionary{{"gain", Value(1.0)}}), Value("z")})}});
    const Value shared = ModelUndoBridge::shareUnchanged(fresh, &old);
    EXPECT_EQ(shared, fresh);
    EXPECT_EQ(shared.find("effects")->array(), list.array()) << "an equal array is the old one";
    // The gain dictionary moved from index 0 to index 1 of the chain, so comparing by position
    // alone would miss it.
    EXPECT_EQ(shared.find("chain")->at(1)->dictionary(), inner.dictionary()) << "an element found elsewhere in the old array";
    EXPECT_EQ(ModelUndoBridge::shareUnchanged(old, &old).dictionary(), old.dictionary());
    EXPECT_TRUE(ModelUndoBridge::shareUnchanged(Value(1), nullptr).isIdenticalTo(Value(1)));
    // An integer 1 and a true compare equal, but taking over the old one would turn a number into
    // a boolean in the stored state.
    const Value flag(true);
    EXPECT_TRUE(ModelUndoBridge::shareUnchanged(Value(1), &flag).isIdenticalTo(Value(1))) << "equal values of other kinds are not shared";
}
