// TNQXSystemCheckBoxButtonTests: the state from the value's sign, told once; the measured size and the image's place
// by title; a click writing the next state (never mixed); the label's press tracked to its release; a disabled box
// leaving the label its own click and refusing focus; the key-view key; what assistive software reads; the row content.
#include "TNQXSystemCheckBoxButton.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/AnyValue.h"

#include "EditableFieldTesting.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXMarkupFont.h"
#include "QXMarkupPrinter.h"
#include "SmallWidgetsTesting.h"
#include "SubviewSearch.h"
#include "TNQXSystemCheckBoxLabelView.h"
#include "WidgetTextTesting.h"

using platform::appkit::Application;
using platform::appkit::CellImagePosition;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::observation::AnyValue;
using namespace smallwidgets;

namespace {

// A settings model: "choice" holds an integer, "flag" a Boolean, as settings rows bind them.
class SettingsModel : public QXModelBase {
public:
    // The getters and setters capture this, so a model has to stay at the address where it was
    // made; the tests hold it in a shared_ptr.
    SettingsModel()
    {
        registerKey("choice", [this] { return AnyValue(choice); }, [this](const AnyValue& value) {
            const auto* given = value.get<int64_t>();
            // A setter answers false for a value that does not read as its type and leaves the
            // member alone, so a write of the wrong type shows up as an unchanged setting.
            if (!given)
                return false;
            choice = *given;
            return true;
        });
        registerKey("flag", [this] { return AnyValue(flag); }, [this](const AnyValue& value) {
            const auto* given = value.get<bool>();
            if (!given)
                return false;
            flag = *given;
            return true;
        });
    }
    int64_t choice = 0;
    bool flag = false;
};

std::shared_ptr<TNQXSystemCheckBoxButton> checkBox(Dictionary info = {})
{
    // The class is registered before makeWidget is given its name, so a test can run alone or in
    // any order.
    TNQXRegisterSystemCheckBox();
    return makeWidget<TNQXSystemCheckBoxButton>("TNQXSystemCheckBoxButton", std::move(info), CGRectMake(0, 0, 20, 20));
}

QXMarkupNode checkBoxNode(const char* key, const char* title = "")
{
    // The node names its class through nsClass, which has to be registered by the time a row is
    // built from it.
    TNQXRegisterSystemCheckBox();
    return QXMarkupNode::view()
        .attribute("nsClass", Value(QXClass("TNQXSystemCheckBoxButton")))
        .attribute("qxTitle", Value(title))
        .valueKey(Value(key));
}

std::string keyText(const QXMarkupNode& node, const char* key)
{
    // A missing key gets a text of its own, so a failed comparison tells an absent key from one
    // with another value.
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// A box bound to `key` of `model` with its label beside it, laid out in a window.
struct Row {
    // The build result is kept beside the two views found in it. Both pointers stay null when the
    // build gave no root, so the tests assert them before use.
    editablefield::Built built;
    std::shared_ptr<TNQXSystemCheckBoxButton> box;
    std::shared_ptr<TNQXSystemCheckBoxLabelView> label;

    // Where a point of the label (its own coordinates) is in the window.
    CGPoint labelPoint(CGFloat x, CGFloat y) const { return label->convertPointToView(CGPointMake(x, y), nullptr); }
    CGPoint labelMiddle() const
    {
        return labelPoint(CGRectGetMidX(label->bounds()), CGRectGetMidY(label->bounds()));
    }
    // The point lies 80 to the right of the label's far edge and 60 beyond its origin vertically,
    // so it misses the label on both axes.
    CGPoint outside() const { return labelPoint(label->bounds().size.width + 80, -60); }
};

Row row(const std::shared_ptr<SettingsModel>& model, const char* key)
{
    Row made;
    // The box is built from markup and bound to the model by key, so the tests go through the same
    // binding as a settings row rather than setting the box up by hand.
    made.built = editablefield::build(checkBoxRowContent(checkBoxNode(key), "Start at login", 13), model, {240, 30});
    if (made.built.root) {
        made.box = firstSubviewOfKind<TNQXSystemCheckBoxButton>(*made.built.root);
        made.label = firstSubviewOfKind<TNQXSystemCheckBoxLabelView>(*made.built.root);
    }
    return made;
}

void post(EventType type, CGPoint location)
{
    // The event goes into the application's queue and is not handed to a view; the tracking
    // started by the label's mouseDown takes it from there.
    Application::shared().postEvent(Event::mouseEvent(type, location, 0, 0, 0, 1, 1));
}

} // namespace

TEST(TNQXSystemCheckBoxButton, TheStateIsTheSignOfTheValueAndAChangeIsToldOnce)
{
    struct Case {
        const char* name;
        std::optional<Value> value;
        int64_t state;
    };
    // The value is first cut to a whole number and then reduced to its sign: 0.7 becomes 0, which
    // is off, and -5 becomes -1, which is mixed. Texts and missing values count as 0.
    const Case cases[] = {
        {"1 is on", Value(1), 1},
        {"2 is on", Value(2), 1},
        {"-1 is mixed", Value(-1), -1},
        {"-5 is mixed", Value(-5), -1},
        {"0 is off", Value(0), 0},
        {"true is on", Value(true), 1},
        {"false is off", Value(false), 0},
        {"a fraction below 1 is taken whole: off", Value(0.7), 0},
        {"a text is no number: off", Value("1"), 0},
        {"no value is off", std::nullopt, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto box = checkBox();
        box->vlSetViewValue(Value(7));   // on, so that off is a change too
        // The box was on after the 7, so rows ending in state 1 report no change, while those
        // ending in 0 or -1 do.
        EXPECT_EQ(box->vlSetViewValue(row.value), row.state != 1) << "answers whether the state changed";
        EXPECT_EQ(box->buttonState(), row.state);
        // The value read back is the state and not what was given: after 2 it is 1, after -5 it is
        // -1.
        EXPECT_EQ(box->vlViewValue(), Value(row.state));
        EXPECT_FALSE(box->vlSetViewValue(row.value)) << "the same value again changes nothing";
    }
}

TEST(TNQXSystemCheckBoxButton, TheMeasuredSizeIsTheCellsAtLeastTwentyAndTheTitlePlacesTheBox)
{
    widgettext::FixedAdvances advances;   // every byte half the font size wide, lines 1.25 sizes high
    auto untitled = checkBox();
    // Without a title the cell shows its image alone; with one the image moves to the left of the
    // text, as the next box shows.
    EXPECT_EQ(untitled->buttonCell().imagePosition(), CellImagePosition::ImageOnly);
    EXPECT_TRUE(CGSizeEqualToSize(untitled->vlMeasureContentSize(), CGSizeMake(20, 20)))
        << "the bare box (18 square) is raised to 20 on each side";

    // The height also comes out at 20: a 13-point line is 1.25 × 13 = 16.25 high and the box 18,
    // both below the minimum.
    auto titled = checkBox(Dictionary {{"qxTitle", Value("Mute")}});
    EXPECT_EQ(titled->checkboxTitle(), "Mute");
    EXPECT_EQ(titled->buttonCell().imagePosition(), CellImagePosition::ImageLeft);
    // 18 for the box and its margins, 4 between, 4 × 6.5 for the title in the 13-point system font.
    EXPECT_TRUE(CGSizeEqualToSize(titled->vlMeasureContentSize(), CGSizeMake(18 + 4 + 26, 20)));

    // At 24 points the four letters take 4 × 12 = 48, and the line is 1.25 × 24 = 30 high, which
    // is above 20, so the minimum no longer decides the height.
    auto large = checkBox(Dictionary {{"qxTitle", Value("Mute")}, {"qxFontSize", Value(24)}});
    EXPECT_TRUE(CGSizeEqualToSize(large->vlMeasureContentSize(), CGSizeMake(18 + 4 + 48, 30)))
        << "the title measured in the font of qxFontSize";
    // Layout may ask for either size, so the two have to agree.
    EXPECT_TRUE(CGSizeEqualToSize(large->intrinsicContentSize(), large->vlMeasureContentSize()));
}

TEST(TNQXSystemCheckBoxButton, AClickWritesTheNextStateCommittedAndNeverReachesMixed)
{
    platform::testing::World world;
    widgettext::FixedAdvances advances;
    struct Case {
        const char* name;
        int64_t before;   // in the model
        int64_t after;
    };
    // Mixed can be shown when the model holds it, but a click leaves it for on; from then on
    // clicks go between 1 and 0.
    const Case cases[] = {
        {"off goes on", 0, 1},
        {"on goes off", 1, 0},
        {"mixed goes on", -1, 1},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        auto model = std::make_shared<SettingsModel>();
        // The setting is in place before the row is built, so the box takes its first state from
        // the model, and no earlier click is needed to reach mixed.
        model->choice = step.before;
        Row made = row(model, "choice");
        ASSERT_TRUE(made.box);
        EXPECT_EQ(made.box->buttonState(), step.before);
        // One click has to change both sides: the state the box shows and the value in the model,
        // with no separate commit by the caller.
        made.box->performClick();
        EXPECT_EQ(made.box->buttonState(), step.after);
        EXPECT_EQ(model->choice, step.after);
    }

    // The flag's setter refuses what does not read as a Boolean, so the setting changing at all
    // shows that the box's write suits a Boolean key as well as an integer one.
    auto model = std::make_shared<SettingsModel>();
    Row flag = row(model, "flag");
    ASSERT_TRUE(flag.box);
    flag.box->performClick();
    EXPECT_TRUE(model->flag) << "a Boolean setting turned on";
    flag.box->performClick();
    EXPECT_FALSE(model->flag);
}

TEST(TNQXSystemCheckBoxButton, ThePressOnTheLabelClicksTheBoxOnlyWhenReleasedOverTheLabel)
{
    platform::testing::World world;
    widgettext::FixedAdvances advances;
    struct Case {
        const char* name;
        std::vector<std::pair<EventType, bool>> events;   // each over the label (true) or outside it
        bool clicks;
    };
    // Where the release happens decides, not the path taken there: leaving the label and coming
    // back still clicks, while a release outside does not, even after a drag that stayed within.
    // With no release in the queue the tracking ends without a click.
    const Case cases[] = {
        {"released over the label", {{EventType::LeftMouseUp, true}}, true},
        {"dragged out and released outside", {{EventType::LeftMouseDragged, false}, {EventType::LeftMouseUp, false}}, false},
        {"dragged out and back in before the release",
            {{EventType::LeftMouseDragged, false}, {EventType::LeftMouseDragged, true}, {EventType::LeftMouseUp, true}}, true},
        {"dragged within, released just outside", {{EventType::LeftMouseDragged, true}, {EventType::LeftMouseUp, false}}, false},
        {"no release arrives", {{EventType::LeftMouseDragged, true}}, false},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        auto model = std::make_shared<SettingsModel>();
        Row made = row(model, "choice");
        ASSERT_TRUE(made.box && made.label);
        // The events that follow the press are queued before mouseDown is called, because the
        // tracking runs inside that call and reads them from the queue; posted afterwards, they
        // would come too late.
        for (const auto& [type, over] : step.events)
            post(type, over ? made.labelMiddle() : made.outside());
        made.label->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, made.labelMiddle(), 0, 0, 0, 1, 1));
        // The model starts at 0, so a single click leaves 1; a second click from the same press
        // would bring it back to 0 and fail here.
        EXPECT_EQ(model->choice, step.clicks ? 1 : 0);
        EXPECT_FALSE(made.box->buttonCell().isHighlighted()) << "the highlight goes when the tracking ends";
        // An empty queue also matters to the next case, which would otherwise track events left
        // over from this one.
        EXPECT_FALSE(Application::shared().nextEventMatchingMask(platform::appkit::kEventMaskAny, std::nullopt))
            << "the tracking took every event of the press";
    }
}

