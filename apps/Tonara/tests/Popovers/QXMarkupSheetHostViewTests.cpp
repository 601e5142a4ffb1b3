// QXMarkupSheetHostViewTests: a sheet host presenting on its window once per run-loop step, a host placed in a window
// later, the sheet's size and accessibility title, the outside clicks that end it, the first click after switching
// back, the parent's sheet look, and how leaving the window and deallocation end it.
#include "QXMarkupSheetHostView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXMarkupPalette.h"
#include "QXModelBase.h"
#include "TNQXWindow.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Stands in for the application's model with one bound key. Changes made by a test go through
// set() or the field, and values written back by the host go through the key's setter, which keeps
// the two apart.
class Presenting : public QXModelBase {
public:
    Presenting()
    {
        registerKey("presented", [this] { return AnyValue(presented); }, [this](const AnyValue& value) {
            // A value of another type is refused with false and leaves both the flag and the
            // record untouched.
            const auto* flag = value.get<bool>();
            if (!flag)
                return false;
            presented = *flag;
            // Records write-backs alone, since set() does not come through here; a test can
            // therefore count what the host wrote.
            writes.push_back(*flag);
            return true;
        });
    }
    // The value is stored before observers are told, so one that reads the key in response gets
    // the new value.
    void set(bool value)
    {
        presented = value;
        modelChanged();
    }
    bool presented = false;
    std::vector<bool> writes;
};

// Content with a known size, for tests that need a sheet but not what is in it.
Dictionary block(double width, double height)
{
    return Dictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(Dictionary {{"sizex", Value(width)}, {"sizey", Value(height)}})},
    };
}

Dictionary label(const std::string& text, bool hidden = false)
{
    Dictionary made {
        {"nsClass", Value(QXClass("QXLabelView"))},
        {"axValue", Value(text)},
        {"qxFlex", Value(Dictionary {{"sizex", Value(80.0)}, {"sizey", Value(16.0)}})},
    };
    // The key is left out for a visible label, so its markup is the plain form without the entry.
    if (hidden)
        made.set(Value("qxHidden"), Value(true));
    return made;
}

