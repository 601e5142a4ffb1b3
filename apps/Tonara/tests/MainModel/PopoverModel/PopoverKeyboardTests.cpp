// The main popover's keyboard: which key does what over which selection and whether the model takes it, the
// walk of the arrows across sections and effects, extending, moving, the volume and mute keys, the gate before
// any of it, and the Command-digit rows from the application's other windows.
#include "MainPopoverModelTesting.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXListReorderDragger.h"
#include "QXPopover.h"
#include "QXSelection.h"
#include "QXSliderView.h"
#include "TNDropPayloads.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNHotkey.h"
#include "TNQXListServices.h"
#include "TNQXListTypeSelect.h"
#include "TNQXListView.h"
#include "TNQXMainPopoverWindow.h"
#include "VolumeController.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/TextView.h"

using namespace mainmodeltesting;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;

namespace {

constexpr auto kCommand = platform::appkit::kEventModifierFlagCommand;
constexpr auto kShift = platform::appkit::kEventModifierFlagShift;
constexpr auto kOption = platform::appkit::kEventModifierFlagOption;
constexpr auto kControl = platform::appkit::kEventModifierFlagControl;
constexpr auto kCapsLock = platform::appkit::kEventModifierFlagCapsLock;

// Key codes as macOS numbers them. kLetter is sent for letters and digits alike, so those keys can
// be told apart by their characters alone, while the arrows, Delete and Tab go by code.
constexpr uint16_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kSpace = 49, kDelete = 51, kForwardDelete = 117,
                   kTab = 48, kLetter = 0;

// One key press as the cases describe it. With the defaults it has no modifiers and is a fresh
// press.
struct Key {
    uint16_t code = kLetter;
    std::string characters;
    platform::appkit::EventModifierFlags flags = 0;
    // True for the repeats that the system sends while a key is held down.
    bool repeat = false;
};

// For keys known by their code; Delete and Forward Delete are made with it too. The characters
// stay empty, so nothing can be matched by text.
Key arrow(uint16_t code, platform::appkit::EventModifierFlags flags = 0)
{
    return {code, "", flags};
}

// Serves for digits as well: letter("1", kCommand) is Command-1.
Key letter(const std::string& characters, platform::appkit::EventModifierFlags flags = 0)
{
    return {kLetter, characters, flags};
}

// A text view the user types in.
class TypingView : public platform::appkit::TextView {
public:
    using TextView::TextView;
    // Makes sure that the view can take the focus, which the test of typing in another window
    // depends on.
    bool acceptsFirstResponder() const override { return true; }
};

// Three favourite applications A, B and C; A holds an equalizer and a balance effect ("A.eq", "A.bal").
class PopoverKeyboard : public MainPopoverModelTest {
protected:
    // The window has to exist before reset(), which clears its first responder, and the rows
    // before it too, since it gives A its effects.
    PopoverKeyboard()
    {
        start();
        for (const char* name : {"A", "B", "C"})
            rows.push_back(favourite(name));
        window = Window::create(CGRectMake(0, 0, 300, 200));
        reset();
    }
    ~PopoverKeyboard() override { window->close(); }

public:  // The cases' checks read the rows.
    // The cases' lambdas live in a class derived from this one, and C++ does not let such a class
    // use protected members through a PopoverKeyboard reference. This gives them the model.
    TNQXMainModel& mainModel() const { return *model; }

