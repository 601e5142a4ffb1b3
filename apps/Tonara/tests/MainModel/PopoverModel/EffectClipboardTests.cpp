// The popover's clipboard of effects: what copy writes, what cut removes and how its undo step is named, where
// paste puts effects and which kinds stay single, and that a pasteboard any program can write pastes only effects.
#include "MainPopoverModelTesting.h"

#include "ModelUndoBridge.h"
#include "QXSelection.h"
#include "TNDropPayloads.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Foundation/KeyedArchiver.h"

using namespace mainmodeltesting;
using namespace std::chrono_literals;
using platform::appkit::Pasteboard;
using platform::appkit::PasteboardItem;
using platform::foundation::Data;
using platform::foundation::Value;

namespace {

// Favourites A (equalizer, balance; expanded), B (no effects) and C (dehum, declick).
class EffectClipboard : public MainPopoverModelTest {
protected:
    // The order of the set-up matters: the model exists before the rows, the rows are expanded so
    // that their effects show, and queued work runs before the pasteboard and the undo stack are
    // emptied. A test that checks undo names still flushes the undo bridge itself.
    EffectClipboard()
    {
        // start() builds the models list over the fixture's source list, and favourite() then adds
        // the three rows to that same list.
        start();
        for (const char* name : {"A", "B", "C"})
            rows.push_back(favourite(name));
        equalizer = effect(kEqualizer10NodeUID);
        balance = effect(kBalanceNodeUID);
        dehum = effect(kDehumNodeUID);
        declick = effect(kDeclickNodeUID);
        // The order inside A is part of the set-up: pasting after the equalizer must land in front
        // of the balance, which tells "after the selected effect" from "at the end".
        rows[0]->setEffects({equalizer, balance});
        rows[2]->setEffects({dehum, declick});
        // An effect in a collapsed row does not count as showing, and copy and cut then refuse it,
        // so the rows have to be open.
        for (const auto& row : rows)
            row->setIsExpanded(true);
        system.world.runUntilIdle();
        Pasteboard::general()->clearContents();
        sharedModelUndoManager().removeAllActions();
    }
    // The general pasteboard is shared by the whole process, so what a test wrote is taken off
    // before the next one runs.
    ~EffectClipboard() override { Pasteboard::general()->clearContents(); }

public:  // The cases choose among the rows and effects.

    // A call makes a new instance, so two calls with one kind give two distinct effects of that
    // kind.
    static std::shared_ptr<TNEffectModel> effect(const char* kind)
    {
        return TNEffectModel::makeEffect(TNEffectDescriptor(kind));
    }
    // Replaces the selection rather than adding to it. Rows and effects go in alike, because the
    // selection holds plain uids.
    void select(const std::vector<std::shared_ptr<QXModelBase>>& models)
    {
        auto selection = model->selection();
        selection->clear();
        for (const auto& chosen : models)
            selection->addUID(chosen->uid());
    }
    // The kinds of a chain, by descriptor.
    static std::vector<std::string> kinds(const TNEffectList& chain)
    {
        // Names are compared instead of instances, because a pasted effect is a new object of the
        // same kind and would not equal the one it was copied from.
        std::vector<std::string> names;
        for (const auto& each : chain)
            names.push_back(each->name());
        return names;
    }
    // Copies of the effects onto the general pasteboard, as another copy would leave them.
    void putOnPasteboard(const TNEffectList& effects)
    {
        std::vector<PasteboardItem> items;
        for (const auto& each : effects)
            items.push_back(*TNPasteboardItemForEffect(*each));
        // Clearing first leaves just these items on the pasteboard; the change count moves here,
        // so a test that watches it takes its value afterwards.
        Pasteboard::general()->clearContents();
        Pasteboard::general()->writeItems(std::move(items));
    }

