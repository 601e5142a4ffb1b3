// The effect's record for every context, reading it back (ignored settings, undo, older and hostile records),
// undo names, the editor's remembered state and its restoring, and removal from the source.
#include "EffectsTesting.h"

#include "ApproximatelyEquatable.h"
#include "MWVoiceOver.h"
#include "QXSelection.h"
#include "StorableModel.h"
#include "TNQXMarkupPopoverWindow.h"
#include "WLNodeKeys.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/Observation/NotificationCenter.h"

using namespace effectstesting;
using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Returns a reference into the record, so the record must outlive its use. A missing key and a
// value of another type both give the one shared empty dictionary, so a caller can look up further
// keys without a null check of its own.
const Dictionary& sub(const Dictionary& record, const char* key)
{
    static const Dictionary none;
    const Value* value = record.find(key);
    return value && value->dictionary() ? *value->dictionary() : none;
}

// A missing key gives nullopt, which compares unequal to false. A test that expects false
// therefore also fails when the key was never written.
std::optional<bool> flag(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->boolValue() : std::nullopt;
}

// The archive of the kind's node with the gain of one band changed.
Dictionary eqArchiveWithBand(double gain)
{
    // Works on an effect of its own, so the caller's effect is untouched and the archive comes
    // from a node with another identity.
    auto other = effect(kEqualizer10NodeUID);
    EXPECT_TRUE(other->node()->setValueAtKeyPath(Value(gain), "band2Gain"));
    return other->nodeArchiveDictionary();
}

// A window whose clicks run the test's work while they are the current event.
class ClickRunner : public platform::appkit::Window {
public:
    using Window::Window;
    // The work runs before the base class handles the event. Without any work set the window
    // passes events on as usual.
    void sendEvent(const Event& event) override
    {
        if (work)
            work();
        Window::sendEvent(event);
    }
    // Assigned anew for each click, since the removal test's closure refers to locals of the
    // current loop pass.
    std::function<void()> work;
};

// Adds to the common effect fixture one helper for the tests that need an editor already open.
class EffectRecord : public EffectTest {
protected:
    // An equaliser whose editor is shown, pinned or attached, at a known place.
    std::shared_ptr<TNEffectModel> shownEditor(bool pinned)
    {
        // The order matters: the anchor is given first, then the editor is presented, then pinned.
        // Only the pinned one gets a body position, and the string holds X then Y, so a record of
        // it is expected to show X 120 and Y 340.
        auto eq = effect(kEqualizer10NodeUID);
        anchorFor(eq);
        eq->rowFace().setPopoverPresented(true);
        eq->rowFace().setPopoverPinned(pinned);
        EXPECT_TRUE(eq->loadedPopoverController()->isShown());
        if (pinned)
            eq->popoverController().restoreBodyPosition("{120, 340}");
        return eq;
    }
};

