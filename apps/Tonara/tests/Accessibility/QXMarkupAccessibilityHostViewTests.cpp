// QXMarkupAccessibilityHostViewTests: the answers of each mode, the walk, combined texts, the expanded state, tabs,
// the press and where its notice goes, keys, first responder and focus, and a list row standing in for its host.
#include "QXMarkupAccessibilityHostView.h"

#include <gtest/gtest.h>

#include "AccessibilityTesting.h"
#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using namespace accessibilitytest;
using platform::appkit::AccessibilityElements;
using platform::appkit::Event;
using platform::appkit::Window;

namespace {

// Checks how a host answers accessibility questions on behalf of the views inside it, largely
// through tables whose rows name a case and the expected answers. Each row builds its own views,
// so press counts and focus start afresh. Optional answers pass through the shown overloads, which
// turn none into a dash and leave an empty text empty, so one string comparison tells the two
// apart. The VoiceOver switch and the recorded notices live outside the views: tests that turn
// VoiceOver on turn it off again, and the notices are reset before each row that counts them.
std::optional<Value> text(const char* value) { return Value(value); }

// The value's text, "-" for none.
std::string shown(const std::optional<Value>& value)
{
    if (!value)
        return "-";
    // A text is shown bare and anything else by its description, so the number 1 appears as "1" in
    // the tables.
    return value->isString() ? *value->string() : value->description();
}

// The overload for titles, labels and help, which are plain strings rather than values.
std::string shown(const std::optional<std::string>& value) { return value.value_or("-"); }

// Offers one key with a Boolean and one with a text, the second for the case where a key path
// leads to something that is no Boolean.
class ExpandableModel : public QXModelBase {
public:
    ExpandableModel()
    {
        // Reads the member whenever it is asked, so a test may set it after the model is built.
        registerKey("expanded", [this] { return platform::observation::AnyValue(expanded); });
        registerKey("name", [] { return platform::observation::AnyValue(std::string("Speakers")); });
    }
    bool expanded = false;
};

} // namespace