    // Puts back what a case may have changed: favourites, expansion, effects, order, selection,
    // pasteboard, sections and focus. The table test calls it before each case, so the cases do
    // not depend on their order.
    void reset()
    {
        for (const auto& row : rows) {
            row->setFaved(true);
            row->setIsExpanded(false);
            row->setDisableEffects(false);
            row->setEffects({});
        }
        // Undoes the moves made by the Option-arrow cases, so the order is A, B, C again.
        sources->renumberPositions(rows);
        // New effects each time, so one that a case switched off, cut or moved does not come back
        // in the next.
        equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
        balance = TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID));
        rows[0]->setEffects({equalizer, balance});
        model->selection()->clear();
        model->setDeleteSelectedSource(false);
        // Text gives Command-V something on the pasteboard that is not an effect, so the refusal
        // is tested on a full pasteboard.
        platform::appkit::Pasteboard::general()->setData("public.utf8-plain-text", platform::foundation::Data::fromString("text"));
        // The system rows come with the models list; the cases walk the applications.
        model->setSystemExpanded(false);
        model->setApplicationsExpanded(true);
        // Takes the keyboard from any view left focused, since a focused text field or slider
        // would hold keys back.
        ASSERT_TRUE(window->makeFirstResponder(nullptr));
        // Delivers pending changes now, so that they do not land in the middle of the next case.
        system.world.runUntilIdle();
    }

    // Turns a case's name into its row or effect. A source is found by its letter, "C" being 'C' -
    // 'A' = 2, so the callers may pass A, B, C and the two effect names and nothing else.
    std::shared_ptr<QXModelBase> named(const std::string& name) const
    {
        if (name == "A.eq")
            return equalizer;
        if (name == "A.bal")
            return balance;
        return rows[size_t(name[0] - 'A')];
    }
    // The reverse of named(). Only the first device is called "system"; a UID that fits nothing
    // known, such as that of a freshly pasted effect, becomes "other".
    std::string nameOf(const std::string& uid) const
    {
        for (const char* name : {"A", "B", "C", "A.eq", "A.bal"}) {
            if (named(name)->uid() == uid)
                return name;
        }
        const auto devices = sources->deviceSources();
        return !devices.empty() && devices.front()->uid() == uid ? "system" : "other";
    }
    // The selection, the anchor first (it is selected first).
    void select(const std::vector<std::string>& names)
    {
        auto selection = model->selection();
        selection->clear();
        for (size_t i = 0; i < names.size(); ++i) {
            // The order of the names matters here: the first becomes the anchor and the rest are
            // added as extensions of it.
            if (i == 0)
                selection->selectAsAnchor(named(names[i])->uid());
            else
                selection->addExtensionUID(named(names[i])->uid());
        }
    }
    // Sorted, so the expected lists need not follow the order of selecting. An effect sorts after
    // its source: "A", "A.bal", "A.eq", "B".
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> names;
        for (const auto& uid : model->selection()->selectedUIDs())
            names.push_back(nameOf(uid));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Read from the shown applications and not from rows, whose order stays the same when a source
    // moves.
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (const auto& source : sources->shownAppSources())
            names.push_back(source->name());
        return names;
    }
    // Hands the key straight to the model with the window's own number, so it passes the check for
    // another window. The result is the model's answer: true when it took the key.
    bool press(const Key& pressed)
    {
        const Event event = Event::keyEvent(EventType::KeyDown, CGPointZero, pressed.flags, 0, window->windowNumber(),
            pressed.characters, pressed.characters, pressed.repeat, pressed.code);
        return model->handleKeyDown(event, *window);
    }

    std::vector<std::shared_ptr<TNAppModelSource>> rows;
    std::shared_ptr<TNEffectModel> equalizer;
    std::shared_ptr<TNEffectModel> balance;
    std::shared_ptr<Window> window;
    // The activate flags recorded by the Command-digit test's hook, one for each time the popover
    // was asked to show.
    std::vector<bool> shown;
};

} // namespace