// Runs each context set against an attached and a pinned editor and compares the record key by
// key, so a key that is added, dropped or moved for one context shows up under that row's label.
TEST_F(EffectRecord, WhatEachContextWrites)
{
    // popoverState says whether the record carries editor state at all. defaultsArchive says that
    // the node's defaults are written in place of its current settings. attachedShown says whether
    // an unpinned open editor is recorded as shown.
    struct Row {
        const char* label;
        StorageContexts contexts;
        bool popoverState;
        bool defaultsArchive;
        bool attachedShown;
    };
    // The last row combines two contexts: store alone writes the editor state, but together with
    // undo it is left out, so undo decides.
    const Row rows[] = {
        {"store", {StorageContext::store()}, true, false, false},
        {"undo", {StorageContext::undo()}, false, false, false},
        {"defaults", {StorageContext::defaults()}, true, true, true},
        {"quick config", {StorageContext::quickConfig(nullptr)}, true, false, false},
        {"modified check", {StorageContext::isModifiedCheck({})}, true, false, false},
        {"drag and drop", {StorageContext::dragndrop()}, false, false, false},
        {"store and undo", {StorageContext::store(), StorageContext::undo()}, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (bool pinned : {false, true}) {
            SCOPED_TRACE(pinned ? "pinned" : "attached");
            // A fresh effect for each pass, so that no name, flag or pin state carries over from
            // the row before.
            auto eq = shownEditor(pinned);
            eq->setName("Mine");
            eq->setEnabled(false);
            // Moves the node's settings, as the current archive and the defaults could otherwise
            // be equal and the nodeArchive check below could not tell which was written.
            ASSERT_TRUE(eq->node()->setValueAtKeyPath(Value(5.0), "band1Gain"));
            Dictionary record = eq->plist(row.contexts);
            std::vector<std::string> keys;
            for (const auto& entry : record)
                keys.push_back(*entry.key.string());
            // Compared as a vector, so the order of the keys counts as well as their presence;
            // popoverState has to come last.
            std::vector<std::string> expected{"type", "uuid", "version", "name", "enabled", "nodeArchive"};
            if (row.popoverState)
                expected.push_back("popoverState");
            EXPECT_EQ(keys, expected);
            EXPECT_EQ(*record.find("name")->string(), "Mine");
            EXPECT_EQ(flag(record, "enabled"), false);
            EXPECT_EQ(sub(record, "nodeArchive"), row.defaultsArchive ? eq->nodeDefaults() : eq->nodeArchiveDictionary());
            if (!row.popoverState)
                continue;
            const Dictionary& state = sub(record, "popoverState");
            EXPECT_EQ(*state.find("type")->string(), "TNPopoverState");
            EXPECT_EQ(*state.find("uuid")->string(), eq->uid());
            EXPECT_EQ(flag(state, "isPinned"), pinned);
            // A pinned editor is recorded as shown in each row that has state. An attached one is
            // so only for defaults: with store the pair false, false gives false, with defaults
            // false, true gives true.
            EXPECT_EQ(flag(state, "isShown"), pinned || row.attachedShown);
            EXPECT_EQ(sub(state, "contentSize"), (Dictionary{{"Width", Value(0.0)}, {"Height", Value(0.0)}}));
            const Dictionary& frame = sub(state, "frame");
            // Only the position of a pinned editor is remembered. An attached one records the
            // origin 0, 0, and the size is zero either way.
            EXPECT_EQ(frame.find("X")->doubleValue(), pinned ? 120.0 : 0.0);
            EXPECT_EQ(frame.find("Y")->doubleValue(), pinned ? 340.0 : 0.0);
            EXPECT_EQ(frame.find("Width")->doubleValue(), 0.0);
            EXPECT_EQ(frame.find("Height")->doubleValue(), 0.0);
        }
    }
}

// The steps share one effect and build on each other: the name read in the first step is what the
// undo step must keep, and the gain of 9 set by undo is what the last archive has to differ from.
TEST_F(EffectRecord, ReadingRestoresTheNodeAsTheContextsSay)
{
    auto eq = effect(kEqualizer10NodeUID);
    auto host = hostWith({eq});
    eq->adoptNodeIdentity();  // As the source does when the effect joins it.
    const Dictionary changed = eqArchiveWithBand(9);

    // Ignored effect settings: name, flag and editor state come, the node stays.
    const std::shared_ptr<PXNode> node = eq->node();
    Dictionary record{{"name", Value("Ignored")}, {"enabled", Value(false)}, {"nodeArchive", Value(changed)}};
    EXPECT_TRUE(eq->decode(record, {LoadContext::load({IgnoredConfigSettings::effectSettings})}));
    EXPECT_EQ(eq->name(), "Ignored");
    EXPECT_FALSE(eq->enabled());
    EXPECT_EQ(eq->node(), node);
    // The record did hold a differing archive, so the unchanged node comes from the ignored
    // setting and not from equal settings.
    EXPECT_FALSE(approximatelyEqual(eq->nodeArchiveDictionary(), changed));

    // Undo of the same kind updates the node in place, so the graph node stays too.
    const std::shared_ptr<WLNode> graph = eq->node()->graphNode();
    // The same archive that was ignored above is applied now. Both the node and its graph node are
    // compared by pointer, since an outer node could stay while the graph node inside it was
    // replaced.
    EXPECT_TRUE(eq->decode({{"nodeArchive", Value(changed)}}, {LoadContext::undoRedo()}));
    EXPECT_EQ(eq->node(), node);
    EXPECT_EQ(eq->node()->graphNode(), graph);
    EXPECT_EQ(eq->node()->valueAtKeyPath("band2Gain"), Value(9.0));
    EXPECT_EQ(eq->name(), "Ignored") << "a record without a name keeps it";

    // An approximately equal archive replaces nothing.
    Dictionary close = eq->nodeArchiveDictionary();
    // The archive is the effect's own, read back with the plain load context that replaces the
    // node in the next step, so it is the comparison of archives that keeps the node here.
    EXPECT_TRUE(eq->decode({{"nodeArchive", Value(close)}}, {LoadContext::load()}));
    EXPECT_EQ(eq->node(), node);

    // Without undo a differing archive brings a new node, bound to the effect's identity.
    EXPECT_TRUE(eq->decode({{"nodeArchive", Value(eqArchiveWithBand(-4))}, {"name", Value("")}}, {LoadContext::load()}));
    // A gain of -4 against the current 9 is a real difference, and outside undo that means a new
    // object in place of an update.
    EXPECT_NE(eq->node(), node);
    EXPECT_EQ(eq->node()->valueAtKeyPath("band2Gain"), Value(-4.0));
    // The archive was made by another effect, so the graph node must be given this effect's uid
    // instead of keeping one that belongs elsewhere.
    EXPECT_EQ(eq->node()->graphNode()->uid(), "WLNode:" + eq->uid());
    EXPECT_EQ(eq->name(), "10-Band EQ") << "an empty name becomes the display name";
}

// Covers records that have nodeDescriptor and nodeSettings in place of nodeArchive.
TEST_F(EffectRecord, AnOlderRecordNamesItsKindAndSettings)
{
    // Starts without a kind, so the descriptor, the node and the default name checked below can
    // only come from the record.
    auto made = std::make_shared<TNEffectModel>();
    EXPECT_TRUE(made->decode({{"nodeDescriptor", Value(kEqualizer10NodeUID)}, {"nodeSettings", Value(Dictionary{{"preampGain", Value(3.0)}})}},
        {LoadContext::load()}));
    EXPECT_EQ(made->descriptor()->uid(), kEqualizer10NodeUID);
    EXPECT_EQ(made->node()->valueAtKeyPath("preampGain")->doubleValue(), 3.0) << "settings without a graph node join its settings";
    EXPECT_EQ(made->name(), "10-Band EQ");

    // This effect already has a node, which makes it visible whether an unusable uid clears or
    // replaces it.
    auto unknown = effect(kEqualizer10NodeUID);
    const auto node = unknown->node();
    EXPECT_TRUE(unknown->decode({{"nodeDescriptor", Value("com.example.none")}}, {LoadContext::load()}));
    EXPECT_EQ(unknown->node(), node) << "a uid of no kind leaves the node";
}

// Each record is read into an effect of a known kind. Reading must report success, keep class and
// kind, and leave an effect whose own record can be read again.
TEST_F(EffectRecord, AHostileRecordLeavesAWorkingEffectOfAKnownKind)
{
    // Starts from a well-formed equaliser archive and changes nothing but the class name of the
    // graph node, so the rest of the archive stays plausible.
    Dictionary foreignClass = eqArchiveWithBand(1);
    // sub returns a const reference, so the nested dictionary is copied, changed and then set back
    // into the archive.
    Dictionary graph = sub(foreignClass, "graphNode");
    graph.set(Value("class"), Value("NSTask"));
    foreignClass.set(Value("graphNode"), Value(graph));
    // Every key here has a value of a type the reader does not expect, for example a string for
    // the enabled flag and a number for the name.
    Dictionary wrongTypes{{"name", Value(int64_t(4))}, {"enabled", Value("yes")}, {"nodeArchive", Value("archive")},
        {"nodeDescriptor", Value(int64_t(9))}, {"nodeSettings", Value(Array{})}, {"popoverState", Value(true)}};
    // made is the effect that reads the record, and kind is the descriptor uid it must have
    // afterwards.
    struct Row {
        const char* label;
        std::shared_ptr<TNEffectModel> made;
        Dictionary record;
        const char* kind;
    };
    // In every row kind is the one the effect was made with: a record may fail to apply, but it
    // must not turn the effect into another kind, even when it names a valid one.
    const Row rows[] = {
        {"an unknown descriptor", effect(kVolumeNodeUID),
            {{"nodeArchive", Value(Dictionary{{"descriptorUID", Value("com.example.none")}})}}, kVolumeNodeUID},
        {"a graph node class outside the table", effect(kVolumeNodeUID), {{"nodeArchive", Value(foreignClass)}}, kVolumeNodeUID},
        {"wrong types throughout", effect(kEqualizer10NodeUID), wrongTypes, kEqualizer10NodeUID},
        {"a volume effect given an equaliser", effect(kVolumeNodeUID), {{"nodeArchive", Value(eqArchiveWithBand(2))}},
            kVolumeNodeUID},
        {"a unit effect given a built-in kind", effect("aufx.TnTs.gain"), {{"nodeDescriptor", Value(kEqualizer10NodeUID)}},
            "aufx.TnTs.gain"},
        {"a built-in archive with damaged settings", effect(kEqualizer10NodeUID),
            {{"nodeArchive", Value(Dictionary{{"descriptorUID", Value(kEqualizer10NodeUID)},
                                 {"graphNode", Value(Dictionary{{"class", Value("WL10BandEqualizerNode")}, {"band1Gain", Value("loud")}})}})}},
            kEqualizer10NodeUID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(row.made);
        // Taken before reading, because the check afterwards is that the record did not change it.
        const std::string className = row.made->className();
        EXPECT_TRUE(row.made->decode(row.record, {LoadContext::load()})) << "reading never fails";
        ASSERT_TRUE(row.made->node());
        EXPECT_EQ(row.made->className(), className);
        EXPECT_EQ(row.made->descriptor()->uid(), row.kind);
        EXPECT_FALSE(row.made->name().empty());
        // The round trip goes through a newly made model, so it depends on the written record
        // alone and not on what the first effect still holds in memory.
        Dictionary again = row.made->plist({StorageContext::store()});
        auto copy = StorableModel::make<TNEffectModel>(Value(again), {LoadContext::load()});
        ASSERT_TRUE(copy) << "what it writes reads back";
        EXPECT_EQ((*copy)->descriptor()->uid(), row.kind);
    }
}

TEST_F(EffectRecord, IgnoredEffectSettingsKeepTheStoredArchiveAndEditorState)
{
    auto eq = shownEditor(true);
    // Holds only the descriptor uid, so it differs from the full archive the live node would write
    // and the source of the result is plain.
    const Dictionary stored{{"nodeArchive", Value(Dictionary{{"descriptorUID", Value(kEqualizer10NodeUID)}})}};
    // Gives the effect the record it was loaded from, which plist falls back on for the settings
    // that are ignored.
    eq->setLoadPlist(stored);
    Dictionary record = eq->plist({StorageContext::isModifiedCheck({IgnoredConfigSettings::effectSettings})});
    EXPECT_EQ(sub(record, "nodeArchive"), sub(stored, "nodeArchive"));
    EXPECT_EQ(record.find("popoverState"), nullptr) << "the stored record has none, so neither does this one";
    // The same effect with nothing ignored writes its editor state, which shows that the absence
    // above follows from the ignored setting and the stored record.
    Dictionary plain = eq->plist({StorageContext::isModifiedCheck({})});
    EXPECT_NE(plain.find("popoverState"), nullptr);
}

// The name is worked out from the two records alone, so no effect or undo manager is needed.
TEST_F(EffectRecord, UndoStepsAreNamedByWhatChanged)
{
    struct Row {
        const char* label;
        Dictionary from, to;
        std::optional<std::string> name;
    };
    // A change of the enabled flag from false to true gives Turn On, the reverse Turn Off, and an
    // equal flag Change. A flag found on one side only is no switch, hence Change Old. Without a
    // name on either side there is no step name, even though the flag changed.
    const Row rows[] = {
        {"switched on", {{"name", Value("EQ")}, {"enabled", Value(false)}}, {{"name", Value("EQ")}, {"enabled", Value(true)}},
            "Turn On EQ"},
        {"switched off", {{"name", Value("EQ")}, {"enabled", Value(true)}}, {{"name", Value("EQ")}, {"enabled", Value(false)}},
            "Turn Off EQ"},
        {"settings", {{"name", Value("EQ")}, {"enabled", Value(true)}}, {{"name", Value("EQ")}, {"enabled", Value(true)}},
            "Change EQ"},
        {"the old name when the new has none", {{"name", Value("Old")}}, {{"enabled", Value(true)}}, "Change Old"},
        {"no name at all", {{"enabled", Value(true)}}, {{"enabled", Value(false)}}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(TNEffectModel::undoStepName(row.from, row.to), row.name);
    }
}

TEST_F(EffectRecord, ACopyForADropHasItsOwnIdentityAndNoEditorState)
{
    // Pinned, so that the copy's unpinned editor is a real difference from its source.
    auto eq = shownEditor(true);
    ASSERT_TRUE(eq->node()->setValueAtKeyPath(Value(7.0), "band0Gain"));
    auto copy = eq->effectCopyForDrop();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->uid(), eq->uid());
    // The graph node's uid must follow the copy, or two nodes would share one identity once both
    // effects are in use.
    EXPECT_EQ(copy->node()->graphNode()->uid(), "WLNode:" + copy->uid());
    EXPECT_EQ(copy->node()->valueAtKeyPath("band0Gain"), Value(7.0));
    EXPECT_FALSE(copy->rowFace().popoverPinned());
}

// Checks the rewriting of plain dictionaries first, then the same identity on a live node.
TEST_F(EffectRecord, TheGraphNodeTakesTheEffectsIdentity)
{
    // Holds one entry of each sort: two identities to replace, a flag to drop and an ordinary
    // setting to keep.
    Dictionary config{{"uid", Value("old")}, {WLNodeWantsToProcessSilenceKey, Value(true)}, {"audioUnitUUID", Value("unit")},
        {"gain", Value(0.5)}};
    // With the effect uid E, uid old becomes WLNode:E and audioUnitUUID unit becomes plain E
    // without the prefix. The silence flag is gone and the gain of 0.5 passes through.
    Dictionary adopted = TNEffectModel::graphNodeConfig(config, "E");
    EXPECT_EQ(adopted, (Dictionary{{"uid", Value("WLNode:E")}, {"audioUnitUUID", Value("E")}, {"gain", Value(0.5)}}));
    // The archive form applies the same rewriting to its graphNode entry and leaves its other
    // entries, here x, as they were.
    EXPECT_EQ(TNEffectModel::nodeArchive({{"graphNode", Value(config)}, {"x", Value(1)}}, "E"),
        (Dictionary{{"graphNode", Value(adopted)}, {"x", Value(1)}}));

    auto eq = effect(kEqualizer10NodeUID);
    eq->adoptNodeIdentity();
    EXPECT_EQ(eq->node()->graphNode()->uid(), "WLNode:" + eq->uid());
}

// Restoring has two phases, so the checks before and after the queue runs must stay on their own
// sides of that call.
TEST_F(EffectRecord, ARestoredEditorIsPinnedAtOnceAndShownOnTheNextTurn)
{
    auto eq = effect(kEqualizer10NodeUID);
    auto host = hostWith({eq});
    Dictionary state{{"isShown", Value(true)}, {"isPinned", Value(true)},
        {"frame", Value(Dictionary{{"X", Value(50.0)}, {"Y", Value(60.0)}, {"Width", Value(0.0)}, {"Height", Value(0.0)}})}};
    eq->applyPopoverState(state);
    EXPECT_TRUE(eq->rowFace().popoverPinned());
    ASSERT_TRUE(eq->loadedPopoverController());
    // The position waits here as text until the editor opens, since there is no shown window to
    // move yet.
    EXPECT_EQ(eq->loadedPopoverController()->pendingBodyPosition(), "{50, 60}");
    EXPECT_FALSE(eq->rowFace().popoverPresented()) << "shown on a later turn of the main queue";
    // Runs the queued work, and only after it may the editor count as presented.
    world.runUntilIdle();
    EXPECT_TRUE(eq->rowFace().popoverPresented());
    EXPECT_TRUE(eq->focusVisible());

    // A kind without an editor closes one instead.
    auto volume = effect(kVolumeNodeUID);
    // The flags are set by hand to give the restore something to clear. The state says shown and
    // pinned, yet both must end up false.
    volume->rowFace().setPopoverPresented(true);
    volume->rowFace().setPopoverPinned(true);
    volume->applyPopoverState(state);
    EXPECT_FALSE(volume->rowFace().popoverPresented());
    EXPECT_FALSE(volume->rowFace().popoverPinned());

    // Outside a source nothing is shown.
    auto loose = effect(kEqualizer10NodeUID);
    loose->applyPopoverState(state);
    // The queue has to run before the check, or a showing that was merely put off would go
    // unnoticed.
    world.runUntilIdle();
    EXPECT_FALSE(loose->rowFace().popoverPresented());
}

TEST_F(EffectRecord, OnlyAnAttachedEditorClosesAsNonPinned)
{
    // Whether each hide of an editor animates, as its window hears it.
    std::vector<bool> hidesAnimated;
    // The notification comes for showing as well as hiding, so the handler keeps only the popovers
    // that are no longer shown. The observer is declared after the vector it writes to and is thus
    // destroyed before it.
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        TNQXMarkupPopoverShownDidChangeNotification, nullptr, nullptr, [&](const platform::observation::Notification& notice) {
            auto* popover = static_cast<TNQXMarkupPopoverWindow*>(notice.object.get());
            if (popover && !popover->isShown())
                hidesAnimated.push_back(popover->animatesHide());
        });
    auto pinned = shownEditor(true);
    pinned->closeNonPinnedPopover(false);
    EXPECT_TRUE(pinned->rowFace().popoverPresented());
    EXPECT_TRUE(pinned->loadedPopoverController()->isShown());

    auto attached = shownEditor(false);
    attached->closeNonPinnedPopover(false);
    EXPECT_FALSE(attached->rowFace().popoverPresented());
    EXPECT_FALSE(attached->loadedPopoverController()->isShown());
    // Exactly one entry: the attached editor's hide. The pinned editor closed nothing and so added
    // none.
    EXPECT_EQ(hidesAnimated, std::vector<bool>{false});
    // Closing without animation holds for that one hide and must not stay set on the controller.
    EXPECT_FALSE(attached->loadedPopoverController()->hidesWithoutAnimation());

    // Emptied so that the next comparison sees the animated hide alone.
    hidesAnimated.clear();
    auto animated = shownEditor(false);
    animated->closeNonPinnedPopover(true);
    EXPECT_FALSE(animated->rowFace().popoverPresented());
    EXPECT_EQ(hidesAnimated, std::vector<bool>{true});
}

TEST_F(EffectRecord, ShowingOpensOneEditorAndLeavingTheChainInvalidatesIt)
{
    auto first = effect(kEqualizer10NodeUID);
    auto second = effect(kEqualizer10NodeUID);
    auto volume = effect(kVolumeNodeUID);
    auto host = hostWith({first, second, volume});
    // Only the kinds that have an editor need an anchor.
    anchorFor(first);
    anchorFor(second);
    // Without a main popover each editor opens by itself; its window counts as shown only in one.
    first->showPopover();
    EXPECT_TRUE(first->rowFace().popoverPresented());
    EXPECT_FALSE(first->popoverWindowIsShown());
    // Closed so that the requests made through the opener start with no editor open.
    first->closeEditor();
    // The main popover's opener (which keeps one unpinned editor open) takes every request for a kind with an editor.
    std::vector<std::shared_ptr<TNEffectModel>> asked;
    // Records each request before opening and hands back the result of openEditor, so the test
    // sees both who asked and what was opened.
    TNEffectEditorHost::install([&asked](const std::shared_ptr<TNEffectModel>& effect) {
        asked.push_back(effect);
        return effect->openEditor();
    });
    first->showPopover();
    second->showPopover();
    EXPECT_TRUE(second->rowFace().popoverPresented());
    // Unlike the first editor above, this one was opened with an opener installed, and its window
    // therefore counts as shown.
    EXPECT_TRUE(second->popoverWindowIsShown());
    volume->showPopover();
    EXPECT_FALSE(volume->rowFace().popoverPresented()) << "no editor for the kind";
    EXPECT_EQ(asked, (std::vector<std::shared_ptr<TNEffectModel>>{first, second})) << "the kind without one never asks";
    first->closeEditor();

    // This reference is good only while second is in the chain. After the chain changes below, the
    // test goes through loadedPopoverController instead.
    auto& controller = second->popoverController();
    EXPECT_EQ(controller.presentedKey(), "rowFace.popoverPresented");
    EXPECT_EQ(controller.pinnedKey(), std::optional<std::string>("rowFace.popoverPinned"));
    EXPECT_EQ(controller.preferredOrientation(), 4);
    EXPECT_EQ(controller.style(), QXPopoverStyle::solidWindow());
    EXPECT_TRUE(controller.contentResizes());
    EXPECT_TRUE(controller.usesAppKitTabOrder());
    // The title is a callable and is evaluated here, at the time of asking.
    EXPECT_EQ(controller.accessibilityTitle()(), second->name());
    ASSERT_TRUE(controller.popover());
    EXPECT_EQ(controller.popover()->accessibilityTitle(), second->name()) << "the window's title is the effect's name";
    EXPECT_TRUE(controller.popover()->usesAppKitTabOrder());
    // The genie target is the application controller's for the effect's source, asked afresh each time.
    const auto sourceRow = platform::appkit::View::create(CGRectMake(0, 0, 30, 40));
    const auto statusButton = platform::appkit::View::create(CGRectMake(0, 0, 22, 22));
    const TNGenieTarget sourceTarget{CGRectMake(10, 20, 30, 40), sourceRow};
    const TNGenieTarget statusItem{CGRectMake(0, 0, 22, 22), statusButton};
    // Gives different answers with and without a source, so the returned target itself tells which
    // was passed.
    TNGenieTargets::setGenieTargets([&](const QXModelBase* source) { return source ? sourceTarget : statusItem; });
    EXPECT_EQ(controller.genieFallbackTarget()(), sourceTarget);
    // One request with the host's uid: the source is passed along, and the call above asked just
    // once.
    EXPECT_EQ(TNGenieTargets::genieRequests(), std::vector<std::optional<std::string>>{host->uid()});
    // Leaves second out of the new list, which is how it is removed from the chain.
    host->setEffects({first, volume});
    EXPECT_EQ(second->loadedPopoverController(), nullptr) << "invalidated and dropped";
    EXPECT_FALSE(second->rowFace().popoverPresented());
}

TEST_F(EffectRecord, RemovalSelectsTheNeighbourNamesTheEffectsAndAnnouncesLater)
{
    // The removal has to happen inside the handling of a mouse event, so a real window receives
    // the click and runs the work.
    auto clicks = platform::appkit::Window::create<ClickRunner>(CGRectMake(0, 0, 50, 50), platform::appkit::kWindowStyleMaskBorderless);
    clicks->makeKeyAndOrderFront();
    // Goes up with every click, so no two events of the loop are given the same number.
    int clickCount = 1;
    struct Row {
        const char* label;
        std::vector<size_t> removed;
        std::optional<size_t> selected;  // Of the chain of four; none: the source.
        const char* subject;
    };
    // The effect after the removed ones is selected, or the one before if none follows: removing 0
    // selects 1, removing 3 selects 2, and removing 1 and 2 selects 3. With nothing left the
    // source is selected. One effect is named, several are counted, and index 1 listed twice is
    // still the single effect B.
    const Row rows[] = {
        {"the first", {0}, 1, "A"},
        {"the last", {3}, 2, "D"},
        {"two inside", {1, 2}, 3, "2 effects"},
        {"listed twice", {1, 1}, 2, "B"},
        {"every one", {0, 1, 2, 3}, std::nullopt, "4 effects"},
    };
    // Spoken only while VoiceOver runs.
    MWSetVoiceOverActive(true);
    // Keeps the announcement requests among the posted notifications, as pairs of text and
    // priority.
    auto announcements = [] {
        std::vector<std::pair<std::string, int64_t>> spoken;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            if (posted.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                continue;
            spoken.emplace_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)),
                std::get<int64_t>(posted.userInfo.at(platform::appkit::kAccessibilityPriorityKey)));
        }
        return spoken;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Both recorders are shared between rows, so they are emptied before the counts of this
        // row are taken.
        platform::appkit::AccessibilityNotifications::reset();
        QXKeyViewLoops::reset();
        TNEffectList chain;
        for (const char* name : {"A", "B", "C", "D"}) {
            chain.push_back(effect(kEqualizer10NodeUID));
            chain.back()->setName(name);
        }
        auto host = hostWith(chain);
        TNEffectList batch;
        for (size_t index : row.removed)
            batch.push_back(chain[index]);
        // Removed by a click, after which the selection the removal made is told from one the click made.
        std::optional<bool> selectionLooks;
        clicks->work = [&] {
            // The question about the selection is put straight after the removal, while the click
            // is still the current event.
            batch.front()->removeFromParentWithBatch(batch, true);
            selectionLooks = QXMarkupPopoverController::selectionLooksAtPinnedPopover();
        };
        Application::shared().sendEvent(Event::mouseEvent(
            EventType::LeftMouseDown, CGPointMake(5, 5), 0, double(clickCount++), clicks->windowNumber(), 1, 1));
        // Empty if the click never reached the window, in which case the checks below would mean
        // nothing.
        ASSERT_TRUE(selectionLooks);

        for (size_t index : row.removed)
            EXPECT_EQ(chain[index]->superModel(), nullptr);
        // The set counts a repeated index once: for 1 and 1 it has one member, so 4 - 1 = 3
        // effects remain.
        EXPECT_EQ(host->currentEffects().size(), 4 - std::set<size_t>(row.removed.begin(), row.removed.end()).size());
        // One load for the whole batch, however many effects it holds.
        EXPECT_EQ(host->deferredLoads, 1);
        auto tree = host->selection();
        ASSERT_TRUE(tree);
        const std::string expected = row.selected ? chain[*row.selected]->uid() : host->uid();
        EXPECT_EQ(tree->selectedUIDs(), std::vector<std::string>{expected});
        EXPECT_EQ(tree->anchorUID(), expected);
        EXPECT_FALSE(*selectionLooks) << "a quiet selection: no pinned editor comes forward";
        EXPECT_EQ(sharedModelUndoManager().undoActionName(), std::string("Remove ") + row.subject);

        EXPECT_EQ(QXKeyViewLoops::recalculations(), 0);
        // The two delays are told apart here: the key loop is recalculated within the first 99 ms,
        // while the announcement must wait for the full 100 ms, reached by the 1 ms step below.
        world.advance(99ms);
        EXPECT_EQ(QXKeyViewLoops::recalculations(), 1) << "on the next turn";
        EXPECT_TRUE(announcements().empty());
        world.advance(1ms);
        EXPECT_EQ(announcements(), (std::vector<std::pair<std::string, int64_t>>{{std::string("Removed ") + row.subject, 50}}));
    }
    // The setting outlives this test, so it is switched back for the ones that follow.
    MWSetVoiceOverActive(false);
}