// Gives each test a key parent window on a single screen and a model whose presented flag drives
// the host.
class SheetHost : public ::testing::Test {
protected:
    SheetHost()
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // Colours, host classes and the window class are registered before the window and any host
        // are made, since markup refers to classes by name.
        registerNamedColourPalette();
        QXMarkupPresentationHostView::registerHostClasses();
        TNQXWindow::registerWindowClass();
        window = Window::create<TNQXWindow>(CGRectMake(200, 200, 600, 400));
        window->makeKeyAndOrderFront();
    }
    // Closing the windows can queue work, so the loop runs before the screens are taken away.
    ~SheetHost() override
    {
        for (const auto& open : platform::appkit::applicationWindows())
            open->close();
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }

    // Returns a host that is in no window and bound to no model, so a test can do either step
    // itself, in its own order.
    std::shared_ptr<QXMarkupSheetHostView> makeHost(const Dictionary& content = block(120, 60), Dictionary extra = {})
    {
        Dictionary info {
            {"nsClass", Value(QXClass("QXMarkupSheetHostView"))},
            {"qxValueKey", Value("presented")},
            {"qxPresentationContent", Value(content)},
        };
        // Extras are set after the defaults, so an entry with the same key replaces the default.
        for (const auto& entry : extra)
            info.set(entry.key, entry.value);
        auto made = vlObjectFromInfo<QXMarkupSheetHostView>(QXInfo::infoWithDictionary(Value(info)), "QXMarkupSheetHostView");
        platform::check(made.ok(), made ? "host" : made.error().message.c_str());
        (*made)->setFrame(CGRectMake(10, 10, 20, 20));
        return *made;
    }
    // In the window, bound to the model; the sheet (when the model says so) up after a turn of the run loop.
    std::shared_ptr<QXMarkupSheetHostView> placed(const Dictionary& content = block(120, 60), Dictionary extra = {})
    {
        auto host = makeHost(content, std::move(extra));
        // The host is in the window before it is bound, so a true value finds a window to present
        // on and the sheet is up when this returns.
        window->contentView()->addSubview(host);
        vlAttachViewsToModel(*host, model);
        world.runUntilIdle();
        return host;
    }
    // Sends through the application, not straight to a window, as a real event would arrive. The
    // deltas are separate arguments because the position alone does not set them.
    void send(EventType type, CGPoint inWindow, const Window& in, CGFloat dx = 0, CGFloat dy = 0)
    {
        auto event = Event::mouseEvent(type, inWindow, 0, 0, in.windowNumber(), 1, type == EventType::LeftMouseUp ? 0 : 1);
        event.deltaX = dx;
        event.deltaY = dy;
        platform::appkit::Application::shared().sendEvent(event);
    }
    // A click in the parent window, at its bottom left, far from the sheet hanging from its top.
    void clickOutside()
    {
        // Down and up are both needed, at the same point, as the sheet ends on mouse-up. The loop
        // then runs, so the result can be read straight after the call.
        send(EventType::LeftMouseDown, CGPointMake(20, 20), *window);
        send(EventType::LeftMouseUp, CGPointMake(20, 20), *window);
        world.runUntilIdle();
    }
    // The cast is valid because the constructor creates the window as a TNQXWindow.
    TNQXWindow& parent() { return static_cast<TNQXWindow&>(*window); }

    // Declared first and so destroyed last, after the model and the window.
    platform::testing::World world;
    std::shared_ptr<Presenting> model = std::make_shared<Presenting>();
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(SheetHost, TwoTrueValuesScheduleOnePresentationAndAFalseCancelsIt)
{
    auto host = placed();
    model->set(true);
    model->set(true);
    // The loop has not run yet: the presentation is scheduled but no sheet is attached, and the
    // second true finds the first one's step waiting.
    EXPECT_TRUE(host->presentationScheduled());
    EXPECT_FALSE(window->attachedSheet()) << "presented on the run loop's next step";
    world.runUntilIdle();
    ASSERT_TRUE(window->attachedSheet());
    EXPECT_EQ(window->sheets().size(), 1u) << "one sheet for both";
    EXPECT_EQ(window->attachedSheet(), host->sheetWindow());
    EXPECT_TRUE(parent().sheetPresented()) << "the parent takes the sheet look";

    model->set(false);
    world.runUntilIdle();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(parent().sheetPresented());

    // Both changes happen within one step of the loop, unlike the false above, which ended a sheet
    // already showing.
    model->set(true);
    model->set(false);
    world.runUntilIdle();
    EXPECT_FALSE(window->attachedSheet()) << "a false before the step cancels it";
    EXPECT_FALSE(host->presentationPending());
}

TEST_F(SheetHost, AHostPlacedInAWindowLaterPresentsThen)
{
    auto host = makeHost();
    // The holder is in no window, so the host has a superview but nothing to present on.
    auto holder = View::create(CGRectMake(0, 0, 100, 100));
    holder->addSubview(host);
    // Set directly and without a notification, so the host has to pick the value up when it is
    // bound.
    model->presented = true;
    vlAttachViewsToModel(*host, model);
    world.runUntilIdle();
    EXPECT_TRUE(host->presentationPending()) << "waiting for a window";
    EXPECT_TRUE(model->presented) << "waiting is not failing: the value stays";
    // The holder is added, not the host, so the host has to notice a window gained through an
    // ancestor.
    window->contentView()->addSubview(holder);
    world.runUntilIdle();
    EXPECT_TRUE(window->attachedSheet());
}