TEST(TNQXSystemCheckBoxButton, ADisabledBoxLeavesTheLabelItsOwnClickAndRefusesTheFocus)
{
    platform::testing::World world;
    widgettext::FixedAdvances advances;
    auto model = std::make_shared<SettingsModel>();
    Row made = row(model, "choice");
    ASSERT_TRUE(made.box && made.label);
    // These two are checked while the box is still enabled, so the refusals further down can be
    // put down to disabling it.
    EXPECT_TRUE(made.box->acceptsFirstResponder());
    EXPECT_TRUE(made.box->canBecomeKeyView());

    made.box->vlSetEnabled(false);
    EXPECT_FALSE(made.box->isEnabled());
    // The same release over the label clicked an enabled box in the test above; here it has to
    // have no effect.
    post(EventType::LeftMouseUp, made.labelMiddle());
    made.label->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, made.labelMiddle(), 0, 0, 0, 1, 1));
    EXPECT_EQ(model->choice, 0);
    // Finding the release still queued shows that no tracking loop ran, and taking it out leaves
    // the queue empty for later tests.
    EXPECT_TRUE(Application::shared().nextEventMatchingMask(platform::appkit::kEventMaskLeftMouseUp, std::nullopt))
        << "the label's own handling ran, and tracked nothing";
    made.box->performClick();
    EXPECT_EQ(model->choice, 0) << "a disabled box takes no click";
    // The press by assistive software is held to the same rule as a click, and answers false so
    // that the caller knows nothing was pressed.
    EXPECT_FALSE(made.box->accessibilityPerformPress());
    EXPECT_FALSE(made.box->acceptsFirstResponder());
    EXPECT_FALSE(made.box->canBecomeKeyView());
}

