// SourceEffectChainTests: the chain setter, nudges, moves, deferred effects, the FX badge and the locked snapshot.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ModelUndoManager.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "SourceTesting.h"
#include "TNBalanceOrPanEffectModel.h"

using namespace sourcetesting;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class SourceEffectChainTest : public SourceTest {
protected:
    // A source in the list with `count` effects, balance unless `make` says.
    std::shared_ptr<TestSource> sourceWith(size_t count, TNEffectList& chain,
        const std::function<std::shared_ptr<TNEffectModel>()>& make = [] { return effect(kBalanceNodeUID); })
    {
        auto source = listed();
        chain.clear();
        // The effects are handed back through `chain` in the order they were made, so tests can
        // name them by index. They are set to process before they join the source, so it starts
        // with a chain that has an audible effect.
        for (size_t i = 0; i < count; ++i) {
            chain.push_back(make());
            setProcessing(*chain.back(), true);
        }
        source->setEffects(chain);
        return source;
    }

    // A centred balance leaves the sound as it is: off centre, it processes. The effect hears it as a settings change.
    static void setProcessing(TNEffectModel& model, bool processing)
    {
        // The cast yields null for effects of other kinds, such as Audio Units. Their value is
        // left alone and they just hear that their settings changed.
        if (auto* balance = dynamic_cast<TNBalanceOrTNPanEffectModel*>(&model))
            balance->setValue(processing ? 0.25 : 0.0);
        // The archive is taken from the node after setValue, so it already holds the new value
        // when the effect receives it.
        model.settingsDidChange(model.node()->archive());
    }

    Value effectRecord(const std::shared_ptr<TNEffectModel>& model)
    {
        // This is the stored form of an effect, as setDeferredEffects takes it. It keeps the uid,
        // so a test can follow an effect from its record to the loaded object.
        return Value(model->plist({StorageContext::store()}));
    }
};

TEST_F(SourceEffectChainTest, ARepeatedEffectIsKeptOnceAtItsFirstPlace)
{
    auto source = listed();
    auto a = effect(kBalanceNodeUID);
    auto b = effect(kEqualizer10NodeUID);
    // The second `a` is dropped and the first keeps its place, so three entries give a chain of
    // two.
    source->setEffects({a, b, a});
    EXPECT_EQ(source->currentEffects(), (TNEffectList{a, b}));
    EXPECT_EQ(a->node()->graphNode()->uid(), "WLNode:" + a->uid()) << "the graph node carries the effect's identity";
}

TEST_F(SourceEffectChainTest, AnEffectMovesBetweenSourcesAndTheGiverCommitsFirst)
{
    TNEffectList chainA;
    auto a = sourceWith(2, chainA);
    auto b = listed();
    Recorder recorder;
    // The observer is added once both sources are set up, so the commits it records come from the
    // move alone.
    SourceList::main()->addCommitObserver(recorder);
    // Nothing tells the giver to let go. Setting the chain of b takes the effect out of a, because
    // an effect has one parent at a time.
    b->setEffects({chainA[1]});
    EXPECT_EQ(a->currentEffects(), (TNEffectList{chainA[0]}));
    EXPECT_EQ(b->currentEffects(), (TNEffectList{chainA[1]})) << "the same object, moved, never shared";
    EXPECT_EQ(chainA[1]->superModel().get(), static_cast<QXModelBase*>(b.get()));
    ASSERT_EQ(recorder.commits.size(), 2u);
    // The giver commits before the taker, so no commit shows the effect in both sources.
    EXPECT_EQ(recorder.commits[0], a.get());
    EXPECT_EQ(recorder.commits[1], b.get());
}

