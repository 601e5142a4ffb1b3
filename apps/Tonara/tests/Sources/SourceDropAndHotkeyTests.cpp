// SourceDropAndHotkeyTests: which effects a source takes, copies and single-instance effects, and its hot keys.
#include <gtest/gtest.h>

#include "SourceTesting.h"
#include "StorableClassRegistry.h"
#include "TNDeviceModelSource.h"

using namespace sourcetesting;

namespace {

class SourceDropTest : public SourceTest {
protected:
    SourceDropTest()
    {
        TNEffectModel::registerStorableClasses();
        // The registry is shared and outlives a single test, while this constructor runs anew for
        // each one, so the class is added only when it is not there yet. TNEffectModel's own
        // classes go in first because SingleEffect is registered with that class as its parent.
        if (!StorableClassRegistry::shared().contains(SingleEffect::kStorableClassName)) {
            StorableClassRegistry::shared().add({SingleEffect::kStorableClassName, TNEffectModel::kStorableClassName,
                [] { return std::make_shared<SingleEffect>(); }, nullptr});
        }
    }
};

TEST_F(SourceDropTest, EachKindOfSourceAcceptsItsEffects)
{
    struct Row {
        const char* label;
        std::function<std::shared_ptr<TNEffectModel>()> make;
        bool device, app;
    };
    // Volume is the kind that tells the two sources apart: the device source refuses it and the
    // application source takes it. A new kind needs one row with its two answers.
    const Row rows[] = {
        {"pan, through balance", [] { return effect(kPanNodeUID); }, true, true},
        {"an Audio Unit", [] { return audioUnit(); }, true, true},
        {"volume", [] { return effect(kVolumeNodeUID); }, false, true},
        {"headphone EQ", [] { return effect(kHeadphoneEQNodeUID); }, true, true},
    };
    auto device = std::make_shared<TNOutputDeviceModelSource>();
    auto app = std::make_shared<TestAppSource>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto dropped = row.make();
        // acceptedEffects filters the list it is given, so one offered effect comes back as a list
        // of one or of none. validateDrop must agree with that filter, answering true exactly
        // where the device keeps the effect.
        EXPECT_EQ(device->acceptedEffects({dropped}).size(), row.device ? 1u : 0u);
        EXPECT_EQ(app->acceptedEffects({dropped}).size(), row.app ? 1u : 0u);
        EXPECT_EQ(device->validateDrop({dropped}), row.device);
    }
    // This source lists the ten-band equalizer as its one supported kind. Pan is then refused,
    // which shows that the first row of the table passes because of balance and not because pan is
    // listed anywhere.
    auto noBalance = std::make_shared<TestSource>();
    noBalance->supportedEffects = {TNEffectDescriptor(kEqualizer10NodeUID)};
    EXPECT_TRUE(noBalance->acceptedEffects({effect(kPanNodeUID)}).empty()) << "pan rides on balance only";
}