TEST(TNQXSystemCheckBoxButton, QxCanBecomeKeyViewFalseKeepsAnEnabledBoxOutOfTheKeyViewLoop)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    // The box is enabled in both passes, so whatever differs between them comes from the key
    // alone.
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        auto box = checkBox(Dictionary {{"qxCanBecomeKeyView", Value(allowed)}});
        window->contentView()->addSubview(box);
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(box->acceptsFirstResponder(), allowed);
        EXPECT_EQ(box->canBecomeKeyView(), allowed);
        // Each box leaves the window again, so the second pass does not share it with the first
        // box.
        box->removeFromSuperview();
    }
}

TEST(TNQXSystemCheckBoxButton, AssistiveSoftwareReadsACheckBoxWithTheMarkupsTextsAndPressesIt)
{
    platform::testing::World world;
    auto model = std::make_shared<SettingsModel>();
    // No row is built here: qxValueKey and the model set on the helper are enough to bind the box.
    // The two titles differ, so the label check shows that axTitle wins over qxTitle.
    auto told = checkBox(Dictionary {{"qxTitle", Value("Mute")}, {"axTitle", Value("Mute the speakers")},
        {"axHelp", Value("Turns Mute on or off.")}, {"qxValueKey", Value("choice")}});
    told->vlHelper().setModel(model);
    EXPECT_EQ(told->accessibilityRole(), platform::appkit::kAccessibilityCheckBoxRole);
    EXPECT_EQ(told->accessibilityLabel(), "Mute the speakers");
    EXPECT_EQ(told->accessibilityHelp(), "Turns Mute on or off.");
    EXPECT_EQ(told->accessibilityValue(), Value(int64_t(0)));
    // The press changes the state and reaches the model just as a click does, so the value read
    // out afterwards is 1 on both sides.
    EXPECT_TRUE(told->accessibilityPerformPress());
    EXPECT_EQ(told->accessibilityValue(), Value(int64_t(1)));
    EXPECT_EQ(model->choice, 1);

    // Help has no such fallback: without axHelp it stays absent, while the label falls back to
    // qxTitle.
    auto plain = checkBox(Dictionary {{"qxTitle", Value("Mute")}});
    EXPECT_EQ(plain->accessibilityLabel(), "Mute") << "without a markup title, the button's own";
    EXPECT_FALSE(plain->accessibilityHelp());
}