TEST_F(SourceEffectChainTest, NudgesMoveSelectedEffectsPastOneOther)
{
    struct Row {
        const char* label;
        size_t count;
        std::vector<size_t> selected;
        bool up;
        std::vector<size_t> order;
        bool changed;
    };
    // `order` lists the old positions in their new order. For the block going up, 0 1 2 3 becomes
    // 0 2 3 1: effects 2 and 3 stay together and pass effect 1. Going down, 0 and 1 pass effect 2
    // as a pair. Selected effects already at the top stay where they are.
    const Row rows[] = {
        {"first ones up", 3, {0, 1}, true, {0, 1, 2}, false},
        {"one down", 3, {0}, false, {1, 0, 2}, true},
        {"a block up", 4, {2, 3}, true, {0, 2, 3, 1}, true},
        {"the upper one held", 3, {0, 1}, false, {2, 0, 1}, true},
        {"nothing selected", 3, {}, true, {0, 1, 2}, false},
        {"a chain of one", 1, {0}, false, {0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TNEffectList chain;
        auto source = sourceWith(row.count, chain);
        TNEffectList selected;
        for (size_t i : row.selected)
            selected.push_back(chain[i]);
        // The answer says whether the order changed, so a nudge without room, without a selection
        // or in a chain of one must return false.
        EXPECT_EQ(source->nudgeEffects(selected, row.up), row.changed);
        TNEffectList expected;
        for (size_t i : row.order)
            expected.push_back(chain[i]);
        EXPECT_EQ(source->currentEffects(), expected);
    }
}

TEST_F(SourceEffectChainTest, MovesPlaceEffectsByTheirSourcesOrder)
{
    // Effects named by source (A or B, the destination) and position; "N" is an effect in no source.
    struct Row {
        const char* label;
        std::vector<std::string> moved;
        long index;
        std::vector<std::string> expectedB;
        std::vector<std::string> expectedA;
        std::vector<std::string> answer;
    };
    // The index is a gap counted in the chain before the move. For B0 to gap 2, removing B0 lowers
    // the index to 1, giving B1 B0 B2. With an effect from A among them the index is not lowered:
    // B0 and A1 to gap 1 leave B1 B2, and inserting at 1 gives B1 A1 B0 B2.
    const Row rows[] = {
        {"two of A to the front, in A's order", {"A2", "A0"}, 0, {"A0", "A2", "B0", "B1"}, {"A1"}, {"A0", "A2"}},
        {"within B past them", {"B0"}, 2, {"B1", "B0", "B2"}, {"A0", "A1", "A2"}, {"B0"}},
        {"within B to its end", {"B0", "B1"}, 3, {"B2", "B0", "B1"}, {"A0", "A1", "A2"}, {"B0", "B1"}},
        {"from A and from B itself, index not lowered", {"B0", "A1"}, 1, {"B1", "A1", "B0", "B2"}, {"A0", "A2"},
            {"A1", "B0"}},
        {"index past the end is clamped", {"A0"}, 9, {"B0", "B1", "B2", "A0"}, {"A1", "A2"}, {"A0"}},
        {"only B's own move; a free effect is left out", {"B2", "N"}, 0, {"B2", "B0", "B1"}, {"A0", "A1", "A2"}, {"B2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The moved effects are ordered by the place of their source in the list, then by their
        // place in its chain. Sources from the previous row would disturb that order, so the list
        // starts empty and a is added before b.
        SourceList::main()->removeAllSubModels();
        TNEffectList chainA, chainB;
        // Audio Units, of which a source takes any number.
        auto a = sourceWith(3, chainA, audioUnit);
        // The first two letters of the label choose the size of B. A label starting with "tw"
        // gives two effects, and the others give three. Rewording a label can therefore change
        // what the row tests.
        auto b = sourceWith(row.label[0] == 't' && row.label[1] == 'w' ? 2 : 3, chainB, audioUnit);
        auto free = audioUnit();
        auto named = [&](const std::string& name) {
            if (name == "N")
                return free;
            // The letter picks the chain and the digit the position in it, so "A2" is chainA[2].
            // The position is not checked here, so callers must name effects that exist.
            return (name[0] == 'A' ? chainA : chainB)[size_t(name[1] - '0')];
        };
        auto names = [&](const TNEffectList& list) {
            std::vector<std::string> result;
            for (const auto& model : list) {
                for (const char* name : {"A0", "A1", "A2", "B0", "B1", "B2", "N"}) {
                    // The size check keeps "B2" from reading past the end in the row where B has
                    // two effects. It must stand before the call to `named`. A always has three
                    // and needs no check.
                    if ((name[0] != 'B' || size_t(name[1] - '0') < chainB.size()) && named(name) == model)
                        result.push_back(name);
                }
            }
            return result;
        };
        TNEffectList moved;
        for (const auto& name : row.moved)
            moved.push_back(named(name));
        // The answer holds the effects that really moved, in the order they were placed. "N" has
        // no source to be moved from, so it is missing there and in the chain.
        TNEffectList answer = b->moveDroppedEffects(moved, row.index);
        EXPECT_EQ(names(b->currentEffects()), row.expectedB);
        EXPECT_EQ(names(a->currentEffects()), row.expectedA);
        EXPECT_EQ(names(answer), row.answer);
    }
}

TEST_F(SourceEffectChainTest, ADropOfUnsupportedKindsChangesNothing)
{
    TNEffectList chainA, chainB;
    auto a = sourceWith(1, chainA);
    auto b = sourceWith(1, chainB);
    auto volume = effect(kVolumeNodeUID);
    // setEffects accepts a volume effect that a drop onto the same kind of source refuses, so the
    // giver can hold one here.
    a->setEffects({chainA[0], volume});
    Recorder recorder;
    SourceList::main()->addCommitObserver(recorder);
    // The refused effect must not leave its giver either. Taking it out first and checking the
    // kind later would lose it, and would also show as a commit.
    EXPECT_TRUE(b->moveDroppedEffects({volume}, 0).empty());
    EXPECT_EQ(a->currentEffects(), (TNEffectList{chainA[0], volume}));
    EXPECT_EQ(b->currentEffects(), chainB);
    EXPECT_TRUE(recorder.commits.empty());
}

TEST_F(SourceEffectChainTest, DeferredEffectsLoadOnDemand)
{
    auto source = listed();
    auto first = effect(kBalanceNodeUID);
    auto second = effect(kEqualizer10NodeUID);
    std::string firstUID = first->uid();
    // The records are kept as they are, together with the context to load them in. No effect
    // object exists in the source until something asks for one.
    source->setDeferredEffects(TNModelSource::DeferredEffects{{effectRecord(first), effectRecord(second)}, {LoadContext::load()}});
    EXPECT_TRUE(source->currentEffects().empty()) << "reading the current chain never loads";
    EXPECT_EQ(source->loadDeferredEffectWithUuid("no-such-uid"), nullptr);
    EXPECT_TRUE(source->hasDeferredEffects()) << "an unknown uid loads nothing";

    // Asking for one uid loads all the deferred records, not just the one that matches. Both
    // effects are in the chain afterwards, in the order of their records.
    std::shared_ptr<TNEffectModel> loaded = source->loadDeferredEffectWithUuid(firstUID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->uid(), firstUID);
    EXPECT_FALSE(source->hasDeferredEffects());
    EXPECT_EQ(uids(source->currentEffects()), (std::vector<std::string>{firstUID, second->uid()}));
    // The undo baseline has to include the loaded effects. Without them, the next comparison would
    // take the loading for an edit by the user.
    const Value* baseline = source->sourceUndoBridge()->lastUndoState().find("effects");
    ASSERT_TRUE(baseline);
    EXPECT_EQ(*baseline, *source->plist({StorageContext::undo()}).find("effects")) << "what was kept back is in the baseline";
    // rfind with position 0 finds the text at the very start or not at all, so npos means that the
    // action name does not begin with "Add ".
    EXPECT_EQ(sharedModelUndoManager().undoActionName().rfind("Add ", 0), std::string::npos) << "and no undo step";
    EXPECT_TRUE(MWErrorWindow::shared()->tokens().empty());
}

TEST_F(SourceEffectChainTest, DeferredEffectsThatFailToLoadAreKeptAndReported)
{
    auto source = listed();
    source->setName("Music");
    auto good = effect(kBalanceNodeUID);
    // The bad record is a copy of the good one with another uid and version 99, so its version is
    // what keeps it from loading. The other uid tells the two apart.
    Dictionary bad = good->plist({StorageContext::store()});
    bad.set("uuid", Value(std::string("BAD-EFFECT")));
    bad.set("version", Value(int64_t(99)));
    source->setDeferredEffects(TNModelSource::DeferredEffects{{effectRecord(good), Value(bad)}, {LoadContext::load()}});

    // effects() loads what is deferred, while currentEffects() just reads the chain. One failing
    // record must not hold back the other.
    TNEffectList chain = source->effects();
    EXPECT_EQ(uids(chain), (std::vector<std::string>{good->uid()})) << "the records that load still do";
    ASSERT_EQ(source->unloadableEffectRecords().size(), 1u);
    EXPECT_EQ(source->unloadableEffectRecords()[0], Value(bad)) << "kept unchanged for the next store";
    auto tokens = MWErrorWindow::shared()->tokens();
    ASSERT_EQ(tokens.size(), 1u);
    // The message begins with the name of the source, which is why the name is set before the
    // load. The details after the colon are left open.
    EXPECT_EQ(tokens[0]->error().message.rfind("Music: deferred effects failed to load: ", 0), 0u);

    source->setEffects({});
    EXPECT_EQ(source->unloadableEffectRecords().size(), 1u) << "a later chain never drops them";
    // The second call finds nothing left to load, so the kept record is not tried or reported
    // again.
    source->effects();
    EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), 1u) << "reported once";
}

TEST_F(SourceEffectChainTest, SelectedEffectsNeedTheExpandedEffectsSection)
{
    TNEffectList chain;
    auto source = sourceWith(2, chain);
    auto scope = QXScope::registerScopeForRoot(*SourceList::main());
    // The selection lives in the scope of the list and not in the source. The source counts a
    // selected effect just while its effects section is expanded.
    scope->selection()->setSelectedUIDs({chain[1]->uid()});
    EXPECT_TRUE(source->selectedEffects().empty()) << "collapsed";
    EXPECT_FALSE(source->hasSelectedEffects());
    source->setIsExpanded(true);
    EXPECT_EQ(source->selectedEffects(), (TNEffectList{chain[1]}));
    EXPECT_TRUE(source->hasSelectedEffects());
    EXPECT_TRUE(source->rowDrawsSelected());

    // Setting this to true acts as a command. It deletes the selected effect at once and reads
    // false again afterwards, so it never stays set.
    source->setDeleteSelectedEffect(true);
    EXPECT_FALSE(source->deleteSelectedEffect());
    EXPECT_EQ(source->currentEffects(), (TNEffectList{chain[0]}));
    scope->selection()->clear();
}

TEST_F(SourceEffectChainTest, TheBadgeShowsAnEnabledProcessingEffect)
{
    struct Row {
        const char* label;
        bool enabled, disableEffects, processing, nodeError;
        bool badge;
    };
    // The first row is the case where the badge shows, and each other row changes one condition.
    // Any one of them is enough to hide the badge.
    const Row rows[] = {
        {"all well", true, false, true, false, true},
        {"disabled effect", false, false, true, false, false},
        {"effects bypassed", true, true, true, false, false},
        {"not processing", true, false, false, false, false},
        {"node error", true, false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TNEffectList chain;
        auto source = sourceWith(1, chain);
        chain[0]->setEnabled(row.enabled);
        setProcessing(*chain[0], row.processing);
        if (row.nodeError)
            chain[0]->nodeErroredWithError(platform::Error{"node", 1, "failed"});
        source->setDisableEffects(row.disableEffects);
        EXPECT_EQ(source->showFXBadge(), row.badge);
    }
    // The effect itself is untouched by the bypass, so the badge must return on the same source
    // once the bypass is lifted.
    TNEffectList chain;
    auto source = sourceWith(1, chain);
    source->setDisableEffects(true);
    EXPECT_FALSE(source->showFXBadge());
    source->setDisableEffects(false);
    EXPECT_TRUE(source->showFXBadge()) << "back once bypass ends";
}

TEST_F(SourceEffectChainTest, EffectRowsRedrawWhenTheRowsBypassChanges)
{
    TNEffectList chain;
    auto source = sourceWith(2, chain);
    Recorder recorder;
    // The observer sits on the effect and not on the source, since the redraw of the effect's own
    // row is what is counted.
    chain[0]->addChangeObserver(recorder);
    source->setDisableEffects(true);
    EXPECT_EQ(recorder.changesOf(chain[0].get()), 1);
    // The new name changes the source but not its bypass, so nothing may be passed on to the
    // effects a second time.
    source->setName("again");
    EXPECT_EQ(recorder.changesOf(chain[0].get()), 1) << "nothing new to push";
}

TEST_F(SourceEffectChainTest, ReadersOnOtherThreadsSeeWholeChains)
{
    TNEffectList pool;
    auto source = sourceWith(4, pool);
    std::atomic<bool> done{false};
    // The reader thread just counts bad sizes, and the check is made after it has been joined. The
    // counter and the stop flag are atomic because both threads use them.
    std::atomic<size_t> badSizes{0};
    std::thread reader([&] {
        while (!done) {
            TNEffectList seen = source->currentEffects();
            if (seen.size() != 2 && seen.size() != 4)
                ++badSizes;
        }
    });
    // The chain switches between two effects and all four, and it starts with four. Any other size
    // seen by the reader would be a chain caught halfway through a change.
    for (int i = 0; i < 200; ++i)
        source->setEffects(i % 2 ? pool : TNEffectList{pool[3], pool[0]});
    // The flag has to be set before join, since the reader loops until it sees it and join would
    // otherwise wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(badSizes, 0u);
}

TEST_F(SourceEffectChainTest, LeavingTheListDeselectsTheSourceAndItsDeferredEffects)
{
    TNEffectList chain;
    auto source = sourceWith(1, chain);
    auto deferred = effect(kEqualizer10NodeUID);
    std::string deferredUID = deferred->uid();
    // The deferred effect exists in the source as a record alone, so its uid must be taken from
    // there when the selection is cleaned up.
    source->setDeferredEffects(TNModelSource::DeferredEffects{{effectRecord(deferred)}, {LoadContext::load()}});
    auto scope = QXScope::registerScopeForRoot(*SourceList::main());
    auto other = listed();
    scope->selection()->setSelectedUIDs({source->uid(), deferredUID, other->uid()});
    SourceList::main()->removeSubModel(source);
    // Both the uid of the removed source and that of its deferred effect are gone, and the
    // selection of another source stays.
    EXPECT_EQ(scope->selection()->selectedUIDs(), (std::vector<std::string>{other->uid()}));
    scope->selection()->clear();
}

TEST_F(SourceEffectChainTest, EditorsOfRemovedEffectsCloseOnlyWhileTheMainModelExists)
{
    for (bool mainModel : {false, true}) {
        SCOPED_TRACE(mainModel ? "main model" : "no main model");
        // Whether the main model exists is a global switch, set before the source is built. It
        // decides if the editor of a removed effect is closed.
        TNQXMainModelSetExists(mainModel);
        TNEffectList chain;
        auto source = sourceWith(2, chain);
        for (const auto& shown : chain)
            shown->rowFace().setPopoverPresented(true);
        source->setEffects({chain[1]});
        EXPECT_EQ(chain[0]->rowFace().popoverPresented(), !mainModel);
        // The effect leaves its source in both cases. Just the closing of its editor depends on
        // the main model.
        EXPECT_EQ(chain[0]->superModel(), nullptr);
        EXPECT_TRUE(chain[1]->rowFace().popoverPresented());
    }
}

TEST_F(SourceEffectChainTest, ListDropsTakeOnlyEffectsFromSources)
{
    TNEffectList chainA, chainB;
    auto a = sourceWith(1, chainA, audioUnit);
    auto b = sourceWith(1, chainB, audioUnit);
    auto notASource = std::make_shared<QXModelTree>();
    // The giving list decides first: it is no source, so nothing moves, although the effect itself
    // is of an accepted kind and does belong to a source.
    b->qxMoveForDrop({chainA[0]}, notASource, 0, "");
    EXPECT_EQ(b->currentEffects(), chainB) << "rows from a list that is no source are not moved";
    // Here the giver is a source, but one of the two rows is no effect. That row is passed over
    // and the other still moves, landing at 0 ahead of B's own effect.
    b->qxMoveForDrop({chainA[0], notASource}, a, 0, "");
    EXPECT_EQ(b->currentEffects(), (TNEffectList{chainA[0], chainB[0]}));
    EXPECT_TRUE(a->currentEffects().empty());
}

} // namespace