    std::vector<std::shared_ptr<TNAppModelSource>> rows;
    // The set-up's instances are kept to select by uid and to tell an original from its pasted
    // copy. After a paste that replaces them they are no longer in the chain.
    std::shared_ptr<TNEffectModel> equalizer, balance, dehum, declick;
};

} // namespace

// Runs the whole key path, from a Command-C event through handleKeyDown to the items on the
// pasteboard, and decodes those items with the decoder that drops use.
TEST_F(EffectClipboard, CopyWritesOneItemPerSelectedEffectEachWithAFreshUuidAndCommandCSaysSo)
{
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    const auto commandC = platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero,
        platform::appkit::kEventModifierFlagCommand, 0, window->windowNumber(), "c", "c", false, 8);

    MWSetVoiceOverActive(true);
    select({equalizer, balance});
    EXPECT_TRUE(model->handleKeyDown(commandC, *window));
    const std::vector<PasteboardItem> items = Pasteboard::general()->items();
    ASSERT_EQ(items.size(), 2u);
    // A set, since the check is that both kinds arrived and not in which order.
    std::set<std::string> copiedNames;
    for (const PasteboardItem& item : items) {
        std::optional<Data> data = item.dataForType(kEffectContentType);
        ASSERT_TRUE(data);
        auto copy = TNDecodeForDrop<TNEffectModel>(*data);
        ASSERT_TRUE(copy && *copy);
        // The copy's uid must differ from both originals; otherwise a paste could put two models
        // with one uid into the lists.
        EXPECT_NE((*copy)->uid(), equalizer->uid());
        EXPECT_NE((*copy)->uid(), balance->uid());
        copiedNames.insert((*copy)->name());
    }
    EXPECT_EQ(copiedNames, (std::set<std::string>{equalizer->name(), balance->name()}));

    // One effect after two: a count of 1 shows that the second copy replaced the first, where
    // appending would give 3.
    select({dehum});
    EXPECT_TRUE(model->handleKeyDown(commandC, *window));
    EXPECT_EQ(Pasteboard::general()->items().size(), 1u) << "cleared before it is written";
    // The announcements are read once the clock has moved. Two effects are spoken as a count, a
    // single one by its name.
    system.world.advance(100ms);
    EXPECT_EQ(spoken(), (std::vector<std::pair<std::string, int64_t>>{{"Copied 2 effects", 90}, {"Copied " + dehum->name(), 90}}));
    window->close();
}

// Refusing means more than returning false: clearing the pasteboard without writing would already
// lose the user's text, and the change count would show it.
TEST_F(EffectClipboard, CopyAndCutWithNoEffectShowingSelectedLeaveThePasteboardAlone)
{
    Pasteboard::general()->setData("public.utf8-plain-text", Data::fromString("kept"));
    const int64_t before = Pasteboard::general()->changeCount();
    // The cases run in order on the same rows. Collapsing A is not taken back, so that case stands
    // last.
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"nothing selected", [&] { model->selection()->clear(); }},
        {"only a source selected", [&] { select({rows[1]}); }},
        {"an effect of a collapsed row", [&] {
             rows[0]->setIsExpanded(false);
             select({equalizer});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(model->copySelectedEffects());
        EXPECT_FALSE(model->cutSelectedEffects());
        EXPECT_EQ(Pasteboard::general()->changeCount(), before);
        // Instances are compared here, so removing an effect and putting an equal one back would
        // fail too.
        EXPECT_EQ(rows[0]->effects(), (TNEffectList{equalizer, balance}));
    }
}