TEST(TNQXSystemCheckBoxButton, TheRowContentIsTheBoxThenAnIgnoredLabelSizedToItsText)
{
    const QXMarkupNode box = checkBoxNode("choice");
    // Without a label text the content is the box's node alone and unchanged, not a box followed
    // by an empty label.
    const auto alone = checkBoxRowContent(box, std::nullopt, 13);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0], box);

    // The size is 12 here, not the 13 of the built rows, so the font check below proves that the
    // argument is used.
    const auto labelled = checkBoxRowContent(box, "Start at login", 12);
    ASSERT_EQ(labelled.size(), 2u);
    EXPECT_EQ(labelled[0], box);
    const QXMarkupNode& label = labelled[1];
    EXPECT_EQ(keyText(label, "nsClass"), "@class(TNQXSystemCheckBoxLabelView)");
    // A press on the label is meant for the box, so the label must not drag the window; being
    // ignored keeps it out of what assistive software reads, where the box already stands for the
    // row.
    EXPECT_EQ(keyText(label, "qxCanMoveWindow"), "false");
    EXPECT_EQ(keyText(label, "axIsIgnored"), "true");
    EXPECT_EQ(QXMarkupFont::fromInfoValue(*label.attributes.find("qxFont")), (QXMarkupFont {12, platform::graphics::kFontWeightRegular}));
    // Asking a copy to fit its content on both axes changes nothing, which can only hold if the
    // label's node already has that setting.
    EXPECT_EQ(label, QXMarkupNode(label).fitContent(true, true)) << "sized to its text on both axes";
}

