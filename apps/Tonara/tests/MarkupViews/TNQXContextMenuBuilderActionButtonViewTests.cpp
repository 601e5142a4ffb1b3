// TNQXContextMenuBuilderActionButtonViewTests: the click queued before the context menu opened dropped, the menu made
// from the helper's items, and the checked state read from the model: unchecked, never an error, wherever the key path
// fails, announced only when it flips.
#include "TNQXContextMenuBuilderActionButtonView.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/Dispatch/testing/World.h"

#include "QXBuilderAction.h"
#include "QXElement.h"
#include "QXGestures.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::AccessibilityNotifications;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

using Button = TNQXContextMenuBuilderActionButtonView;

// A part of the model whose undefined keys must never be asked for: the
// platform's own answer to one is an exception.
class Routing : public QXModelTree {
public:
    Routing()
    {
        setRegisteringClass("Routing");
        registerKey("enabled", [this] { return AnyValue(enabled); });
    }
    bool enabled = true;
    mutable std::vector<std::string> undefinedAsked;

protected:
    AnyValue valueForUndefinedKey(const std::string& key) const override
    {
        undefinedAsked.push_back(key);
        return AnyValue();
    }
};

class Source : public QXModelTree {
public:
    Source()
    {
        QXRegisterKeyPathOwner<Routing>();
        setRegisteringClass("Source");
        registerKey("muted", [this] { return AnyValue(muted); });
        registerKey("name", [] { return AnyValue(Value("Music")); });
        registerKey("routing", [this] { return AnyValue(routing); });
    }
    void setMuted(bool value)
    {
        muted = value;
        modelChanged();
    }
    bool muted = false;
    std::shared_ptr<Routing> routing = std::make_shared<Routing>();
    mutable std::vector<std::string> undefinedAsked;

protected:
    AnyValue valueForUndefinedKey(const std::string& key) const override
    {
        undefinedAsked.push_back(key);
        return AnyValue();
    }
};

class ContextMenuButton : public ::testing::Test {
protected:
    ContextMenuButton() { AccessibilityNotifications::reset(); }
    ~ContextMenuButton() override
    {
        if (window)
            window->close();
        world.runUntilIdle();
    }

    std::shared_ptr<Button> button(Dictionary info)
    {
        auto made = std::make_shared<Button>(CGRectMake(10, 10, 60, 24));
        info.set("qxBuilderAction", Value(QXBuilderAction::initWithBlock([this] { ++presses; })));
        EXPECT_TRUE(made->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok());
        return made;
    }
    std::shared_ptr<Button> bound(const std::string& keyPath)
    {
        auto made = button({{"axCheckedKeyPath", Value(keyPath)}});
        vlAttachViewsToModel(*made, model);
        return made;
    }
    size_t valueNotices(const std::shared_ptr<Button>& view) const
    {
        size_t count = 0;
        for (const auto& posted : AccessibilityNotifications::posted())
            count += posted.name == platform::appkit::kAccessibilityValueChangedNotification
                && posted.element.viewElement() == view;
        return count;
    }

    platform::testing::World world;
    std::shared_ptr<Source> model = std::make_shared<Source>();
    std::shared_ptr<platform::appkit::Window> window;
    int presses = 0;
};

Event mouseDownAt(double timestamp)
{
    return Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(20, 20), 0, timestamp, 0, 1, 1);
}

} // namespace