TEST_F(EffectRecord, RemovalNamesOnlyTheStepItOpens)
{
    // steps is how many undos are possible after the removal, the earlier step included.
    struct Row {
        const char* label;
        bool sourceCapturesUndo;
        const char* lastStep;  // The name of the step an undo would take after the removal.
        size_t steps;
    };
    // With a capture the stack holds the earlier step and the removal, so two undos. Without one
    // only the earlier step is there, and naming the removal would wrongly rename it.
    const Row rows[] = {
        {"the source's capture is the removal's step", true, "Remove 2 effects", 2},
        {"no capture: an earlier step keeps its name", false, "Earlier step", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto& undo = sharedModelUndoManager();
        undo.removeAllActions();
        TNEffectList chain{effect(kEqualizer10NodeUID), effect(kEqualizer10NodeUID), effect(kEqualizer10NodeUID)};
        auto host = hostWith(chain);
        host->capturesUndo = row.sourceCapturesUndo;
        // Cleared again because building the chain and its host may have registered steps, which
        // would upset the count.
        undo.removeAllActions();
        int earlierUndone = 0;
        // An explicit group makes the earlier step complete and named before the removal begins.
        undo.beginUndoGrouping();
        undo.registerUndo(&earlierUndone, [&] { ++earlierUndone; });
        undo.setActionName("Earlier step");
        undo.endUndoGrouping();
        world.runUntilIdle();  // The removal comes in a later pass of the main loop.

        chain[0]->removeFromParentWithBatch({chain[0], chain[1]}, false);
        EXPECT_EQ(host->currentEffects(), TNEffectList{chain[2]});
        EXPECT_EQ(undo.undoActionName(), row.lastStep);
        size_t steps = 0;
        while (undo.canUndo()) {
            // True when only the oldest step is left: at steps 1 of two, or at steps 0 of one.
            if (steps == row.steps - 1) {
                EXPECT_EQ(undo.undoActionName(), "Earlier step") << "the oldest step keeps its own name";
            }
            undo.undo();
            ++steps;
        }
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(earlierUndone, 1);
        // The registered closure refers to a local of this pass, so nothing of it may stay in the
        // shared manager.
        undo.removeAllActions();
    }
}

TEST_F(EffectRecord, RemovingEffectsOutsideAnySourceDoesNothing)
{
    auto loose = effect(kEqualizer10NodeUID);
    const std::string before = sharedModelUndoManager().undoActionName();
    // A repeated entry and, next, an empty batch must both pass without effect, even with
    // announcing asked for.
    loose->removeFromParentWithBatch({loose, loose}, true);
    loose->removeFromParentWithBatch({}, true);
    world.runUntilIdle();
    EXPECT_TRUE(AXAnnouncementRecorder::announcements().empty());
    EXPECT_EQ(QXKeyViewLoops::recalculations(), 0);
    EXPECT_EQ(sharedModelUndoManager().undoActionName(), before);

    // A receiver outside a source removes the listed ones that are in one.
    auto kept = effect(kEqualizer10NodeUID);
    auto inside = effect(kEqualizer10NodeUID);
    auto host = hostWith({kept, inside});
    // The receiver is neither in the batch nor in a source, so the source must be found from the
    // listed effects.
    loose->removeFromParentWithBatch({inside}, false);
    EXPECT_EQ(host->currentEffects(), TNEffectList{kept});
    // Announcements come late, so the queue is run out before their absence is checked.
    world.runUntilIdle();
    EXPECT_TRUE(AXAnnouncementRecorder::announcements().empty()) << "not announced when asked not to";
}

} // namespace

TEST_F(EffectRecord, AnEditorOutsideASourceOrOfAnEffectGoneAsksForTheTargetWithoutASource)
{
    const auto statusButton = platform::appkit::View::create(CGRectMake(0, 0, 22, 22));
    const TNGenieTarget statusItem{CGRectMake(0, 0, 22, 22), statusButton};
    // A request that wrongly passed a source would get no target at all and fail the comparisons
    // below.
    TNGenieTargets::setGenieTargets([&](const QXModelBase* source) -> std::optional<TNGenieTarget> {
        if (source)
            return std::nullopt;
        return statusItem;
    });
    auto loose = effect(kEqualizer10NodeUID);
    // Kept as a copy, so it can still be called after the effect and its controller are gone.
    std::function<std::optional<TNGenieTarget>()> target = loose->popoverController().genieFallbackTarget();
    EXPECT_EQ(target(), statusItem) << "outside a source";
    // Gives up the test's own reference, after which the callable must cope without the effect.
    loose.reset();
    EXPECT_EQ(target(), statusItem) << "the effect is gone";
    // Both calls reached the provider and neither named a source; the second was not answered from
    // a remembered target.
    EXPECT_EQ(TNGenieTargets::genieRequests(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}