// For each case: reset, expand, select, arrange, press, then compare the answer, the selection and
// whatever the case checks itself. The answer is tested apart from the effect, as a key may be
// taken and change nothing, like Left on a collapsed row.
TEST_F(PopoverKeyboard, EachKeyOverEachSelectionRunsItsCommandAndSaysWhetherItTookTheKey)
{
    struct Case {
        const char* what;
        // Sources only, by letter: the loop casts each of these to a source without a check, so an
        // effect name does not belong here.
        std::vector<std::string> expanded;
        std::vector<std::string> selected;
        Key key;
        bool consumed;
        std::vector<std::string> selectedAfter;  // Sorted.
        // Runs last, for results that the selection does not show, such as the order of the rows.
        std::function<void(PopoverKeyboard&)> check = {};
        // Runs after the selection is made and before the key, for set-up that reset() would
        // otherwise undo.
        std::function<void(PopoverKeyboard&)> arrange = {};
    };
    // With A and B selected, Down goes to C: a plain arrow steps from the end of the run, not from
    // the anchor A, which would give B. Extending differs from stepping at the ends, since
    // Shift-Down on C stays there while Down wraps to A.
    const Case cases[] = {
        // Nothing selected: the arrows start at an end, nothing else is taken.
        {"Down starts at the top", {}, {}, arrow(kDown), true, {"A"}},
        {"Up starts at the bottom", {}, {}, arrow(kUp), true, {"C"}},
        {"Right starts at the top", {}, {}, arrow(kRight), true, {"A"}},
        {"Left starts at the bottom", {}, {}, arrow(kLeft), true, {"C"}},
        {"Shift-Down with nothing selected", {}, {}, arrow(kDown, kShift), false, {}},
        {"Option-Up with nothing selected", {}, {}, arrow(kUp, kOption), false, {}},
        {"Command-B with nothing selected", {}, {}, letter("b", kCommand), false, {}},
        {"Delete with nothing selected", {}, {}, arrow(kDelete), false, {}},
        // Command-digit.
        {"Command-1 selects the first application", {}, {"C"}, letter("1", kCommand), true, {"A"}},
        {"Command-3 the third", {}, {}, letter("3", kCommand), true, {"C"}},
        {"Command-5 past the rows", {}, {"B"}, letter("5", kCommand), false, {"B"}},
        {"Command-0 selects the first system row and opens its section", {}, {"B"}, letter("0", kCommand), true, {"system"},
            [](PopoverKeyboard& t) { EXPECT_TRUE(t.mainModel().systemExpanded()); }},
        // The clipboard keys, with nothing to copy.
        {"Command-C without a selected effect", {}, {"B"}, letter("c", kCommand), false, {"B"}},
        {"Command-X without a selected effect", {}, {"B"}, letter("x", kCommand), false, {"B"}},
        {"Command-C of an effect in a collapsed row", {}, {"A.eq"}, letter("c", kCommand), false, {"A.eq"}},
        {"Command-V with only text on the pasteboard", {}, {"B"}, letter("v", kCommand), false, {"B"}},
        {"Command-C of a shown effect", {"A"}, {"A.eq"}, letter("c", kCommand), true, {"A.eq"},
            [](PopoverKeyboard&) { EXPECT_EQ(platform::appkit::Pasteboard::general()->items().size(), 1u); }},
        {"Command-X of a shown effect", {"A"}, {"A.eq"}, letter("x", kCommand), true, {"A.bal"},
            [](PopoverKeyboard& t) { EXPECT_EQ(t.rows[0]->effects(), TNEffectList{t.balance}); }},
        {"Command-V of a copied effect", {"A"}, {"A.bal"}, letter("v", kCommand), true, {"other"},
            [](PopoverKeyboard& t) {
                // A had an equalizer and a balance. The pasted equalizer takes the place of the
                // old one, so the count stays at 2 and does not become 3.
                ASSERT_EQ(t.rows[0]->effects().size(), 2u) << "the pasted equalizer replaces its own";
                // The first effect is a new object, which is also why the selection after pasting
                // reads "other" and not "A.eq".
                EXPECT_NE(t.rows[0]->effects().front(), t.equalizer);
            },
            [](PopoverKeyboard& t) {
                // The text from reset() is removed first, so the effect is the one thing there to
                // paste.
                platform::appkit::Pasteboard::general()->clearContents();
                platform::appkit::Pasteboard::general()->writeItems({*TNPasteboardItemForEffect(*t.equalizer)});
            }},
        // Type-select.
        {"typing a name selects its row", {}, {"A"}, letter("c"), true, {"C"}},
        {"typing a name of no row", {}, {"A"}, letter("z"), false, {"A"}},
        // The arrows step, wrapping, through the expanded row's effects.
        {"Down", {}, {"A"}, arrow(kDown), true, {"B"}},
        {"Down from the last row wraps", {}, {"C"}, arrow(kDown), true, {"A"}},
        {"Up from the first row wraps", {}, {"A"}, arrow(kUp), true, {"C"}},
        {"Down from an expanded source enters its effects", {"A"}, {"A"}, arrow(kDown), true, {"A.eq"}},
        {"Down from the last effect leaves the source", {"A"}, {"A.bal"}, arrow(kDown), true, {"B"}},
        {"Up into an expanded source's last effect", {"A"}, {"B"}, arrow(kUp), true, {"A.bal"}},
        {"Down from a run goes past its end", {}, {"A", "B"}, arrow(kDown), true, {"C"}},
        {"Caps Lock is no modifier", {}, {"A"}, arrow(kDown, kCapsLock), true, {"B"}},
        // Extending.
        {"Shift-Down extends", {}, {"A"}, arrow(kDown, kShift), true, {"A", "B"}},
        {"Shift-Up extends", {}, {"C"}, arrow(kUp, kShift), true, {"B", "C"}},
        {"Shift-Down at the last row stays", {}, {"C"}, arrow(kDown, kShift), true, {"C"}},
        {"Shift-Up at the first row stays", {}, {"A"}, arrow(kUp, kShift), true, {"A"}},
        {"Shift-Command-Up extends like Shift-Up", {}, {"B"}, arrow(kUp, kShift | kCommand), true, {"A", "B"}},
        {"Shift-Down from an effect stays in its source", {"A"}, {"A.eq"}, arrow(kDown, kShift), true, {"A.bal", "A.eq"}},
        {"Shift-Down from the source's last effect", {"A"}, {"A.bal"}, arrow(kDown, kShift), true, {"A.bal"}},
        // Moving.
        {"Option-Down moves the row", {}, {"A"}, arrow(kDown, kOption), true, {"A"},
            [](PopoverKeyboard& t) { EXPECT_EQ(t.order(), (std::vector<std::string>{"B", "A", "C"})); }},
        {"Option-Up at the top changes nothing", {}, {"A"}, arrow(kUp, kOption), true, {"A"},
            [](PopoverKeyboard& t) { EXPECT_EQ(t.order(), (std::vector<std::string>{"A", "B", "C"})); }},
        {"Option-Down moves the effect, not its source", {"A"}, {"A.eq"}, arrow(kDown, kOption), true, {"A.eq"},
            [](PopoverKeyboard& t) {
                // The equalizer was first and has changed places with the balance, while the
                // sources keep their order.
                EXPECT_EQ(t.rows[0]->effects(), (TNEffectList{t.balance, t.equalizer}));
                EXPECT_EQ(t.order(), (std::vector<std::string>{"A", "B", "C"}));
            }},
        {"Option-Command-Down is no move", {}, {"A"}, arrow(kDown, kOption | kCommand), true, {"A"},
            [](PopoverKeyboard& t) { EXPECT_EQ(t.order(), (std::vector<std::string>{"A", "B", "C"})); }},
        // Disclosure.
        {"Right expands", {}, {"B"}, arrow(kRight), true, {"B"}, [](PopoverKeyboard& t) { EXPECT_TRUE(t.rows[1]->isExpanded()); }},
        {"Right on an expanded row anchors its first effect", {"A"}, {"A"}, arrow(kRight), true, {"A.eq"}},
        {"Right on an expanded row without effects", {"B"}, {"B"}, arrow(kRight), false, {"B"}},
        {"Left on an effect selects its source", {"A"}, {"A.bal"}, arrow(kLeft), true, {"A"},
            [](PopoverKeyboard& t) { EXPECT_TRUE(t.rows[0]->isExpanded()); }},
        {"Left collapses", {"A"}, {"A"}, arrow(kLeft), true, {"A"}, [](PopoverKeyboard& t) { EXPECT_FALSE(t.rows[0]->isExpanded()); }},
        {"Left on a collapsed row", {}, {"B"}, arrow(kLeft), true, {"B"}},
        // Command-E, Command-A, the effect switches.
        {"Command-E expands and anchors the first effect", {}, {"A"}, letter("e", kCommand), true, {"A.eq"},
            [](PopoverKeyboard& t) { EXPECT_TRUE(t.rows[0]->isExpanded()); }},
        {"Command-A selects every effect", {"A"}, {"A"}, letter("a", kCommand), true, {"A", "A.bal", "A.eq"}},
        {"Command-A without effects", {}, {"B"}, letter("a", kCommand), false, {"B"}},
        {"Command-B switches the selected effect", {"A"}, {"A.eq"}, letter("b", kCommand), true, {"A.eq"},
            [](PopoverKeyboard& t) {
                // The switch touches the selected effect alone; its neighbour in the same chain
                // stays on.
                EXPECT_FALSE(t.equalizer->enabled());
                EXPECT_TRUE(t.balance->enabled());
            }},
        {"Command-B without a selected effect", {}, {"A"}, letter("b", kCommand), false, {"A"}},
        {"Option-Command-B turns the source's effects off", {}, {"A"}, letter("b", kCommand | kOption), true, {"A"},
            [](PopoverKeyboard& t) { EXPECT_TRUE(t.rows[0]->disableEffects()); }},
        // Deleting.
        {"Delete removes the selected effect", {"A"}, {"A.eq"}, arrow(kDelete), true, {"A.bal"},
            [](PopoverKeyboard& t) { EXPECT_EQ(t.rows[0]->effects(), TNEffectList{t.balance}); }},
        {"Forward Delete with a source raises the delete trigger", {}, {"B"}, arrow(kForwardDelete), true, {},
            [](PopoverKeyboard& t) { EXPECT_FALSE(t.rows[1]->faved()) << "the favourite ends"; }},
        {"Delete with Command held still deletes", {"A"}, {"A.bal"}, arrow(kDelete, kCommand), true, {"A.eq"},
            [](PopoverKeyboard& t) { EXPECT_EQ(t.rows[0]->effects(), TNEffectList{t.equalizer}); }},
        // Anything else.
        {"Tab", {}, {"A"}, {kTab, "\t", 0}, false, {"A"}},
        {"Control-Down", {}, {"A"}, arrow(kDown, kControl), false, {"A"}},
        {"Control-letter", {}, {"A"}, letter("c", kControl), false, {"A"}},
        {"Space outside a list row", {"A"}, {"A.eq"}, {kSpace, " ", 0}, false, {"A.eq"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        for (const auto& name : c.expanded)
            std::static_pointer_cast<TNModelSource>(named(name))->setIsExpanded(true);
        select(c.selected);
        if (c.arrange)
            c.arrange(*this);
        // Keys a second apart: no type-select run carries over.
        listTypeSelectState() = {};
        // Compared before the selection, so a failure tells a key that was not taken from one that
        // did the wrong thing.
        EXPECT_EQ(press(c.key), c.consumed);
        EXPECT_EQ(selectedNames(), c.selectedAfter);
        if (c.check)
            c.check(*this);
    }
}

// The walk covers the rows of the open sections, in the order they are shown. With all sections
// closed it falls back to the applications, so the arrows still have somewhere to go.
TEST_F(PopoverKeyboard, TheArrowsWalkTheExpandedSectionsAndOnlyTheDisplayedRowsWhenAllAreCollapsed)
{
    // The expected name "system" needs a first device to stand for, so the test stops here if
    // there is none.
    const std::vector<std::shared_ptr<TNModelSource>> devices = sources->deviceSources();
    ASSERT_FALSE(devices.empty());
    model->setSystemExpanded(true);
    // Nothing is selected yet, so Down starts at the top, which is now the first device and no
    // longer A.
    EXPECT_TRUE(press(arrow(kDown)));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"system"}) << "the system section first";
    EXPECT_TRUE(press(arrow(kUp)));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"C"}) << "Up from the first row wraps to the last";

    // All three sections have to be closed for the fallback; with one open, the walk would keep to
    // that one.
    model->setSystemExpanded(false);
    model->setApplicationsExpanded(false);
    model->setExcludedExpanded(false);
    model->selection()->clear();
    EXPECT_TRUE(press(arrow(kDown)));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"A"}) << "collapsed sections: the displayed applications";

    model->setApplicationsExpanded(true);
    model->setSystemExpanded(false);
    // C is the last row. Down wraps to A, since the closed system section offers no row in
    // between.
    select({"C"});
    EXPECT_TRUE(press(arrow(kDown)));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"A"}) << "the collapsed system section is skipped";

    // Extending leaves the system rows out.
    EXPECT_TRUE(press(letter("0", kCommand)));
    // Command-0 has just opened the system section and selected its first row. Shift-Up from there
    // is not taken and the selection stays as it was.
    EXPECT_FALSE(press(arrow(kUp, kShift)));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"system"});
}