TEST_F(SourceDropTest, DroppedEffectsAreTheSameObjectOnlyForALocalMove)
{
    auto a = listed();
    auto b = listed();
    auto own = effect(kEqualizer10NodeUID);
    auto other = effect(kBalanceNodeUID);
    // The editor state is set on the effect of source a, since the fourth row is the one where it
    // must reach the copy. The other copying rows must come out unpinned and without the position.
    own->rowFace().setPopoverPresented(true);
    own->rowFace().setPopoverPinned(true);
    own->popoverController().restoreBodyPosition("{1, 2}");
    a->setEffects({own});
    b->setEffects({other});
    struct Row {
        const char* label;
        bool local;
        QXListDropIntent intent;
        bool fromOtherSource;
        bool sameObject;
        bool popoverTravels;
    };
    // A local move keeps the object only inside its own source. In the fourth row `own` belongs to
    // a and is dropped on b, so the result is a copy that takes the pinned editor along. In the
    // third row no local drag runs, yet the effect is already in b and stays the same object.
    const Row rows[] = {
        {"within, local move", true, QXListDropIntent::move, false, true, false},
        {"within, local copy", true, QXListDropIntent::copy, false, false, false},
        {"within, from outside", false, QXListDropIntent::copy, false, true, false},
        {"from another source, local move", true, QXListDropIntent::move, true, false, true},
        {"from another source, local copy", true, QXListDropIntent::copy, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The running drag and its intent are shared state that the drop depends on, so both are
        // set before validateDroppedItems is called. The first two rows differ in nothing but the
        // intent.
        testLocalDrag().running = row.local;
        testLocalDrag().intent = row.intent;
        std::shared_ptr<TNEffectModel> dropped = row.fromOtherSource ? own : other;
        // The answer is just read, never inserted, so b holds `other` and a holds `own` for each
        // row that follows.
        std::optional<TNEffectList> items = b->validateDroppedItems({dropped});
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(items->front() == dropped, row.sameObject);
        if (!row.sameObject) {
            EXPECT_NE(items->front()->uid(), dropped->uid()) << "a copy has a uid of its own";
            EXPECT_TRUE(items->front()->descriptor()->isEqual(*dropped->descriptor()));
            EXPECT_EQ(items->front()->rowFace().popoverPinned(), row.popoverTravels);
            // The controller may not have been loaded for a copy, hence the pointer. The null
            // check below turns a missing controller into "no position", which is what a row
            // without travel expects.
            const QXMarkupPopoverController* controller = items->front()->loadedPopoverController();
            EXPECT_EQ(controller && controller->pendingBodyPosition() == "{1, 2}", row.popoverTravels)
                << "a pinned editor's place travels with it";
        }
    }
}

TEST_F(SourceDropTest, AnEffectFromAnEarlierLaunchIsCopied)
{
    auto source = listed();
    auto stranger = effect(kBalanceNodeUID);
    // The stranger belongs to no source, so there is no object to move and the drop must yield a
    // new one.
    std::optional<TNEffectList> items = source->validateDroppedItems({stranger});
    ASSERT_TRUE(items);
    EXPECT_NE(items->front(), stranger);
    // When no effect is accepted the answer is an empty optional, not an empty list, so a caller
    // can tell a refused drop by testing the optional.
    EXPECT_FALSE(source->validateDroppedItems({effect(kVolumeNodeUID)})) << "nothing accepted, nothing to insert";
}

TEST_F(SourceDropTest, TheDropTransformKeepsOneOfEachSingleInstanceClass)
{
    auto source = listed();
    auto kept = std::make_shared<SingleEffect>();
    auto alsoKept = std::make_shared<SingleEffect>();
    auto pan = effect(kPanNodeUID);
    source->setEffects({kept, alsoKept, pan});
    auto arriving = std::make_shared<SingleEffect>();

    // Here `kept` and `arriving` share a class. `arriving` is not in the source yet, so it wins
    // and takes position 0, and pan stays at 1. Being last in the list does not put it last in the
    // result.
    EXPECT_EQ(source->transformDrop({kept, pan, arriving}), (TNEffectList{arriving, pan})) << "the newcomer replaces the old in its place";
    EXPECT_EQ(source->transformDrop({kept, alsoKept}), (TNEffectList{kept})) << "both already here: the first stays";
    EXPECT_EQ(source->transformDrop({audioUnit(), audioUnit()}).size(), 2u) << "no limit for Audio Units";

    // The insert at 0 puts the newcomer ahead of `kept`, `alsoKept` and pan. The two older ones of
    // its class then go, which leaves two effects. The first is checked by class name, since it is
    // a copy and no pointer to it is at hand.
    source->qxInsertForDrop({arriving}, 0, "");
    TNEffectList chain = source->currentEffects();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->className(), "SingleEffect");
    EXPECT_EQ(chain[1], pan);
    EXPECT_NE(chain[0], kept) << "an insert from outside the source comes in as a copy of the newcomer";
}

