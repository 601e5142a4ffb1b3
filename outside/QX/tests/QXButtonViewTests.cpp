// QXButtonViewTests: the runtime's button clicked by a tracked press or by code, a toggle writing its model, the
// button's painters drawn; and the helper's accessibility answers, faces and children.
#include "QXButtonView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"

#include "platform/Foundation/Check.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXTestModels.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::graphics::Pixel;
using platform::observation::AnyValue;
using platform::foundation::Value;

namespace {

// Turns a literal dictionary into the info that views are configured from, so the tests can write
// markup inline.
std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// A model with a title and a face.
struct Titled : qxtest::Node {
    Titled()
    {
        registerKey("title", [this] { return platform::observation::AnyValue(title); });
        // The value is held as a shared_ptr to qxtest::Node, the type the face test registers as a
        // key path owner before binding through this key.
        registerKey("face", [this] { return platform::observation::AnyValue(face); });
    }
    std::string title = "Speakers";
    std::shared_ptr<qxtest::Node> face = qxtest::Node::make("face");
};

// A switch, a level and a chosen tab, each writable, with the commits it heard.
struct Toggled : qxtest::Node {
    Toggled()
    {
        registerKey("isOn", [this] { return AnyValue(isOn); }, [this](const AnyValue& v) { return take(v, isOn); });
        registerKey("level", [this] { return AnyValue(level); }, [this](const AnyValue& v) { return take(v, level); });
        registerKey("tab", [this] { return AnyValue(tab); }, [this](const AnyValue& v) { return take(v, tab); });
    }
    // Writes the field only if the value holds a T. Otherwise the field stays as it was and false
    // goes back through the key's setter as a refusal.
    template<class T>
    static bool take(const AnyValue& value, T& into)
    {
        const auto* held = value.get<T>();
        if (held)
            into = *held;
        return held != nullptr;
    }
    bool isOn = false;
    int level = 0;
    std::string tab = "general";
};

// Makes the button through the markup path, not its constructor, so painters, type and value key
// are read from the info. The class descriptor is added here, and rows need to give only what they
// vary.
std::shared_ptr<QXButtonView> buttonFrom(Dictionary info)
{
    info.set(Value("nsClass"), Value(QXClass("QXButtonView")));
    auto made = vlObjectFromInfo<QXButtonView>(infoOf(std::move(info)), "QXView");
    platform::check(made.ok(), "a button");
    return made.value();
}

} // namespace

TEST(QXButtonView, APressClicksWhenReleasedInsideAnEnabledUnlockedButton)
{
    platform::testing::World world;
    // A borderless window has no title bar, so window points are also content points. The button
    // covers x 10 to 50 and y 10 to 30: (20, 20) falls inside it and (150, 80) outside.
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    auto button = std::make_shared<QXButtonView>(CGRectMake(10, 10, 40, 20));
    window->contentView()->addSubview(button);
    int clicks = 0;
    // Filled by the click handler, so it holds the pressed state at the moment of the click. Only
    // the first row clicks, which is why a single false is expected at the end.
    std::vector<bool> pressedWhileTracking;
    button->setClickHandler([&](QXButtonView& clicked) {
        ++clicks;
        pressedWhileTracking.push_back(clicked.vlHelper().pressed());
    });
    struct Row { const char* name; CGPoint release; bool enabled; bool locked; int clicks; };
    const Row rows[] = {
        {"released inside", CGPointMake(20, 20), true, false, 1},
        {"released outside", CGPointMake(150, 80), true, false, 0},
        {"disabled", CGPointMake(20, 20), false, false, 0},
        {"locked", CGPointMake(20, 20), true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clicks = 0;
        // Both flags are set for every row because all rows share the one button.
        button->setEnabled(row.enabled);
        button->vlHelper().setLocked(row.locked);
        // The release is queued before the press is sent, because mouseDown follows the press to
        // its end within the call and needs the release to be waiting.
        Application::shared().postEvent(Event::mouseEvent(EventType::LeftMouseUp, row.release, 0, 0, 0, 1, 1));
        button->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(20, 20), 0, 0, 0, 1, 1));
        EXPECT_EQ(clicks, row.clicks);
        EXPECT_FALSE(button->vlHelper().pressed());
        // A disabled or locked button may leave the release in the queue, where the next row's
        // press would pick it up.
        Application::shared().discardEventsMatchingMask(platform::appkit::kEventMaskLeftMouseUp);
    }
    EXPECT_EQ(pressedWhileTracking, std::vector<bool>{false}) << "the click comes after the press ended";
}