// Puts the same check box and slider under every mode. Contain, no mode and a mode that is a
// number give the same result: both children exposed and no texts of the host's own. Ignore
// answers from the first child; combine joins the titles and values of both but keeps the first
// child's label, help and role. An unknown text such as "merge" is a mixture: the children are
// exposed, and the first child's texts are given as well.
TEST(QXMarkupAccessibilityHostView, EachModeAnswersEachOperationFromItsOwnBranch)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        std::optional<Value> mode;   // none: no "axChildren"
        std::vector<std::string> children;
        const char* title;
        const char* label;
        const char* value;
        const char* help;
        const char* role;
        const char* roleDescription;
        int pressesOfFirstChild;
        bool hitsItself;
        const char* relayedLabel;
    };
    const Row rows[] = {
        {"contain", text("contain"), {"Mute", "Volume"}, "-", "-", "-", "-", "-", "-", 0, false, "-"},
        {"ignore", text("ignore"), {}, "Mute", "Mute toggle", "1", "Mutes the speakers", "AXCheckBox", "checkbox", 1, true,
            "Speakers"},
        {"combine", text("combine"), {}, "Mute, Volume", "Mute toggle", "1, 50%", "Mutes the speakers", "AXCheckBox",
            "checkbox", 1, true, "Speakers"},
        {"no key", std::nullopt, {"Mute", "Volume"}, "-", "-", "-", "-", "-", "-", 0, false, "-"},
        {"a number", Value(2), {"Mute", "Volume"}, "-", "-", "-", "-", "-", "-", 0, false, "-"},
        {"another text", text("merge"), {"Mute", "Volume"}, "Mute", "Mute toggle", "1", "Mutes the speakers", "AXCheckBox",
            "checkbox", 1, false, "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary info;
        if (row.mode)
            info.set(Value("axChildren"), *row.mode);
        auto subject = host(info);
        auto mute = control({"Mute", "Mute toggle", Value(1), "Mutes the speakers", platform::appkit::kAccessibilityCheckBoxRole});
        // Has a label but no title, so the combined title "Mute, Volume" shows that the label
        // fills in for a missing title.
        auto volume = element({std::nullopt, "Volume", text("50%"), std::nullopt, platform::appkit::kAccessibilitySliderRole});
        subject->addSubview(mute);
        subject->addSubview(volume);

        // The row's list only decides whether children are expected at all. The comparison reads
        // titles alone, so Volume, which has just a label, comes back as a dash.
        if (row.children.empty())
            EXPECT_EQ(subject->accessibilityChildren(), std::nullopt);
        else
            EXPECT_EQ(titlesOf(subject->accessibilityChildren()), (std::vector<std::string>{"Mute", "-"}));
        EXPECT_EQ(shown(subject->accessibilityTitle()), row.title);
        EXPECT_EQ(shown(subject->accessibilityLabel()), row.label);
        EXPECT_EQ(shown(subject->accessibilityValue()), row.value);
        EXPECT_EQ(shown(subject->accessibilityHelp()), row.help);
        EXPECT_EQ(subject->resolvedRole().value_or("-"), row.role);
        EXPECT_EQ(shown(subject->accessibilityRoleDescription()), row.roleDescription);
        // Expected to succeed in every row, even where no child is pressed; the press count on the
        // next line tells the two cases apart.
        EXPECT_TRUE(subject->accessibilityPerformPress());
        EXPECT_EQ(mute->presses, row.pressesOfFirstChild);
        // A point on the children: the host is flipped, so they sit at its top.
        const CGRect onChildren = mute->accessibilityFrame();
        const CGPoint point = CGPointMake(CGRectGetMidX(onChildren), CGRectGetMidY(onChildren));
        EXPECT_EQ(subject->accessibilityHitTest(point) == subject, row.hitsItself);

        // With a title of its own, the host speaks for the focused control in the two one-element modes.
        (void)subject->vlSetInfo(infoOf([&] {
            Dictionary titled = info;
            titled.set(Value("axTitle"), Value("Speakers"));
            // Set again because this info goes to the view directly, without the host helper that
            // would have added it.
            titled.set(Value("axIsIgnored"), Value(false));
            return titled;
        }()));
        EXPECT_EQ(shown(subject->focusedControlAXLabel()), row.relayedLabel);
    }
}

