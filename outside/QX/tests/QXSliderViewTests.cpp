// QXSliderViewTests: the range, step, detents and knob the info gives; a drag that follows the pointer, snaps
// to a detent near it, registers its hook and commits once; the wheel, the arrow keys and assistive
// increments stepping within the range; the dragger the info names; and the assistive texts answered through
// the class's member table.
#include "QXSliderView.h"

#include <chrono>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXSliderDragger.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

namespace {

// The model observes its own commits, so a test can tell a value written during a drag from one
// committed at its end.
class Level : public QXModelTree, private QXModelObserver {
public:
    Level()
    {
        setRegisteringClass("Level");
        registerKey(
            "level", [this] { return AnyValue(level); },
            [this](const AnyValue& written) {
                // A value that is not a double gives a null pointer. The write is then refused,
                // with level and writes left as they were.
                const auto* number = written.get<double>();
                if (!number)
                    return false;
                level = *number;
                // Records only what comes in through the key. Tests that set level directly leave
                // no trace here and have to call modelChanged themselves.
                writes.push_back(level);
                return true;
            });
        addCommitObserver(*this);
    }
    // Taken off before the base classes are destroyed, while the observer is still whole.
    ~Level() override { removeObserver(*this); }
    double level = 0;
    std::vector<double> writes;
    int commits = 0;

private:
    void modelDidCommit(QXModelBase&) override { ++commits; }
};

// A slider 220 points wide (200 of travel for its 20-point knob) over 0…1, bound to "level".
class Sliding : public ::testing::Test {
protected:
    Sliding() { make(Dictionary {}); }
    // This body runs before the members are destroyed, so whatever falls due in that second still
    // finds the slider and the model alive.
    ~Sliding() override { world.advance(1s); }

    // May be called again within a test: it replaces the slider but keeps the model, whose level,
    // writes and commits carry over.
    void make(Dictionary extra)
    {
        Dictionary keys {{"nsClass", Value(QXClass("QXSliderView"))}, {"qxValueKey", "level"},
            {"qxRangeMin", 0.0}, {"qxRangeMax", 1.0}};
        // The extra keys are set last, so they replace the defaults of the same name.
        for (const auto& [key, value] : extra)
            keys.set(key, value);
        auto made = vlObjectFromInfo<QXSliderView>(QXInfo::infoWithDictionary(Value(keys)), "QXView");
        platform::check(made.ok(), "a slider");
        slider = made.value();
        slider->setFrame(CGRectMake(0, 0, 220, 32));
        vlAttachViewsToModel(*slider, model);
    }
    // The pointer over the knob's centre for `value`.
    static Event mouse(EventType type, double value)
    {
        // The 10 is half the knob, so value 0 lies at x = 10 and value 1 at x = 210. For 0.2 it is
        // 10 + 40 = 50. The y of 16 is the middle of the 32-point height.
        return Event::mouseEvent(type, CGPointMake(10 + 200 * value, 16), 0, 0, 0, 1, 1);
    }

    // Declared first, so it is destroyed last, after the slider and the model.
    platform::testing::World world;
    std::shared_ptr<Level> model = std::make_shared<Level>();
    std::shared_ptr<QXSliderView> slider;
};

} // namespace

TEST_F(Sliding, ReadsItsRangeStepDetentsAndKnobFromTheInfo)
{
    EXPECT_EQ(slider->stepSize(), 0.05);
    EXPECT_TRUE(slider->detents().empty());
    EXPECT_FALSE(slider->defaultViewValue());

    // The detent text is split at its commas and trimmed. The x and the empty piece after the last
    // comma are dropped, and 0.5 and -1 keep the order they were written in. The default value is
    // kept as given and need not be a number.
    make(Dictionary {{"qxRangeMin", 2.0}, {"qxRangeMax", -2.0}, {"qxStepSize", 0.5},
        {"qxDefaultValue", "loud"}, {"qxDetents", " 0.5, x,-1 ,"},
        {"qxLogicalKnobSize", Dictionary {{"w", 12.0}, {"h", 8.0}}}});
    EXPECT_EQ(slider->rangeMin(), -2); // upside down, read the right way up
    EXPECT_EQ(slider->rangeMax(), 2);
    EXPECT_EQ(slider->stepSize(), 0.5);
    EXPECT_EQ(slider->detents(), (std::vector<double> {0.5, -1}));
    EXPECT_EQ(slider->defaultViewValue(), Value("loud"));
    EXPECT_EQ(slider->knobSize().width, 12);

    // Detents may also come as an array, where an entry that is not a number is skipped in the
    // same way.
    make(Dictionary {{"qxDetents", Array {Value(0.25), Value("no"), Value(0.75)}}});
    EXPECT_EQ(slider->detents(), (std::vector<double> {0.25, 0.75}));
}