// Command with Up or Down steps the volume, Option makes the step finer, and Command-Shift-Down
// toggles mute. The volume keys act on the selected sources, here B and C but not A.
TEST_F(PopoverKeyboard, TheVolumeKeysStepTheTargetsAndTheMuteKeyTogglesOncePerPress)
{
    for (const auto& row : rows)
        row->volumeController()->setVolume(0.5);
    // C's limit lies below its volume of 0.5, so the two ways to choose a starting value give
    // different results.
    rows[2]->volumeController()->setLimit(0.25);
    select({"B", "C"});
    EXPECT_TRUE(press(arrow(kUp, kCommand)));
    // One step is a sixteenth: 0.5 + 0.0625 = 0.5625.
    EXPECT_DOUBLE_EQ(rows[1]->volumeController()->volume(), 0.5625);
    // C starts from its limit: 0.25 + 0.0625 = 0.3125. Starting from its volume would have given
    // 0.5625, as for B.
    EXPECT_DOUBLE_EQ(rows[2]->volumeController()->volume(), 0.3125) << "from the smaller of the limit and the volume";
    EXPECT_DOUBLE_EQ(rows[0]->volumeController()->volume(), 0.5) << "not selected";
    EXPECT_TRUE(press(arrow(kDown, kCommand | kOption)));
    // With Option the step is 0.01: 0.5625 - 0.01 = 0.5525.
    EXPECT_DOUBLE_EQ(rows[1]->volumeController()->volume(), 0.5525);
    // Control is not part of any volume key, so adding it makes the model leave the key alone.
    EXPECT_FALSE(press(arrow(kUp, kCommand | kControl)));

    // An expanded row with a selected effect keeps its volume; with no other target the key goes on.
    rows[0]->setIsExpanded(true);
    // The selected effect does not make its expanded source a target, so no target is left and the
    // key is not taken.
    select({"A.eq"});
    EXPECT_FALSE(press(arrow(kUp, kCommand)));
    EXPECT_DOUBLE_EQ(rows[0]->volumeController()->volume(), 0.5);

    select({"B"});
    EXPECT_TRUE(press(arrow(kDown, kCommand | kShift)));
    EXPECT_TRUE(rows[1]->volumeController()->muted());
    // The same key marked as a repeat. Toggling on repeats would switch the sound on and off for
    // as long as the key is held.
    Key held = arrow(kDown, kCommand | kShift);
    held.repeat = true;
    EXPECT_TRUE(press(held)) << "a held key is still taken";
    EXPECT_TRUE(rows[1]->volumeController()->muted()) << "and does not toggle again";
    // A fresh press toggles again, so the held key blocked nothing for later.
    EXPECT_TRUE(press(arrow(kDown, kCommand | kShift)));
    EXPECT_FALSE(rows[1]->volumeController()->muted());
}