TEST(QXElement, AccessibilityAnswersComeFromPlainKeysThenBoundOnes)
{
    platform::testing::World world;
    auto model = std::make_shared<Titled>();
    struct Row { const char* name; Dictionary info; std::optional<std::string> title; bool element; };
    // The first row gives both a plain and a bound title, and the plain one wins. It says nothing
    // about being ignored, so its true is the default passed in; the last row turns that same
    // default into false.
    const Row rows[] = {
        {"a plain title", {{"axTitle", "Mute"}, {"axTitleKeyPath", "title"}}, "Mute", true},
        {"a bound title", {{"axTitleKeyPath", "title"}, {"axIsIgnored", false}}, "Speakers", true},
        {"nothing, ignored", {{"axIsIgnored", true}}, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = std::make_shared<QXView>();
        ASSERT_TRUE(view->vlSetInfo(infoOf(row.info)).ok());
        view->vlHelper().setModel(model);
        EXPECT_EQ(view->vlHelper().axTitle(), row.title);
        EXPECT_EQ(view->vlHelper().isAxElementWithDefault(true), row.element);
    }
    // Without any info the caller's default comes back unchanged, here false.
    EXPECT_FALSE(std::make_shared<QXView>()->vlHelper().isAxElementWithDefault(false));
}

TEST(QXElement, AFaceBoundByKeyPathIsTheModelItHolds)
{
    platform::testing::World world;
    // The face is reached through a key path over qxtest::Node, so that type is registered before
    // the binding is used.
    QXRegisterKeyPathOwner<qxtest::Node>();
    auto model = std::make_shared<Titled>();
    auto faced = std::make_shared<QXView>();
    ASSERT_TRUE(faced->vlSetInfo(infoOf({{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "face"}})}})).ok());
    faced->vlHelper().setModel(model);
    // The view was given the outer model but answers with its face, as the info asks.
    EXPECT_EQ(faced->vlHelper().model(), model->face);
    auto missing = std::make_shared<QXView>();
    ASSERT_TRUE(missing->vlSetInfo(infoOf({{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "nothing"}})}})).ok());
    missing->vlHelper().setModel(model);
    // A key path that leads nowhere leaves the view without a model; it does not fall back to the
    // one that was set.
    EXPECT_EQ(missing->vlHelper().model(), nullptr);
}

TEST(QXView, ChildrenSetReplaceTheSubviewsInOrder)
{
    platform::testing::World world;
    auto parent = std::make_shared<QXView>();
    auto a = View::create(), b = View::create(), old = View::create();
    parent->addSubview(old);
    parent->addSubview(a);
    // The list mixes three cases: b is new, the responder is no view and is passed over, and a is
    // already a subview but has to move behind b. The view left out, old, is detached.
    parent->vlSetChildren({b, std::make_shared<platform::appkit::Responder>(), a});
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, a}));
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_TRUE(parent->vlHelper().isHelper()) << "made by code, not from markup";
}