TEST_F(Sliding, ShowsTheModelValueClampedWithTheKnobAtItsPlace)
{
    struct Row {
        const char* name;
        double level;
        double knob;
        double knobX;
    };
    // The knob's x is its value times the 200 points of travel: 0.25 gives 50. Values of 3 and -1
    // are held at the ends for display, at 200 and 0.
    const Row rows[] = {
        {"inside", 0.25, 0.25, 50},
        {"above", 3.0, 1.0, 200},
        {"below", -1.0, 0.0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->level = row.level;
        model->modelChanged();
        EXPECT_EQ(slider->knobValue(), row.knob);
        // The value is right at once, but the rectangle is read only after a second of the world's
        // clock, to give the knob time to arrive. Its y of 6 centres 20 points in the height of
        // 32.
        world.advance(1s);
        EXPECT_DOUBLE_EQ(slider->knobRect().origin.x, row.knobX);
        EXPECT_DOUBLE_EQ(slider->knobRect().origin.y, 6);
    }
}

TEST_F(Sliding, ADragFollowsThePointerSnapsNearADetentAndCommitsOnce)
{
    make(Dictionary {{"qxDetents", "0.5"}});
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.2));
    // Pressing already writes the value under the pointer, before any movement, but does not
    // commit it.
    EXPECT_NEAR(model->level, 0.2, 1e-9);
    EXPECT_EQ(model->commits, 0);
    auto hook = QXEventHook::registeredHook();
    ASSERT_TRUE(hook);
    EXPECT_TRUE(hook->isDirectValueManipulation());

    // 3 points from the detent snaps; 5 points does not.
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.5 + 3.0 / 200));
    // Compared exactly, since snapping writes the detent itself and not the pointer's 0.515. Five
    // points away, the pointer's own 0.525 is written.
    EXPECT_EQ(model->level, 0.5);
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 0.5 + 5.0 / 200));
    EXPECT_NEAR(model->level, 0.525, 1e-9);
    // Past the end: the top of the range.
    slider->mouseDragged(mouse(EventType::LeftMouseDragged, 1.4));
    EXPECT_EQ(model->level, 1.0);
    EXPECT_EQ(model->commits, 0);

    // Releasing commits once for the whole drag, however many values were written on the way, then
    // gives up the hook and the dragger.
    slider->mouseUp(mouse(EventType::LeftMouseUp, 1.4));
    EXPECT_EQ(model->commits, 1);
    EXPECT_EQ(model->level, 1.0);
    EXPECT_FALSE(QXEventHook::registeredHook());
    EXPECT_FALSE(slider->activeDragger());
}

TEST_F(Sliding, ALockedOrDisabledSliderTakesNoDrag)
{
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "disabled");
        // A new slider for each round, so the lock of the first does not hide whether disabling
        // works by itself.
        make(Dictionary {});
        if (locked)
            slider->vlHelper().setLocked(true);
        else
            slider->vlSetEnabled(false);
        slider->mouseDown(mouse(EventType::LeftMouseDown, 0.7));
        EXPECT_FALSE(slider->activeDragger());
        // The model is shared by both rounds, so an empty list at the end means that neither
        // slider wrote to it.
        EXPECT_TRUE(model->writes.empty());
    }
}

TEST_F(Sliding, TheWheelKeysAndIncrementsStepWithinTheRange)
{
    struct Row {
        const char* name;
        double from;
        std::function<void(QXSliderView&)> act;
        double to;
    };
    auto key
        = [](uint16_t code) { return Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "", "", false, code); };
    // One wheel event makes one step of 0.05 whatever its size: a delta of 2 leads to 0.55. With
    // -3 across and 1 up, the larger delta decides, so the value falls to 0.45. A step that would
    // leave the range stops at its end: 0.98 + 0.05 becomes 1, and 0.01 - 0.05 becomes 0.
    const Row rows[] = {
        {"wheel up", 0.5, [](QXSliderView& s) { s.scrollWheel(Event::scrollEvent({}, 0, 0, 2, true, 0)); },
            0.55},
        {"wheel left", 0.5, [](QXSliderView& s) { s.scrollWheel(Event::scrollEvent({}, 0, -3, 1, true, 0)); },
            0.45},
        {"right arrow", 0.5, [&](QXSliderView& s) { s.keyDown(key(platform::appkit::kVK_RightArrow)); },
            0.55},
        {"down arrow", 0.5, [&](QXSliderView& s) { s.keyDown(key(platform::appkit::kVK_DownArrow)); }, 0.45},
        {"up arrow at the top", 0.98, [&](QXSliderView& s) { s.keyDown(key(platform::appkit::kVK_UpArrow)); },
            1.0},
        {"increment", 0.5, [](QXSliderView& s) { s.accessibilityPerformIncrement(); }, 0.55},
        {"decrement at the bottom", 0.01, [](QXSliderView& s) { s.accessibilityPerformDecrement(); }, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->level = row.from;
        model->modelChanged();
        // The rows share one model, so the count is taken just before the action. Unlike a drag,
        // each step commits at once.
        const int commits = model->commits;
        row.act(*slider);
        EXPECT_NEAR(model->level, row.to, 1e-9);
        EXPECT_EQ(model->commits, commits + 1);
    }
    // A locked slider steps nowhere.
    slider->vlHelper().setLocked(true);
    // The last row left the level at 0, so a step that got through the lock would show as 0.05.
    EXPECT_FALSE(slider->accessibilityPerformIncrement());
    EXPECT_NEAR(model->level, 0.0, 1e-9);
}