// Space works while a list row has the keyboard; the table above has the opposite case, where the
// same selection without a focused row leaves Space untouched.
TEST_F(PopoverKeyboard, SpaceOnAListRowOpensAndClosesTheSelectedEffectsEditor)
{
    auto row = std::make_shared<QXListReorderRowView>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(row);
    // Without the focus on a row the test has nothing to show, so it is skipped and not failed.
    if (!window->makeFirstResponder(row))
        GTEST_SKIP() << "a list row takes no keyboard focus here";
    rows[0]->setIsExpanded(true);
    select({"A.eq"});
    // Space opens editors, so the case needs an effect that has one.
    ASSERT_TRUE(equalizer->hasPopover());
    const Key space{kSpace, " ", 0};
    EXPECT_TRUE(press(space));
    EXPECT_TRUE(equalizer->rowFace().popoverPresented());
    Key held = space;
    // The repeat is taken, so it goes no further, but it must not toggle, or holding Space would
    // open and close the editor over and over.
    held.repeat = true;
    EXPECT_TRUE(press(held));
    EXPECT_TRUE(equalizer->rowFace().popoverPresented()) << "a held key does nothing more";
    EXPECT_TRUE(press(space));
    EXPECT_FALSE(equalizer->rowFace().popoverPresented());
    // With a source selected there is no editor to open, so Space is passed on even though the row
    // still has the focus.
    select({"A"});
    EXPECT_FALSE(press(space)) << "a source row is no effect";
    row->removeFromSuperview();
}