// Eleven subviews give six entries. The hidden, the transparent and the ignored view and the two
// hosts that are no elements drop out with everything below them; each of the other six yields one
// entry, in the order they were added.
TEST(QXMarkupAccessibilityHostView, TheWalkLeavesOutWhatCannotBeSeenAndStopsAtElements)
{
    auto subject = host({{"axChildren", Value("contain")}});
    auto hidden = element({"hidden"});
    hidden->setHidden(true);
    auto transparent = element({"transparent"});
    transparent->setAlphaValue(0);
    auto ignored = withInfo(element({"ignored"}), {{"axIsIgnored", Value(true)}});
    auto silentHost = host({{"axIsIgnored", Value(true)}});   // in the tree, but ignored with its subtree
    silentHost->addSubview(element({"inside an ignored host"}));
    auto noElementHost = withInfo(std::make_shared<QXMarkupAccessibilityHostView>(), {});   // its base says no element
    noElementHost->addSubview(element({"inside a host that is no element"}));
    // Appears under its own title and not that of the view inside it, because the walk ends at an
    // element.
    auto nestedHost = host({{"axChildren", Value("ignore")}, {"axTitle", Value("nested")}});
    nestedHost->addSubview(element({"inside the nested host"}));
    // No element itself, so the walk passes through it and its child takes its place.
    auto plain = std::make_shared<QXView>(CGRectMake(0, 0, 100, 40));
    plain->addSubview(element({"below a plain view"}));
    // With a rectangle, the label is represented by its own accessibility children, here the
    // single link.
    auto linkWithRect = std::make_shared<LinkLabel>(true, CGRectMake(0, 0, 10, 10));
    auto link = platform::appkit::AccessibilityCustomElement::create();
    link->setAccessibilityTitle("the link");
    linkWithRect->setAccessibilityChildren(AccessibilityElements{link});
    auto linkWithoutRect = std::make_shared<LinkLabel>(true, std::nullopt);   // searched like any other view
    linkWithoutRect->addSubview(element({"below a link label without a rectangle"}));
    // The owned element is no subview, so a search through subviews alone would miss it; this key
    // makes the walk take the view's accessibility children.
    auto owner = withInfo(std::make_shared<QXView>(), {{"axOwnsChildren", Value(true)}});
    auto owned = platform::appkit::AccessibilityCustomElement::create();
    owned->setAccessibilityTitle("owned");
    owner->setAccessibilityChildren(AccessibilityElements{owned});
    auto cellControl = std::make_shared<TestControl>();   // not an element itself: its cell is
    cellControl->cell().setAccessibilityTitle("the cell");

    for (const auto& view : std::vector<std::shared_ptr<View>>{hidden, transparent, ignored, silentHost, noElementHost, nestedHost,
             plain, linkWithRect, linkWithoutRect, owner, cellControl})
        subject->addSubview(view);

    std::vector<std::shared_ptr<View>> walked;
    QXMarkupAccessibilityHostView::visibleChildren(*subject, walked);
    // The walk collects views, while accessibilityChildren puts the link, the owned element and
    // the cell in place of the views that carry them. Both lists come to six.
    EXPECT_EQ(walked.size(), 6u);
    EXPECT_EQ(titlesOf(subject->accessibilityChildren()),
        (std::vector<std::string>{"nested", "below a plain view", "the link", "below a link label without a rectangle", "owned",
            "the cell"}));

    // The first child of the one-element modes is the first seen, too.
    auto ignoring = host({{"axChildren", Value("ignore")}});
    // Two unusable children stand before the third, one hidden and one ignored, so simply taking
    // the first subview would give a wrong title.
    auto first = element({"hidden first"});
    first->setHidden(true);
    ignoring->addSubview(first);
    ignoring->addSubview(withInfo(element({"ignored second"}), {{"axIsIgnored", Value(true)}}));
    ignoring->addSubview(element({"third"}));
    EXPECT_EQ(ignoring->accessibilityTitle(), "third");
}