TEST_F(Sliding, AnIncrementIsAnnounced)
{
    // The list of posted notifications is shared by the process, so what came before, such as from
    // making the slider, is cleared first.
    platform::appkit::AccessibilityNotifications::reset();
    slider->accessibilityPerformIncrement();
    const auto posted = platform::appkit::AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityValueChangedNotification);
}

TEST_F(Sliding, MakesTheDraggerTheInfoNames)
{
    // Adds nothing to the plain dragger. Its type alone tells the test which maker was used.
    class Marked : public QXSliderDragger { };
    auto cls = QXClass("QXSliderDragger");
    ASSERT_TRUE(cls);
    auto marked
        = platform::runtime::ClassRegistry::declareClass("QXSliderViewTestsDragger", "QXSliderDragger");
    // The registered class stands for the C++ type through this maker, so the info can name the
    // dragger without the slider knowing Marked.
    marked->setMaker([] { return std::make_shared<Marked>(); });
    make(Dictionary {{"qxDragger", Dictionary {{"nsClass", Value(marked)}}}});
    EXPECT_TRUE(std::dynamic_pointer_cast<Marked>(slider->makeDragger()));

    // A class that makes no slider dragger gives the plain one.
    make(Dictionary {{"qxDragger", Dictionary {{"nsClass", Value(QXClass("QXDragger"))}}}});
    auto plain = slider->makeDragger();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::dynamic_pointer_cast<Marked>(plain));
}

TEST_F(Sliding, AnswersAssistiveTechnologiesThroughItsClassMembers)
{
    make(Dictionary {{"axTitle", "Volume"}, {"axValue", "50 %"}, {"axRoleDescription", "level"}});
    EXPECT_EQ(slider->accessibilityRole(), platform::appkit::kAccessibilitySliderRole);
    EXPECT_EQ(slider->accessibilityTitle(), "Volume");
    EXPECT_EQ(slider->accessibilityValueDescription(), "50 %");
    EXPECT_EQ(slider->accessibilityRoleDescription(), "level");

    // The drawing view states the title, the slider its value description.
    auto sliderClass = QXClass("QXSliderView");
    // Asks about members the class defines itself. The slider answered its title above, so that
    // answer has to come from a class further up.
    EXPECT_FALSE(MemberTable::defines(*sliderClass, "accessibilityTitle"));
    EXPECT_TRUE(MemberTable::defines(*sliderClass, "accessibilityValueDescription"));

    // A member added to the class reaches every slider.
    // Made once per process: a class name is registered for good.
    auto cls = platform::runtime::ClassRegistry::lookUpClass("QXSliderViewTestsSlider");
    if (!cls) {
        // The new class inherits the slider's members. It is allocated and registered first, and
        // only then gets a title of its own, which shows that a member can still be added to a
        // registered class.
        cls = MemberTable::allocateClassPair(sliderClass, "QXSliderViewTestsSlider");
        ASSERT_TRUE(cls);
        MemberTable::registerClassPair(cls);
        MemberTable::add(*cls, "accessibilityTitle",
            Implementation::make<QXAccessibilityTextMember>(
                [](const platform::appkit::View&) { return std::optional<std::string>("Replaced"); },
                kQXObjectMemberTypes));
    }
    class Named : public QXSliderView {
    public:
        // Ties the C++ type to the registered class, so that looking up a member for this object
        // starts at the new class.
        std::string className() const override { return "QXSliderViewTestsSlider"; }
    };
    auto named = std::make_shared<Named>();
    (void)named->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"axTitle", "Volume"}})));
    // The added member wins over the axTitle in the info. The fixture's slider is of the parent
    // class and keeps "Volume", so the addition did not travel upwards.
    EXPECT_EQ(named->accessibilityTitle(), "Replaced");
    EXPECT_EQ(slider->accessibilityTitle(), "Volume");
}