// The gate comes before the choice of a command. Each part blocks Down in one way, and the end
// repeats the same key with nothing in the way.
TEST_F(PopoverKeyboard, NoKeyReachesTheCommandsWhileAnotherWindowATextObjectASheetOrAControlHasIt)
{
    select({"A"});
    auto other = Window::create(CGRectMake(0, 0, 10, 10));
    // The event names another window than the one handed to the model, and that mismatch alone has
    // to stop it.
    const Event elsewhere = Event::keyEvent(EventType::KeyDown, CGPointZero, 0, 0, other->windowNumber(), "", "", false, kDown);
    EXPECT_FALSE(model->handleKeyDown(elsewhere, *window));

    auto field = std::make_shared<platform::appkit::TextField>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_FALSE(press(arrow(kDown))) << "a text field";
    field->removeFromSuperview();

    auto slider = std::make_shared<QXSliderView>();
    window->contentView()->addSubview(slider);
    // Not every set-up lets a slider take the keyboard, so these checks run when it does.
    if (window->makeFirstResponder(slider)) {
        EXPECT_FALSE(press(arrow(kDown))) << "a slider keeps its arrows";
        // The slider holds back its arrows and not the whole keyboard, so Command-E still reaches
        // its command.
        EXPECT_TRUE(press(letter("e", kCommand))) << "other keys go on";
    }
    slider->removeFromSuperview();
    // Takes the focus away from everything, so that the sheet is the one thing left to block the
    // next key.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));

    // Command-E may have moved the selection to an effect of A, so a known starting row is chosen
    // again.
    select({"B"});
    auto sheet = Window::create(CGRectMake(0, 0, 50, 50));
    window->beginSheet(sheet);
    EXPECT_FALSE(press(arrow(kDown))) << "a sheet";
    window->endSheet(sheet);
    // The same key works once the sheet has ended: from B it goes to C.
    EXPECT_TRUE(press(arrow(kDown)));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"C"});
    other->close();
}