TEST_F(EffectClipboard, CutRemovesTheEffectsAndItsUndoStepCarriesTheCutsName)
{
    MWSetVoiceOverActive(true);
    // Captures still pending from the set-up become undo steps here, and the next line drops them.
    // In the other order they could land on the stack after it was emptied.
    ModelUndoBridge::flushPendingCapturesFor(sharedModelUndoManager());
    sharedModelUndoManager().removeAllActions();
    select({equalizer});
    EXPECT_TRUE(model->cutSelectedEffects());
    EXPECT_EQ(rows[0]->effects(), TNEffectList{balance});
    EXPECT_EQ(Pasteboard::general()->items().size(), 1u);
    // The cut's change reaches the undo manager through the bridge's captures, so time passes
    // before the step's name is read.
    system.world.advance(300ms);
    EXPECT_EQ(sharedModelUndoManager().undoActionName(), "Cut " + equalizer->name());
    // Just the first announcement is compared; it carries priority 50, where copying speaks with
    // 90.
    const auto said = spoken();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), (std::pair<std::string, int64_t>{"Cut " + equalizer->name(), 50}));
    sharedModelUndoManager().undo();
    system.world.runUntilIdle();
    EXPECT_EQ(kinds(rows[0]->effects()), (std::vector<std::string>{equalizer->name(), balance->name()})) << "undo puts it back";

    // Effects of two sources leave both chains.
    select({balance, declick});
    // balance is selected through the set-up's pointer, so this step also relies on its uid still
    // being the one in A's chain after the undo.
    EXPECT_TRUE(model->cutSelectedEffects());
    EXPECT_EQ(kinds(rows[0]->effects()), std::vector<std::string>{equalizer->name()});
    EXPECT_EQ(kinds(rows[2]->effects()), std::vector<std::string>{dehum->name()});
}