TEST_F(SheetHost, TheSheetIsSizedToItsContentWithinItsMinimum)
{
    struct Row {
        const char* name;
        Dictionary content;
        CGSize size;
    };
    // Both sides have a minimum: 50 by 20 is raised to 280 by 120, while 400 by 300 is kept.
    // Content that gives no size gets 360 by 200, which is not the minimum.
    const Row rows[] = {
        {"small content", block(50, 20), CGSizeMake(280, 120)},
        {"large content", block(400, 300), CGSizeMake(400, 300)},
        {"content without a size", Dictionary {{"nsClass", Value(QXClass("QXDrawView"))}}, CGSizeMake(360, 200)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, because taking the host out at the end of the previous one wrote
        // false.
        model->presented = true;
        auto host = placed(row.content);
        auto sheet = host->sheetWindow();
        ASSERT_TRUE(sheet);
        const CGSize size = sheet->contentView()->frame().size;
        EXPECT_EQ(size.width, row.size.width);
        EXPECT_EQ(size.height, row.size.height);
        host->removeFromSuperview();
        world.runUntilIdle();
    }
}

TEST_F(SheetHost, TheAccessibilityTitleIsGivenOrTheFirstVisibleLabelThatIsNotBlank)
{
    // The search goes in child order and into nested views before moving on: the hidden label and
    // the one of blanks are passed over, and Gain, one level down, is found before Later, although
    // Later is nearer the top.
    const Dictionary labels {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(Dictionary {{"flow", Value("top")}})},
        {"qxChildViews", Value(Array {Value(label("Hidden", true)), Value(label(" \t ")),
                             Value(Dictionary {{"nsClass", Value(QXClass("QXDrawView"))},
                                 {"qxChildViews", Value(Array {Value(label("Gain"))})}}),
                             Value(label("Later"))})},
    };
    struct Row {
        const char* name;
        Dictionary extra;
        std::string title;
    };
    const Row rows[] = {
        {"the given title", Dictionary {{"axSheetTitle", Value("Rename Preset")}}, "Rename Preset"},
        {"an empty title: the first label", Dictionary {{"axSheetTitle", Value("")}}, "Gain"},
        {"no title: the first label", Dictionary {}, "Gain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->presented = true;
        auto host = placed(labels, row.extra);
        ASSERT_TRUE(host->sheetWindow());
        auto sheet = std::dynamic_pointer_cast<TNQXWindow>(host->sheetWindow());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->accessibilityTitle(), row.title);
        host->removeFromSuperview();
        world.runUntilIdle();
    }
}

TEST_F(SheetHost, AClickOutsideTheSheetEndsItOnMouseUp)
{
    model->presented = true;
    auto host = placed();
    auto sheet = host->sheetWindow();
    ASSERT_TRUE(sheet);
    // Pressing must leave the sheet in place, because what comes between press and release, such
    // as a drag, can still keep it open.
    send(EventType::LeftMouseDown, CGPointMake(20, 20), *window);
    world.runUntilIdle();
    EXPECT_EQ(window->attachedSheet(), sheet) << "not on mouse-down";
    send(EventType::LeftMouseUp, CGPointMake(20, 20), *window);
    world.runUntilIdle();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(model->presented) << "the end is written back";
}

TEST_F(SheetHost, ClicksThatDoNotEndTheSheet)
{
    enum class Kind { InsideTheSheet, DraggedBeyondAPoint, WhileItsOwnSheetShows };
    struct Row {
        const char* name;
        Kind kind;
    };
    const Row rows[] = {
        {"a click inside the sheet", Kind::InsideTheSheet},
        {"a drag beyond a point", Kind::DraggedBeyondAPoint},
        {"while the sheet shows its own sheet", Kind::WhileItsOwnSheetShows},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->presented = true;
        auto host = placed();
        auto sheet = host->sheetWindow();
        ASSERT_TRUE(sheet);
        std::shared_ptr<Window> inner;
        switch (row.kind) {
        case Kind::InsideTheSheet:
            send(EventType::LeftMouseDown, CGPointMake(30, 30), *sheet);
            send(EventType::LeftMouseUp, CGPointMake(30, 30), *sheet);
            break;
        case Kind::DraggedBeyondAPoint:
            send(EventType::LeftMouseDown, CGPointMake(20, 20), *window);
            // The first movement, 1.5, is already beyond the one point allowed. The smaller one of
            // 0.5 after it does not make the gesture a click again.
            send(EventType::LeftMouseDragged, CGPointMake(22, 20), *window, 1.5, 0);
            send(EventType::LeftMouseDragged, CGPointMake(22, 20), *window, 0.5, 0);
            send(EventType::LeftMouseUp, CGPointMake(22, 20), *window);
            break;
        case Kind::WhileItsOwnSheetShows:
            inner = Window::create(CGRectMake(0, 0, 100, 50));
            // With a sheet of its own showing, the sheet is not to be ended by the same outside
            // click that ends it in the test above.
            sheet->beginSheet(inner);
            clickOutside();
            break;
        }
        world.runUntilIdle();
        EXPECT_EQ(window->attachedSheet(), sheet);
        EXPECT_TRUE(model->presented);
        // The inner sheet is ended first, so the host's sheet has nothing attached when the host
        // leaves the window.
        if (inner)
            sheet->endSheet(inner);
        host->removeFromSuperview();
        world.runUntilIdle();
    }
}