TEST(QXButtonView, AToggleWritesTheNegationOfItsValueAndCommitsBeforeItsClickHandlerRuns)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        // Puts the model into its starting state before the button is attached; the matching after
        // function reads the result back as text, so one row type serves a bool, an int and a
        // string.
        std::function<void(Toggled&)> before;
        std::function<std::string(const Toggled&)> after;
        std::string expected;
        bool commits;
    };
    auto onOff = [](const Toggled& m) { return std::string(m.isOn ? "on" : "off"); };
    auto level = [](const Toggled& m) { return std::to_string(m.level); };
    // A toggle with a segment value writes that value instead of a negation. The last row has no
    // toggle type, so its click leaves the model alone and commits nothing.
    const Row rows[] = {
        {"off turns on", {{"qxButtonType", "toggle"}, {"qxValueKey", "isOn"}}, [](Toggled&) { }, onOff, "on", true},
        {"on turns off", {{"qxButtonType", "toggle"}, {"qxValueKey", "isOn"}}, [](Toggled& m) { m.isOn = true; }, onOff,
            "off", true},
        {"a zero level becomes one", {{"qxButtonType", "toggle"}, {"qxValueKey", "level"}}, [](Toggled&) { }, level, "1",
            true},
        {"a non-zero level becomes zero", {{"qxButtonType", "toggle"}, {"qxValueKey", "level"}},
            [](Toggled& m) { m.level = 3; }, level, "0", true},
        {"a segment chooses its value", {{"qxButtonType", "toggle"}, {"qxValueKey", "tab"}, {"qxSegmentValue", "audio"}},
            [](Toggled&) { }, [](const Toggled& m) { return m.tab; }, "audio", true},
        {"a plain button writes nothing", {{"qxValueKey", "isOn"}}, [](Toggled&) { }, onOff, "off", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = std::make_shared<Toggled>();
        row.before(*model);
        std::vector<std::string> log;
        qxtest::Recorder recorder("heard", log);
        // The model is handed the recorder by reference, so it is removed again at the end of the
        // row, before the recorder goes out of scope.
        model->addCommitObserver(recorder);
        auto button = buttonFrom(row.info);
        vlAttachViewsToModel(*button, model);
        std::string seenByHandler;
        // Reads the model while the handler runs, which shows that the new value is already in
        // place by then. It also proves the handler ran for the plain button: a skipped call would
        // leave an empty text, not "off".
        button->setClickHandler([&](QXButtonView&) { seenByHandler = row.after(*model); });
        button->performClick(nullptr);
        EXPECT_EQ(row.after(*model), row.expected);
        EXPECT_EQ(seenByHandler, row.expected);
        EXPECT_EQ(!log.empty(), row.commits);
        model->removeObserver(recorder);
    }

    // A locked or disabled toggle writes nothing.
    auto model = std::make_shared<Toggled>();
    auto button = buttonFrom({{"qxButtonType", "toggle"}, {"qxValueKey", "isOn"}});
    vlAttachViewsToModel(*button, model);
    button->vlHelper().setLocked(true);
    button->performClick(nullptr);
    // The lock is lifted before the button is disabled, so the second click is stopped by the
    // disabled state alone.
    button->vlHelper().setLocked(false);
    button->setEnabled(false);
    button->performClick(nullptr);
    EXPECT_FALSE(model->isOn);
}

TEST(QXButtonView, DrawsItsBackAndForePaintersInTheirStyles)
{
    platform::testing::World world;
    // Opaque colours, compared exactly with the drawn pixels.
    constexpr Pixel kRed{255, 0, 0, 255};
    constexpr Pixel kGreen{0, 255, 0, 255};
    constexpr Pixel kBlue{0, 0, 255, 255};
    // Back red over everything, blue while on; fore green over the right half.
    auto button = buttonFrom({{"qxButtonType", "toggle"}, {"qxValueKey", "isOn"}, {"qxUseOnStyle", true},
        {"qxBackPainter", Dictionary{{"qxFillColor", "#FF0000"}, {"on", Dictionary{{"qxFillColor", "#0000FF"}}}}},
        {"qxForePainter", Dictionary{{"qxFillColor", "#00FF00"}, {"qxInsets", Dictionary{{"l", 20}}}}}});
    auto model = std::make_shared<Toggled>();
    vlAttachViewsToModel(*button, model);
    // With a width of 40, the left inset of 20 leaves the fore painter x 20 to 40. The pixel at x
    // 5 therefore shows only the back and the one at x 30 the fore painter on top of it.
    button->setFrame(CGRectMake(0, 0, 40, 10));
    auto drawn = button->cacheDisplayInRect(button->bounds(), 1);
    ASSERT_TRUE(drawn.ok());
    EXPECT_EQ(drawn->pixel(5, 5), kRed);
    EXPECT_EQ(drawn->pixel(30, 5), kGreen);
    // The click changes the model, and the button's style follows from the value it is bound to.
    // The fore painter has no "on" entry, so its green is expected in both states. The earlier
    // bitmap is a snapshot, hence the second drawing.
    button->performClick(nullptr);
    drawn = button->cacheDisplayInRect(button->bounds(), 1);
    ASSERT_TRUE(drawn.ok());
    EXPECT_EQ(drawn->pixel(5, 5), kBlue) << "the toggle turned on";
    EXPECT_EQ(drawn->pixel(30, 5), kGreen);
}