// These keys do not go through press(): they run past the application's event monitors, which is
// how Command-digit is caught while another window has the keyboard.
TEST_F(PopoverKeyboard, CommandDigitInAnotherWindowShowsThePopoverAndSelectsTheRowUnlessSomethingTypes)
{
    // Stands in for showing the popover and records whether it was asked to activate.
    TNQXMainPopoverWindow::applicationHooks().showMainPopoverWithActivate = [this](bool activate) {
        shown.push_back(activate);
    };
    auto devicesWindow = Window::create(CGRectMake(0, 0, 200, 100));
    // Makes Command and a digit for any window number, so the cases differ just in the digit and
    // in where the key was typed.
    const auto commandDigit = [&](const std::string& digit, uint32_t windowNumber) {
        return Event::keyEvent(EventType::KeyDown, CGPointZero, kCommand, 0, windowNumber, digit, digit, false, kLetter);
    };
    // passLocalMonitors answers false when a monitor kept the event. Digit 2 is the second
    // application, B.
    EXPECT_FALSE(Event::passLocalMonitors(commandDigit("2", devicesWindow->windowNumber()))) << "taken";
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"B"});
    EXPECT_EQ(shown, std::vector<bool>{true});

    // There are three applications, so digit 4 finds no row. The event goes on to its window and
    // the popover is not shown.
    EXPECT_TRUE(Event::passLocalMonitors(commandDigit("4", devicesWindow->windowNumber()))) << "past the applications";
    EXPECT_TRUE(Event::passLocalMonitors(commandDigit("1", 0))) << "no window";
    // Option makes it another shortcut, so the digit has to be left alone.
    const Event optioned = Event::keyEvent(EventType::KeyDown, CGPointZero, kCommand | kOption, 0,
        devicesWindow->windowNumber(), "1", "1", false, kLetter);
    EXPECT_TRUE(Event::passLocalMonitors(optioned));

    // A focused text view keeps its keys even when they carry Command, so that the popover does
    // not open while someone types.
    auto typing = std::make_shared<TypingView>(CGRectMake(0, 0, 100, 20));
    devicesWindow->contentView()->addSubview(typing);
    ASSERT_TRUE(devicesWindow->makeFirstResponder(typing));
    EXPECT_TRUE(Event::passLocalMonitors(commandDigit("1", devicesWindow->windowNumber()))) << "a text view types";
    ASSERT_TRUE(devicesWindow->makeFirstResponder(nullptr));

    auto recorded = std::make_shared<TNHotkey>();
    // While a shortcut is being recorded the key belongs to the recorder; taking it would make
    // Command-1 impossible to record.
    recorded->setIsRecording(true);
    EXPECT_TRUE(Event::passLocalMonitors(commandDigit("1", devicesWindow->windowNumber()))) << "a shortcut records";
    recorded->setIsRecording(false);

    // In the popover's own window the key is left to the popover's key handling, so the monitor
    // must let it pass and not act a second time.
    auto popover = QXPopover::make<TNQXMainPopoverWindow>();
    EXPECT_TRUE(Event::passLocalMonitors(commandDigit("1", popover->windowNumber()))) << "the popover's own key";
    // None of the events let through has moved the selection or shown the popover: B and the
    // single request are still from digit 2.
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"B"});
    EXPECT_EQ(shown.size(), 1u);
    popover->close();
    devicesWindow->close();
    // The hook captures this fixture, so it must be cleared before the fixture is destroyed.
    TNQXMainPopoverWindow::applicationHooks() = {};
}