TEST_F(ContextMenuButton, TheCheckedStateIsUncheckedWhereverTheKeyPathFails)
{
    struct Case {
        const char* name;
        std::string keyPath;
        bool muted;
        int64_t value;
    };
    const Case cases[] = {
        {"a Boolean, true", "muted", true, 1},
        {"a Boolean, false", "muted", false, 0},
        {"through a part of the model", "routing.enabled", false, 1},
        {"the first key missing", "volume", true, 0},
        {"a later key missing", "routing.volume", true, 0},
        {"a key below a value that has none", "muted.more", true, 0},
        {"not a number", "name", true, 0},
        {"an object", "routing", true, 0},
        {"empty", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->muted = c.muted;
        auto view = bound(c.keyPath);
        EXPECT_EQ(view->contextMenuIsChecked(), c.value == 1);
        EXPECT_EQ(view->accessibilityValue(), Value(c.value));
        EXPECT_EQ(view->accessibilityRole(), "AXCheckBox");
    }
    EXPECT_TRUE(model->undefinedAsked.empty()) << "no key a model lacks is ever asked of it";
    EXPECT_TRUE(model->routing->undefinedAsked.empty()) << "nor of a part of it";

    auto unbound = button({{"axCheckedKeyPath", "muted"}});
    EXPECT_FALSE(unbound->contextMenuIsChecked()) << "no model";
}

TEST_F(ContextMenuButton, WithoutACheckedKeyPathItIsAnOrdinaryButton)
{
    auto plain = button({});
    EXPECT_EQ(plain->accessibilityRole(), "AXButton");
    EXPECT_EQ(plain->accessibilityRoleDescription(), "button");
    EXPECT_FALSE(plain->contextMenuIsChecked());
    EXPECT_EQ(bound("muted")->accessibilityRoleDescription(), "Toggle Button");
    auto described = button({{"axCheckedKeyPath", "muted"}, {"axRoleDescription", "mute toggle"}});
    EXPECT_EQ(described->accessibilityRoleDescription(), "mute toggle");
}

TEST_F(ContextMenuButton, OnlyAFlipAfterTheFirstUpdateIsAnnounced)
{
    auto view = bound("muted");   // Attaching updates once.
    EXPECT_EQ(view->postedChecked(), false);
    EXPECT_EQ(valueNotices(view), 0u) << "the first update only notes the state";
    view->vlHelper().updateView();
    EXPECT_EQ(valueNotices(view), 0u) << "unchanged";
    model->setMuted(true);   // The model's change updates the view.
    EXPECT_EQ(valueNotices(view), 1u);
    EXPECT_EQ(view->postedChecked(), true);
    view->vlHelper().updateView();
    EXPECT_EQ(valueNotices(view), 1u);
}

TEST_F(ContextMenuButton, AClickQueuedBeforeTheMenuOpenedIsDropped)
{
    auto view = button({});
    window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    window->contentView()->addSubview(view);
    const Event secondary = Event::mouseEvent(EventType::RightMouseDown, CGPointMake(20, 20), 0, 0, 0, 1, 1);
    EXPECT_FALSE(view->menuForEvent(secondary)) << "no items, no menu";
    EXPECT_EQ(view->contextMenuOpenedAt(), 0);

    std::vector<std::string> chosen;
    auto mute = QXMenuItem::itemWithTitle("Mute", Value(1));
    mute->setAction([&](const QXMenuItem& item) { chosen.push_back(item.title()); });
    view->vlHelper().setContextMenu({mute, QXMenuItem::separatorItem(), QXMenuItem::itemWithTitle("Rename", Value(2))});
    world.advance(2s);
    const double queuedAt = platform::dispatch::systemUptime();
    world.advance(100ms);
    auto menu = view->menuForEvent(secondary);
    ASSERT_TRUE(menu);
    EXPECT_EQ(view->contextMenuOpenedAt(), platform::dispatch::systemUptime());
    ASSERT_EQ(menu->items().size(), 3u);
    EXPECT_EQ(menu->items()[0]->title(), "Mute");
    EXPECT_TRUE(menu->items()[1]->isSeparatorItem());
    view->performAction(Button::kChooseContextMenuItemAction, menu->items()[0]->sender());
    EXPECT_EQ(chosen, std::vector<std::string>{"Mute"});

    Application::shared().postEvent(Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(20, 20), 0, queuedAt, 0, 1, 1));
    view->mouseDown(mouseDownAt(queuedAt));
    EXPECT_EQ(presses, 0) << "the click that closed the menu";
    world.advance(1s);
    const double later = platform::dispatch::systemUptime();
    Application::shared().postEvent(Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(20, 20), 0, later, 0, 1, 1));
    view->mouseDown(mouseDownAt(later));
    EXPECT_EQ(presses, 1);
}

TEST_F(ContextMenuButton, ASecondaryClickPopsTheMenuUpWhereItWas)
{
    auto view = button({});
    window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    window->contentView()->addSubview(view);
    platform::appkit::resetMenuPopUps();
    const Event secondary = Event::mouseEvent(EventType::RightMouseDown, CGPointMake(30, 25), 0, 0, 0, 1, 1);
    view->rightMouseDown(secondary);
    EXPECT_TRUE(platform::appkit::menuPopUps().empty()) << "no items, no menu";

    view->vlHelper().setContextMenu({QXMenuItem::itemWithTitle("Mute", Value(1))});
    world.advance(1s);
    std::shared_ptr<platform::appkit::Menu> shown;
    platform::dispatch::RunLoop::main().perform([&] {
        ASSERT_FALSE(platform::appkit::menuPopUps().empty());
        shown = platform::appkit::menuPopUps().back().menu.lock();
        ASSERT_TRUE(shown);
        shown->cancelTracking();
    });
    view->rightMouseDown(secondary);
    ASSERT_EQ(platform::appkit::menuPopUps().size(), 1u);
    const auto& record = platform::appkit::menuPopUps().back();
    EXPECT_EQ(record.view.lock(), view);
    EXPECT_EQ(record.location, view->convertPointFromView(secondary.locationInWindow, nullptr));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->items().front()->title(), "Mute");
    EXPECT_EQ(view->contextMenuOpenedAt(), platform::dispatch::systemUptime());
    platform::appkit::resetMenuPopUps();
}
