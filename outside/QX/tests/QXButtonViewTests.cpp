// QXButtonViewTests: the runtime's button clicked by a tracked press or by code, and the helper's accessibility
// answers, faces and children.
#include "QXButtonView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXTestModels.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// A model with a title and a face.
struct Titled : qxtest::Node {
    Titled()
    {
        registerKey("title", [this] { return platform::observation::AnyValue(title); });
        registerKey("face", [this] { return platform::observation::AnyValue(face); });
    }
    std::string title = "Speakers";
    std::shared_ptr<qxtest::Node> face = qxtest::Node::make("face");
};

} // namespace

TEST(QXButtonView, APressClicksWhenReleasedInsideAnEnabledUnlockedButton)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    auto button = std::make_shared<QXButtonView>(CGRectMake(10, 10, 40, 20));
    window->contentView()->addSubview(button);
    int clicks = 0;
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
        button->setEnabled(row.enabled);
        button->vlHelper().setLocked(row.locked);
        Application::shared().postEvent(Event::mouseEvent(EventType::LeftMouseUp, row.release, 0, 0, 0, 1, 1));
        button->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(20, 20), 0, 0, 0, 1, 1));
        EXPECT_EQ(clicks, row.clicks);
        EXPECT_FALSE(button->vlHelper().pressed());
        Application::shared().discardEventsMatchingMask(platform::appkit::kEventMaskLeftMouseUp);
    }
    EXPECT_EQ(pressedWhileTracking, std::vector<bool>{false}) << "the click comes after the press ended";
}

TEST(QXElement, AccessibilityAnswersComeFromPlainKeysThenBoundOnes)
{
    platform::testing::World world;
    auto model = std::make_shared<Titled>();
    struct Row { const char* name; Dictionary info; std::optional<std::string> title; bool element; };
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
    EXPECT_FALSE(std::make_shared<QXView>()->vlHelper().isAxElementWithDefault(false));
}

TEST(QXElement, AFaceBoundByKeyPathIsTheModelItHolds)
{
    platform::testing::World world;
    QXRegisterKeyPathOwner<qxtest::Node>();
    auto model = std::make_shared<Titled>();
    auto faced = std::make_shared<QXView>();
    ASSERT_TRUE(faced->vlSetInfo(infoOf({{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "face"}})}})).ok());
    faced->vlHelper().setModel(model);
    EXPECT_EQ(faced->vlHelper().model(), model->face);
    auto missing = std::make_shared<QXView>();
    ASSERT_TRUE(missing->vlSetInfo(infoOf({{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "nothing"}})}})).ok());
    missing->vlHelper().setModel(model);
    EXPECT_EQ(missing->vlHelper().model(), nullptr);
}

TEST(QXView, ChildrenSetReplaceTheSubviewsInOrder)
{
    platform::testing::World world;
    auto parent = std::make_shared<QXView>();
    auto a = View::create(), b = View::create(), old = View::create();
    parent->addSubview(old);
    parent->addSubview(a);
    parent->vlSetChildren({b, std::make_shared<platform::appkit::Responder>(), a});
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>>{b, a}));
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_TRUE(parent->vlHelper().isHelper()) << "made by code, not from markup";
}