TEST_F(SourceDropTest, DroppedEffectsResolveToTheLiveOnes)
{
    auto device = listed();
    auto app = listed<TestAppSource>();
    auto live = effect(kBalanceNodeUID);
    device->setEffects({live});
    auto kept = effect(kEqualizer10NodeUID);
    // The equalizer is handed over as a stored record and not as an object. Resolving its uid
    // therefore has to make the application source load it.
    app->setDeferredEffects(TNModelSource::DeferredEffects{
        {platform::foundation::Value(kept->plist({StorageContext::store()}))}, {LoadContext::load()}});

    // Payloads carry the uid of the effect they were dragged from.
    auto payloadOf = [](const std::shared_ptr<TNEffectModel>& model) {
        // Each payload is a balance effect, even the one standing for the equalizer, so a match
        // can come from the uid alone and not from the kind or the object.
        auto payload = effect(kBalanceNodeUID);
        payload->adoptUID(model->uid());
        return payload;
    };
    auto stranger = effect(kBalanceNodeUID);
    // The three answers keep the order of the payloads, which is what the checks by index rely on.
    TNEffectList resolved = device->resolveDroppedEffects({payloadOf(live), payloadOf(kept), stranger});
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0], live) << "found in the source list";
    EXPECT_EQ(resolved[1]->uid(), kept->uid()) << "loaded from an application source's deferred effects";
    // Loading puts the effect into the source that held its record. It does not join the device,
    // although the device was asked to resolve it.
    EXPECT_EQ(resolved[1]->superModel().get(), static_cast<QXModelBase*>(app.get()));
    EXPECT_FALSE(app->hasDeferredEffects());
    EXPECT_EQ(resolved[2], stranger) << "found nowhere: the dropped object itself";
    EXPECT_TRUE(device->validateDrop({payloadOf(live)})) << "already in the chain";
}

class SourceHotkeyTest : public SourceTest { };

TEST_F(SourceHotkeyTest, OnlyActiveHotkeysWithAShortcutCount)
{
    struct Row {
        const char* label;
        std::vector<uint8_t> shortcut;
        bool active;
        bool counts;
    };
    const Row rows[] = {
        {"recorded and active", {1, 2}, true, true},
        {"recorded, inactive", {1, 2}, false, false},
        {"active, no shortcut", {}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = std::make_shared<TestSource>();
        auto hotkey = std::make_shared<TNHotkey>(row.shortcut, row.active);
        // A hot key counts when it is active and has shortcut bytes. The flag and the list of
        // registered hot keys must give the same answer.
        source->setRegisteredHotkeysMap({{TNHotkeyType::volumeUp, hotkey}});
        EXPECT_EQ(source->hasRegisteredHotkey(), row.counts);
        EXPECT_EQ(source->registeredHotkeys().size(), row.counts ? 1u : 0u);
    }
    auto source = std::make_shared<TestSource>();
    // This key has a shortcut and is active, so its type is the one remaining reason for it not to
    // count.
    source->setRegisteredHotkeysMap({{TNHotkeyType::loadQuickConfig, std::make_shared<TNHotkey>(std::vector<uint8_t>{1}, true)}});
    EXPECT_FALSE(source->hasRegisteredHotkey()) << "a type the source does not offer";
}

TEST_F(SourceHotkeyTest, RecordingAShortcutRedrawsTheRow)
{
    auto source = std::make_shared<TestSource>();
    auto down = std::make_shared<TNHotkey>();
    auto mute = std::make_shared<TNHotkey>();
    source->setRegisteredHotkeysMap({{TNHotkeyType::volumeDown, down}, {TNHotkeyType::toggleMute, mute}});
    ASSERT_EQ(source->hotkeys()->rows().size(), 2u);
    std::shared_ptr<QXModelBase> firstRow = source->hotkeys()->rows()[0];
    Recorder recorder;
    // The observer joins after the map is set, so the single change counted below comes from the
    // new shortcut.
    source->addChangeObserver(recorder);
    mute->data.set({7});
    EXPECT_EQ(recorder.changesOf(source.get()), 1);

    source->setRegisteredHotkeysMap({{TNHotkeyType::volumeDown, down}});
    ASSERT_EQ(source->hotkeys()->rows().size(), 1u);
    EXPECT_EQ(source->hotkeys()->rows()[0], firstRow) << "a row is kept for the same hot key";
    // Replacing the map may itself count as a change, so the number is read after it and compared,
    // not expected to be a fixed value.
    int before = recorder.changesOf(source.get());
    // The test still holds `mute`, so its data really changes here. The source must have stopped
    // observing it when the map was replaced.
    mute->data.set({8});
    EXPECT_EQ(recorder.changesOf(source.get()), before) << "a hot key no longer in the map is not watched";
}

} // namespace