TEST(TNQXSystemCheckBoxButton, TheBoxIsDrawnFilledWhenOnOrMixedAndEmptyWhenOff)
{
    platform::testing::World world;
    platform::appkit::TextField::setMeasurer(nullptr);   // pango's glyphs
    struct Case {
        const char* name;
        int64_t state;
        bool filled;
    };
    const Case cases[] = {{"off", 0, false}, {"on", 1, true}, {"mixed", -1, true}};
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        auto model = std::make_shared<SettingsModel>();
        model->choice = step.state;
        Row made = row(model, "choice");
        ASSERT_TRUE(made.box);
        // The picture is made at two pixels per point, which is why the sample's coordinates are
        // doubled below.
        auto picture = made.box->cacheDisplayInRect(made.box->bounds(), 2);
        ASSERT_TRUE(picture.ok());
        // Left of the mark, halfway down the box: the fill itself.
        const CGRect box = made.box->buttonCell().switchBoxRect(made.box->bounds());
        // The sample is taken 15 % in from the left, clear of both the box's edge and the mark. An
        // 18-wide box at 0 would give 0.15 × 18 × 2 = 5.4, cut to pixel 5.
        const int x = int((box.origin.x + 0.15 * box.size.width) * 2);
        const int y = int((box.origin.y + 0.5 * box.size.height) * 2);
        // Rows are stride bytes apart, which may be more than the width times 4, so y goes by
        // stride and x by the four bytes of a pixel. Read as one 32-bit number, red is in bits 16
        // to 23 and blue in the lowest eight.
        const uint32_t pixel = *reinterpret_cast<const uint32_t*>(picture.value().data() + y * picture.value().stride() + x * 4);
        const int red = int((pixel >> 16) & 0xff), blue = int(pixel & 0xff);
        // Blue is high both in the filled box and in the empty one, so it cannot tell them apart;
        // red can, being below 60 only where the box is filled.
        EXPECT_GT(blue, 200);
        EXPECT_EQ(red < 60, step.filled) << "red " << red;
        // With the variable set, each state's whole row is also written as a picture to look at;
        // without it the test writes no files.
        if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
            auto whole = made.built.root->cacheDisplayInRect(made.built.root->bounds(), 2);
            ASSERT_TRUE(whole.ok());
            EXPECT_TRUE(whole.value().writePNG(std::string(folder) + "/check-box-row-" + step.name + ".png").ok());
        }
    }
}