TEST_F(EffectClipboard, PasteGoesAfterTheFirstSelectedEffectOrToTheEndOfEachSelectedSource)
{
    struct Case {
        const char* what;
        // The function takes the fixture as an argument because the table's lambdas capture
        // nothing; that is why the helpers and the rows are public.
        std::function<void(EffectClipboard&)> arrange;
        std::vector<std::vector<std::string>> chains;  // A, B, C after the paste.
    };
    // Names of the kinds.
    const std::string eq = equalizer->name(), bal = balance->name(), hum = dehum->name(), click = declick->name();
    // The pasteboard holds dehum and declick in the cases below. With the equalizer selected, A
    // goes from equalizer, balance to equalizer, dehum, declick, balance. With C selected the
    // chain keeps its two names, since both kinds may be held once and the pasted ones take the
    // places of the old.
    const Case cases[] = {
        {"after A's selected first effect", [](EffectClipboard& t) { t.select({t.equalizer}); }, {{eq, hum, click, bal}, {}, {hum, click}}},
        {"at the end of a source without a selected effect", [](EffectClipboard& t) { t.select({t.rows[1]}); }, {{eq, bal}, {hum, click}, {hum, click}}},
        {"into each of two sources", [](EffectClipboard& t) { t.select({t.rows[0], t.rows[1]}); }, {{eq, bal, hum, click}, {hum, click}, {hum, click}}},
        {"a kind held once: the pasted one, where the first was", [](EffectClipboard& t) { t.select({t.rows[2]}); }, {{eq, bal}, {}, {hum, click}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A paste changes the chains, so they are laid out afresh for the next case, with C
        // holding the original instances again.
        rows[0]->setEffects({equalizer, balance});
        rows[1]->setEffects({});
        rows[2]->setEffects({dehum, declick});
        putOnPasteboard({dehum, declick});
        const int64_t before = Pasteboard::general()->changeCount();
        c.arrange(*this);
        EXPECT_TRUE(model->pasteEffects());
        EXPECT_EQ(kinds(rows[0]->effects()), c.chains[0]);
        EXPECT_EQ(kinds(rows[1]->effects()), c.chains[1]);
        EXPECT_EQ(kinds(rows[2]->effects()), c.chains[2]);
        EXPECT_EQ(Pasteboard::general()->changeCount(), before) << "paste never writes";
    }
    // The source that held them got new instances: the pasted ones replace its own.
    for (const auto& each : rows[2]->effects()) {
        // The last case pasted into C and its result is still there. The names alone could not
        // show the replacement, so the instances are compared.
        EXPECT_NE(each, dehum);
        EXPECT_NE(each, declick);
    }
    // The first pasted effect is the anchor.
    EXPECT_EQ(model->selection()->anchorUID(), rows[2]->effects().front()->uid());

    // Two of one kind held once: only the first stays.
    auto second = effect(kDehumNodeUID);
    putOnPasteboard({dehum, second});
    select({rows[1]});
    rows[1]->setEffects({});
    EXPECT_TRUE(model->pasteEffects());
    EXPECT_EQ(kinds(rows[1]->effects()), std::vector<std::string>{hum});
    // The step's name counts the two effects read from the pasteboard, although one is left in the
    // chain.
    EXPECT_EQ(ModelUndoBridge::nextActionName(), std::optional<std::string>("Paste 2 effects"));
}

TEST_F(EffectClipboard, APasteboardAnyProgramWroteGivesOnlyTheEffectsTheReaderAdmits)
{
    const auto archived = [](Value record) { return *platform::foundation::KeyedArchiver::archivedData(record); };
    // A well-formed archive whose type names no effect. It is stored under the effect content
    // type, so refusing it falls to the decoder and not to a look at the item's type.
    platform::foundation::Dictionary unknown;
    unknown.set(Value("type"), Value("NSAppleScript"));
    unknown.set(Value("uuid"), Value("2C5E7E2B-2A66-4C7B-9C1D-1F6F3A9C0B11"));
    unknown.set(Value("version"), Value(int64_t(1)));
    // One byte above the limit, the smallest size that is too large.
    const Data oversized = Data::fromString(std::string(kMaxDropPayloadSize + 1, 'x'));

    std::vector<PasteboardItem> items;
    items.push_back(*TNPasteboardItemForEffect(*dehum));
    PasteboardItem stranger, source, huge, text;
    stranger.setData(kEffectContentType, archived(Value(unknown)));
    // A real model archive, but of a source, under the type meant for effects.
    source.setData(kEffectContentType, *TNEncodeModelForDrop(*rows[1]));
    huge.setData(kEffectContentType, oversized);
    text.setString("public.utf8-plain-text", "an effect");
    // The items are copied into the vector, so the four refused ones can be written again below
    // without the good one.
    for (auto* item : {&stranger, &source, &huge, &text})
        items.push_back(*item);
    Pasteboard::general()->clearContents();
    Pasteboard::general()->writeItems(items);

    rows[1]->setEffects({});
    select({rows[1]});
    EXPECT_TRUE(model->pasteEffects());
    EXPECT_EQ(kinds(rows[1]->effects()), std::vector<std::string>{dehum->name()}) << "the one effect, nothing of the rest";
    // Five items were on the pasteboard and one was admitted, so the name is that of a single
    // effect and not a count.
    EXPECT_EQ(ModelUndoBridge::nextActionName(), std::optional<std::string>("Paste " + dehum->name()));

    // Nothing readable: not pasted, and the key goes on.
    Pasteboard::general()->clearContents();
    Pasteboard::general()->writeItems({stranger, source, huge, text});
    EXPECT_FALSE(model->pasteEffects());
    EXPECT_EQ(kinds(rows[1]->effects()), std::vector<std::string>{dehum->name()});
}

TEST_F(EffectClipboard, PasteWithoutASelectedSourceNamesNoUndoStep)
{
    system.world.advance(2s);  // Any name an earlier step left is gone.
    // Without this precondition a name left from before could not be told from one that the paste
    // set.
    ASSERT_FALSE(ModelUndoBridge::nextActionName());
    putOnPasteboard({dehum});
    model->selection()->clear();
    // The result tells whether the pasteboard held an effect, not whether a source took it; with
    // nothing readable the test above gets false.
    EXPECT_TRUE(model->pasteEffects()) << "the pasteboard held an effect";
    EXPECT_FALSE(ModelUndoBridge::nextActionName()) << "the next unrelated step keeps its own name";
}