// When texts are combined, a child's name is its title, else its label, else its value. In the
// first row the third child has only the value Off, which therefore joins the title and is left
// out of the value: "Mute, Volume, Off" and "1, 50%". Equal names are given once, and a value
// equal to its child's name is not repeated as a value.
TEST(QXMarkupAccessibilityHostView, CombinedTextsAndTheLabelRule)
{
    struct Row {
        const char* name;
        std::vector<Texts> children;
        const char* title;
        const char* value;
    };
    const Row rows[] = {
        {"titled, labelled and bare values",
            {{"Mute", std::nullopt, Value(1)}, {std::nullopt, "Volume", text("50%")}, {std::nullopt, std::nullopt, text("Off")}},
            "Mute, Volume, Off", "1, 50%"},
        {"the same text twice", {{"Output"}, {std::nullopt, "Output"}}, "Output", "-"},
        {"a value equal to its name", {{"Speakers", std::nullopt, text("Speakers")}, {"Level", std::nullopt, text("3")}},
            "Speakers, Level", "3"},
        {"empty texts count as none", {{"", "", text("")}, {"", "Balance", text("")}}, "Balance", "-"},
        {"no children", {}, "-", "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto subject = host({{"axChildren", Value("combine")}});
        for (const auto& texts : row.children)
            subject->addSubview(element(texts));
        EXPECT_EQ(shown(subject->accessibilityTitle()), row.title);
        EXPECT_EQ(shown(subject->accessibilityValue()), row.value);
    }

    // The second table sets the host's own title against the child's label in ignore mode: the
    // label is passed on unless it equals the title, so Output with Output gives none.
    struct LabelRow {
        const char* name;
        std::optional<std::string> baseTitle;
        std::optional<std::string> childLabel;
        const char* label;
    };
    const LabelRow labelRows[] = {
        {"the child's label equals the title", "Output", "Output", "-"},
        {"another label", "Output", "Speakers", "Speakers"},
        {"no title", std::nullopt, "Speakers", "Speakers"},
        {"no label", "Output", std::nullopt, "-"},
    };
    for (const LabelRow& row : labelRows) {
        SCOPED_TRACE(row.name);
        Dictionary info{{"axChildren", Value("ignore")}};
        // Without a title the key is left out altogether, which is not the same as an empty text.
        if (row.baseTitle)
            info.set(Value("axTitle"), Value(*row.baseTitle));
        auto subject = host(info);
        // The child has no title, so only its label can be compared with the host's title.
        subject->addSubview(element({std::nullopt, row.childLabel}));
        EXPECT_EQ(shown(subject->accessibilityLabel()), row.label);
    }
}

// Once a key path is given, the host has a state: a missing model or a value that is no Boolean
// counts as collapsed, with the value 0 rather than none. Without a key path there is no state at
// all, so the value is none and the selector is refused.
TEST(QXMarkupAccessibilityHostView, TheExpandedStateComesFromTheModelsKeyPath)
{
    struct Row {
        const char* name;
        std::optional<std::string> keyPath;
        bool withModel;
        bool modelExpanded;
        const char* value;
        bool expanded;
        bool selectorAllowed;
    };
    const Row rows[] = {
        {"expanded", "expanded", true, true, "1", true, true},
        {"collapsed", "expanded", true, false, "0", false, true},
        {"a key that is no Boolean", "name", true, true, "0", false, true},
        {"no model", "expanded", false, true, "0", false, true},
        {"no key path", std::nullopt, true, true, "-", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary info{{"axChildren", Value("contain")}};
        if (row.keyPath)
            info.set(Value("axExpandedKeyPath"), Value(*row.keyPath));
        auto subject = host(info);
        auto model = std::make_shared<ExpandableModel>();
        model->expanded = row.modelExpanded;
        // The row without a model still sets its model expanded, so the 0 expected there cannot
        // have come from the model.
        if (row.withModel)
            subject->vlHelper().setModel(model);
        EXPECT_EQ(shown(subject->accessibilityValue()), row.value);
        EXPECT_EQ(subject->isAccessibilityExpanded(), row.expanded);
        EXPECT_EQ(subject->isAccessibilitySelectorAllowed("isAccessibilityExpanded"), row.selectorAllowed);
    }
}

// Adds two radio buttons and a plain button. The plain button has the value 1 as well, so a rule
// that looked at values alone would find two selected children instead of one.
TEST(QXMarkupAccessibilityHostView, TabsAreTheRadioButtonsOfAGroupRole)
{
    struct Row {
        const char* name;
        const char* role;
        const char* mode;
        size_t tabs;   // what accessibilityTabs gives
        bool selected;
    };
    const Row rows[] = {
        {"tab group", platform::appkit::kAccessibilityTabGroupRole, "contain", 2, true},
        {"radio group: a selection, but tabs are the base answer", platform::appkit::kAccessibilityRadioGroupRole, "contain", 0, true},
        {"another role", platform::appkit::kAccessibilityGroupRole, "contain", 0, false},
        {"one element: no children to be tabs", platform::appkit::kAccessibilityTabGroupRole, "ignore", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto subject = host({{"axChildren", Value(row.mode)}, {"axRole", Value(row.role)}});
        subject->addSubview(element({"Output", std::nullopt, Value(0), std::nullopt, platform::appkit::kAccessibilityRadioButtonRole}));
        auto second = element({"Input", std::nullopt, Value(1), std::nullopt, platform::appkit::kAccessibilityRadioButtonRole});
        subject->addSubview(second);
        subject->addSubview(element({"Options", std::nullopt, Value(1), std::nullopt, platform::appkit::kAccessibilityButtonRole}));
        // No answer and an empty list both count as zero tabs here.
        EXPECT_EQ(subject->accessibilityTabs().value_or(AccessibilityElements{}).size(), row.tabs);
        auto selected = subject->accessibilitySelectedChildren();
        if (row.selected) {
            // Asserted, not just expected, since front() below needs a list that is there and not
            // empty.
            ASSERT_TRUE(selected && selected->size() == 1);
            EXPECT_EQ(selected->front(), second);
            // The value of such a host is the selected element itself, wrapped in a value, so it
            // has to be unwrapped before the comparison.
            EXPECT_EQ(platform::appkit::AccessibilityElementValue::fromValue(*subject->accessibilityValue()), second);
        } else {
            EXPECT_EQ(selected, std::nullopt);
        }
    }
}

// A press action replaces the child's press, and its notice goes to the list row whenever there is
// one, even a row of two hosts. After a child's press the notice goes to the row only if the row
// stands for this one host, otherwise to the host, and there is none when the child has no value.
// A host freed before the queue runs posts nothing.
TEST(QXMarkupAccessibilityHostView, ThePressActionTellsTheRowOrTheHostOfTheNewValue)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        bool inRow;
        bool secondHostInRow;
        bool withPressAction;
        bool childHasValue;
        bool releaseBeforeTheNotice;
        std::vector<const char*> noticesOn;   // "row", "host"
    };
    const Row rows[] = {
        {"press action, no row", false, false, true, false, false, {"host"}},
        {"press action in a row standing for the host", true, false, true, false, false, {"row"}},
        {"press action in a row of two hosts", true, true, true, false, false, {"row"}},
        {"child press in a row standing for the host", true, false, false, true, false, {"row"}},
        {"child press in a row of two hosts", true, true, false, true, false, {"host"}},
        {"child press, no value", false, false, false, false, false, {}},
        {"child press, host released before the notice", false, false, false, true, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Notices are recorded outside the views, so those of the previous row have to be cleared
        // first.
        platform::appkit::AccessibilityNotifications::reset();
        std::vector<std::shared_ptr<View>> pressedWith;
        Dictionary info{{"axChildren", Value("ignore")}};
        if (row.withPressAction)
            info.set(Value("axPressAction"),
                Value(QXBuilderAction::initWithViewBlock([&](const std::shared_ptr<View>& view) { pressedWith.push_back(view); })));
        auto subject = host(info);
        auto child = element({"Mute", std::nullopt, row.childHasValue ? std::optional<Value>(Value(1)) : std::nullopt});
        subject->addSubview(child);
        auto listRow = std::make_shared<TestRow>();
        if (row.inRow) {
            listRow->addSubview(subject);
            if (row.secondHostInRow)
                listRow->addSubview(host({{"axChildren", Value("ignore")}}));
        }
        EXPECT_TRUE(subject->accessibilityPerformPress());
        EXPECT_EQ(pressedWith.size(), row.withPressAction ? 1u : 0u);
        EXPECT_EQ(child->presses, row.withPressAction ? 0 : 1);
        // A bare address for comparing only; it is not followed, as the host may be gone by then.
        View* hostView = subject.get();
        if (row.releaseBeforeTheNotice) {
            subject.reset();
            // These are owning pointers, and a host among them would stay alive after the reset
            // above.
            pressedWith.clear();
        }
        // The delay is checked only for a child's press that leads to a notice; nothing is said
        // here of when a press action's notice is posted.
        if (!row.withPressAction && row.childHasValue) {
            EXPECT_TRUE(valueChangedViews().empty()) << "the child's notice waits for the main queue";
        }
        // Runs the work left on the main queue; before this, the notice of a child's press has not
        // been posted.
        world.runUntilIdle();
        std::vector<View*> expected;
        for (const char* on : row.noticesOn)
            expected.push_back(std::string(on) == "row" ? static_cast<View*>(listRow.get()) : hostView);
        EXPECT_EQ(valueChangedViews(), expected);
    }
}

// A failed press has to be reported as such, whether there is no child to press or the child
// refuses. The last line shows the contrast: a contain host without any children still answers
// yes, so its yes does not mean that something was pressed.
TEST(QXMarkupAccessibilityHostView, APressThatFailsOrHasNoChildAnswersNo)
{
    platform::testing::World world;
    auto subject = host({{"axChildren", Value("ignore")}});
    EXPECT_FALSE(subject->accessibilityPerformPress()) << "no first child: the base answer";
    auto refusing = element({"Mute"});
    refusing->pressAnswer = false;
    subject->addSubview(refusing);
    EXPECT_FALSE(subject->accessibilityPerformPress());
    // The selector stays allowed right after a refused press, so permission does not follow the
    // last result.
    EXPECT_TRUE(subject->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
    EXPECT_TRUE(host({{"axChildren", Value("contain")}})->accessibilityPerformPress());
}

namespace {

// Hears the keys the host passes on.
class KeyRecorder : public QXView {
public:
    KeyRecorder() : QXView(CGRectMake(0, 0, 300, 200)) { }
    // Does not call the base, so the key ends here and the number of entries is the number of keys
    // passed on.
    void keyDown(const Event& event) override { keys.push_back(event.keyCode); }
    std::vector<uint16_t> keys;
};

// Builds window, recorder, host and control, each inside the one before. A key the host declines
// thus reaches the recorder, and the window gives the focus tests a first responder to look at.
struct FocusScene {
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::kWindowStyleMaskBorderless);
    std::shared_ptr<KeyRecorder> parent = std::make_shared<KeyRecorder>();
    std::shared_ptr<QXMarkupAccessibilityHostView> subject;
    std::shared_ptr<TestControl> focusable;

    FocusScene(const char* mode, const std::string& role)
    {
        subject = host({{"axChildren", Value(mode)}});
        // The role comes from the caller because whether the host may become first responder
        // depends on it.
        focusable = control({"Mute", std::nullopt, Value(0), std::nullopt, role});
        subject->addSubview(focusable);
        parent->addSubview(subject);
        window->contentView()->addSubview(parent);
    }
};

// The characters are left empty, so the key code and the modifiers alone can decide what the host
// does.
Event key(uint16_t keyCode, platform::appkit::EventModifierFlags modifiers)
{
    return Event::keyEvent(platform::appkit::EventType::KeyDown, {}, modifiers, 0, 0, "", "", false, keyCode);
}

} // namespace

// Every key must have exactly one effect: either the control is pressed once and the parent hears
// nothing, or there is no press and the parent gets the key. Command and Shift prevent a press,
// while the device bit 0x100 does not count as a modifier.
TEST(QXMarkupAccessibilityHostView, ReturnSpaceAndKeypadEnterPressOnlyWithoutModifiers)
{
    platform::testing::World world;
    MWSetVoiceOverActive(true);
    struct Row {
        const char* name;
        uint16_t keyCode;
        platform::appkit::EventModifierFlags modifiers;
        bool pressed;
    };
    const Row rows[] = {
        {"Return", 36, 0, true},
        {"Space", 49, 0, true},
        {"keypad Enter", 76, 0, true},
        {"Space with Command", 49, 0x100000, false},
        {"Return with Shift", 36, 0x20000, false},
        {"Return with a device bit only", 36, 0x100, true},
        {"Tab", 48, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FocusScene scene("ignore", platform::appkit::kAccessibilityCheckBoxRole);
        // Calls the handler directly, without first giving the host the focus, so key handling is
        // tried apart from the first responder rules.
        scene.subject->keyDown(key(row.keyCode, row.modifiers));
        EXPECT_EQ(scene.focusable->presses, row.pressed ? 1 : 0);
        EXPECT_EQ(scene.parent->keys.size(), row.pressed ? 0u : 1u);
    }
    // Sets up the last case and also leaves VoiceOver off for the tests that follow.
    MWSetVoiceOverActive(false);
    FocusScene off("ignore", platform::appkit::kAccessibilityCheckBoxRole);
    off.subject->keyDown(key(49, 0));
    EXPECT_EQ(off.focusable->presses, 0) << "with VoiceOver off the host takes no key";
    EXPECT_EQ(off.parent->keys.size(), 1u);
}

// To become first responder the host needs VoiceOver on, a one-element mode and a check box as its
// child; each of the other rows lacks one of these. Setting the focus asks for less: it is allowed
// in both one-element modes, with VoiceOver on or off, and refused for a group.
TEST(QXMarkupAccessibilityHostView, FirstResponderOnlyWithVoiceOverForACheckBoxAndFocusThroughTheDescendant)
{
    struct Row {
        const char* name;
        bool voiceOver;
        const char* mode;
        std::string role;
        bool accepts;
        bool focusSettable;
    };
    const Row rows[] = {
        {"VoiceOver on, a check box", true, "ignore", platform::appkit::kAccessibilityCheckBoxRole, true, true},
        {"VoiceOver on, a button", true, "combine", platform::appkit::kAccessibilityButtonRole, false, true},
        {"VoiceOver off, a check box", false, "ignore", platform::appkit::kAccessibilityCheckBoxRole, false, true},
        {"a group", true, "contain", platform::appkit::kAccessibilityCheckBoxRole, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MWSetVoiceOverActive(row.voiceOver);
        FocusScene scene(row.mode, row.role);
        EXPECT_EQ(scene.subject->acceptsFirstResponder(), row.accepts);
        // Expected in every row: even a host that accepts first responder stays out of the key
        // view loop.
        EXPECT_FALSE(scene.subject->canBecomeKeyView());
        EXPECT_EQ(scene.subject->isAccessibilitySelectorAllowed("setAccessibilityFocused:"), row.focusSettable);

        scene.subject->setAccessibilityFocused(true);
        if (row.focusSettable) {
            // A host that accepts takes the focus itself, otherwise it hands it to the control:
            // the first row expects the host, the next two the control.
            std::shared_ptr<View> expected = row.accepts ? std::shared_ptr<View>(scene.subject) : scene.focusable;
            EXPECT_EQ(scene.window->firstResponder(), expected);
            EXPECT_EQ(scene.subject->isAccessibilityFocused(), !row.accepts) << "focused while the descendant has the focus";
        } else {
            EXPECT_TRUE(scene.subject->isAccessibilityFocused()) << "a group keeps the base answer";
        }
    }
    MWSetVoiceOverActive(false);

    // A hidden control and one its info keeps from the key loop are not focusable.
    auto subject = host({{"axChildren", Value("ignore")}});
    auto hidden = control();
    hidden->setHidden(true);
    subject->addSubview(hidden);
    subject->addSubview(withInfo(control(), {{"qxCanBecomeKeyView", Value(false)}}));
    // Asked twice: null while only the two unusable controls are there, then the third control,
    // which is found past both of them.
    EXPECT_EQ(QXMarkupAccessibilityHostView::firstFocusableDescendant(*subject), nullptr);
    auto last = control();
    subject->addSubview(last);
    EXPECT_EQ(QXMarkupAccessibilityHostView::firstFocusableDescendant(*subject), last);
}

// A list row with exactly one host speaks for it, so that host stops being an element and no
// longer answers a hit test with itself. Adding a second host reverses this with no further call:
// the row has no sole host any more and both hosts are elements. The answer therefore follows the
// present tree and must not be remembered from an earlier one.
TEST(QXMarkupAccessibilityHostView, ARowWithOneHostStandsForIt)
{
    auto row = std::make_shared<TestRow>();
    auto only = host({{"axChildren", Value("ignore")}});
    only->addSubview(element({"Mute"}));
    row->addSubview(only);
    EXPECT_EQ(row->soleHostView(), only);
    EXPECT_FALSE(only->isAccessibilityElement());
    EXPECT_NE(only->accessibilityHitTest(CGPointMake(5, 5)), only);

    auto second = host({{"axChildren", Value("ignore")}});
    row->addSubview(second);
    EXPECT_EQ(row->soleHostView(), nullptr);
    EXPECT_TRUE(only->isAccessibilityElement());
    EXPECT_TRUE(second->isAccessibilityElement());

    // Built without the host helper on purpose, as that would add axIsIgnored as false, the mark
    // of an element.
    EXPECT_FALSE(withInfo(std::make_shared<QXMarkupAccessibilityHostView>(), {})->isAccessibilityElement())
        << "no element where the base answer says none";
}