// The list speaks when it has the keyboard and VoiceOver is on. The test presses the same volume
// key without and with the focus on the list, then the mute key.
TEST_F(PopoverKeyboard, TheVolumeAndMuteKeysHaveTheListWithTheKeyboardSpeakTheSelectedRowsValues)
{
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    // The row description below names its view class by a string, so the classes are registered
    // first.
    TNQXListView::registerClasses();
    auto list = std::make_shared<TNQXListView>(CGRectMake(0, 0, 200, 0));
    const Dictionary rowView{{"nsClass", Value(QXClass("QXListAccessibilityRowView"))}, {"qxSelectable", Value(int64_t(2))}};
    ASSERT_TRUE(list->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(rowView)},
        {"qxItemHeight", Value(int64_t(20))}}))).ok());
    window->contentView()->addSubview(list);
    list->setItems(TNQXListView::Items{rows[0], rows[1], rows[2]});
    select({"B"});
    // Makes the row views now, so the one for B can be looked up by its key.
    list->placeRows(false);
    auto view = list->rowViewForKey(TNQXListView::rowKey(rows[1]));
    ASSERT_TRUE(view);
    // Label and value are set by hand and do not follow the volume. That is why "B 56%" is
    // expected after both keys: the test is about who speaks and from which texts.
    view->setAccessibilityLabel(std::string("B"));
    view->setAccessibilityValue(Value("56%"));
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    // Returns the announcements posted since the last call and clears them, so each check hears
    // its own key alone.
    const auto heard = [] {
        std::vector<std::string> texts;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            // Other accessibility notifications may be posted as well; they carry no spoken text
            // and are passed over.
            if (posted.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                texts.push_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)));
        }
        platform::appkit::AccessibilityNotifications::reset();
        return texts;
    };

    (void)heard();
    // The key is taken and the volume still steps, but with the focus elsewhere the list keeps
    // silent.
    EXPECT_TRUE(press(arrow(kUp, kCommand)));
    EXPECT_TRUE(heard().empty()) << "the keyboard is not on the list";
    // From here on the list has the keyboard, the one thing that differs from the press before.
    ASSERT_TRUE(window->makeFirstResponder(list));
    EXPECT_TRUE(press(arrow(kUp, kCommand)));
    EXPECT_EQ(heard(), std::vector<std::string>{"B 56%"});
    EXPECT_TRUE(press(arrow(kDown, kCommand | kShift)));
    EXPECT_EQ(heard(), std::vector<std::string>{"B 56%"});
    // The services object is shared, so the answer that VoiceOver is on must not outlive this
    // test.
    TNQXListServices::shared().voiceOverActive = nullptr;
    // The focus is taken off the list before the list is removed from the window.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    list->removeFromSuperview();
}

TEST_F(PopoverKeyboard, OptionArrowsSayWhereTheMovedRowsAreNow)
{
    // Both the global flag and the shared state are switched on, so code asking either one sees
    // VoiceOver as active.
    MWSetVoiceOverActive(true);
    TNVoiceOverState::shared()->active.set(true);
    select({"A"});
    // Drops announcements from the set-up, so the count below covers the move alone.
    platform::appkit::AccessibilityNotifications::reset();
    EXPECT_TRUE(press(arrow(kDown, kOption)));
    // The announcement may wait for the event loop, so the loop runs until nothing is left before
    // the texts are read.
    system.world.runUntilIdle();
    std::vector<std::string> texts;
    for (const auto& [text, priority] : spoken())
        texts.push_back(text);
    // One announcement for the whole move; the checks below read it, so the test stops here if it
    // is missing.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find("A"), std::string::npos) << "its name: " << texts.front();
    // A was first of three and moved down once, so its new place is 2 of 3, counted from one.
    EXPECT_NE(texts.front().find("Moved to position 2 of 3"), std::string::npos) << texts.front();
}