TEST_F(SheetHost, TheFirstClickAfterSwitchingBackOnlyReactivates)
{
    struct Row {
        const char* name;
        std::function<void(SheetHost&)> away;
    };
    const Row rows[] = {
        {"another application activated",
            [](SheetHost&) {
                // A process number other than this one's is what makes it count as another
                // application; the test below uses its own number and expects no effect.
                platform::appkit::Workspace::shared().postDidActivateApplication(
                    platform::system::RunningApplication {.pid = getpid() + 1});
            }},
        {"a click in another application",
            [](SheetHost&) {
                // The point is outside the parent window, which reaches x 800, and the event goes
                // to observers of other applications' events instead of through send().
                Event::deliverToOtherApplications(
                    Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(1300, 100), 0, 0, 0, 1, 1));
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->presented = true;
        auto host = placed();
        ASSERT_TRUE(host->sheetWindow());
        row.away(*this);
        world.runUntilIdle();
        // Both ways of switching away set the same flag. The first outside click uses it up, which
        // is why the second one ends the sheet.
        EXPECT_TRUE(host->outsideClickNeedsActivation());
        clickOutside();
        EXPECT_TRUE(window->attachedSheet()) << "the first click back only reactivates";
        clickOutside();
        EXPECT_FALSE(window->attachedSheet()) << "the next one ends the sheet";
        host->removeFromSuperview();
        world.runUntilIdle();
    }
}

TEST_F(SheetHost, OwnActivationDoesNotCountAsSwitchingAway)
{
    model->presented = true;
    auto host = placed();
    platform::appkit::Workspace::shared().postDidActivateApplication(platform::system::RunningApplication {.pid = getpid()});
    world.runUntilIdle();
    EXPECT_FALSE(host->outsideClickNeedsActivation());
}

TEST_F(SheetHost, LeavingTheWindowEndsTheSheetAndWritesFalseDeallocationDoesNot)
{
    model->presented = true;
    auto host = placed();
    ASSERT_TRUE(window->attachedSheet());
    // Drops what was recorded while the sheet came up, so the single false expected below is the
    // one caused by leaving the window.
    model->writes.clear();
    host->removeFromSuperview();
    world.runUntilIdle();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(model->presented);
    EXPECT_EQ(model->writes, std::vector<bool> {false}) << "written once";
    EXPECT_FALSE(parent().sheetPresented());

    model->presented = true;
    auto second = makeHost();
    window->contentView()->addSubview(second);
    vlAttachViewsToModel(*second, model);
    world.runUntilIdle();
    ASSERT_TRUE(window->attachedSheet());
    model->writes.clear();
    // The window's view tree lets go of the host first, then its last owner does.
    vlDetachViewsFromModel(*second);
    second->removeFromSuperview();
    // Cleared once more after the host has been detached and removed, so the expectation covers
    // the release of the last reference alone.
    model->writes.clear();
    second = nullptr;
    host = nullptr;
    world.runUntilIdle();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_TRUE(model->writes.empty()) << "deallocation writes nothing";
}

TEST_F(SheetHost, ASheetWhoseMarkupBuildsNothingWritesFalseBack)
{
    model->presented = true;
    // No class is registered under this name, so building the content fails and no sheet is made.
    // The host must then settle both sides: false in the model and nothing left pending.
    auto host = placed(Dictionary {{"qxClass", Value("NoSuchViewClass")}});
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(model->presented) << "nothing shows, so the model does not say so";
    EXPECT_FALSE(host->presentationPending());
}

TEST_F(SheetHost, TheSheetsCancelEndsIt)
{
    model->presented = true;
    auto host = placed();
    auto sheet = std::dynamic_pointer_cast<TNQXWindow>(host->sheetWindow());
    ASSERT_TRUE(sheet);
    // Checked first, as the handler is called directly on the next line, and it must exist for a
    // sheet made by the host.
    ASSERT_TRUE(sheet->appCancelHandler);
    sheet->appCancelHandler();
    world.runUntilIdle();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(model->presented);
}
