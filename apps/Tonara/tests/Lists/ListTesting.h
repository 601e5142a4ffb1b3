// ListTesting: the world the list tests share: one screen, rows named by uid with optional heights, list infos, a
// list in a window's scroll view.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Workspace.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/System/WindowServerScene.h"

#include "MWVoiceOver.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXListAccessibilityRowView.h"
#include "QXListModelProtocols.h"
#include "QXModelTree.h"
#include "QXObjectFromInfo.h"
#include "QXMotion.h"
#include "QXScrollView.h"
#include "RowRevealClipper.h"
#include "TNQXListServices.h"
#include "TNQXListView.h"

namespace listtesting {

// One display frame at 60 Hz.
inline constexpr auto kDisplayFrame = std::chrono::nanoseconds(16'666'667);

using platform::foundation::Dictionary;
using platform::foundation::Value;

// A row model named by its uid; a height of its own when given one (negative: none given).
class Row : public QXModelTree, public QXListItemHeightProviding, public QXListItemChangeAnimating {
public:
    static std::shared_ptr<Row> make(const std::string& uid, CGFloat height = -1)
    {
        auto row = std::make_shared<Row>();
        row->adoptUID(uid);
        row->height = height;
        return row;
    }
    CGFloat qxListItemHeight() const override { return height; }
    bool qxAnimatesItemChange() const override { return animates; }

    CGFloat height = -1;
    bool animates = true;
};

inline TNQXListView::Items rows(size_t count, const std::string& prefix = "r")
{
    TNQXListView::Items items;
    for (size_t i = 0; i < count; ++i)
        items.push_back(Row::make(prefix + std::to_string(i)));
    return items;
}

// The template rows are built from, with an optional class of the test's own.
inline Dictionary rowTemplate(const char* rowClass = "QXListAccessibilityRowView")
{
    return Dictionary{{"nsClass", Value(QXClass(rowClass))}};
}

inline std::shared_ptr<QXInfo> listInfo(Dictionary extra = {})
{
    Dictionary info{{"qxListItemView", Value(rowTemplate())}};
    for (const auto& [key, value] : extra)
        info.set(key, value);
    return QXInfo::infoWithDictionary(Value(std::move(info)));
}

inline std::shared_ptr<TNQXListView> makeList(std::shared_ptr<QXInfo> info = listInfo(), CGRect frame = CGRectMake(0, 0, 200, 0))
{
    TNQXListView::registerClasses();
    auto list = std::make_shared<TNQXListView>(frame);
    auto taken = list->vlSetInfo(info);
    platform::check(taken.ok(), "the list takes its info");
    return list;
}

// A row that takes a millisecond of the clock to build, as a real template does some.
class SlowRow : public QXListAccessibilityRowView {
public:
    SlowRow()
    {
        if (costsTime())
            platform::dispatch::clock_control::setVirtualNow(platform::dispatch::MonotonicClock::now() + std::chrono::milliseconds(1));
    }
    std::string className() const override { return "ListTestSlowRow"; }
    // Only while a test's own code builds rows: the world must not find its clock moved under an advance().
    static bool& costsTime()
    {
        static bool costs = false;
        return costs;
    }
};

inline std::shared_ptr<QXInfo> slowListInfo(double budget)
{
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("ListTestSlowRow", "QXListAccessibilityRowView");
        QXRegisterInfoClass("ListTestSlowRow", [] { return std::make_shared<SlowRow>(); });
        return true;
    }();
    (void)declared;
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(rowTemplate("ListTestSlowRow"))},
        {"qxItemHeight", 20}, {"qxRowBuildBudget", budget}}));
}

// One 60 Hz screen, a window of `height` points with a scroll view over it, services as they start.
class ListWorld {
public:
    explicit ListWorld(CGFloat height = 200, CGFloat width = 200)
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "the test scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXListServices::shared().reset();
        TNQXListServices::shared().voiceOverActive = [] { return false; };
        TNQXListServices::shared().shiftAloneHeld = [] { return false; };
        window = platform::appkit::Window::create(CGRectMake(100, 100, width, height));
        scroll = QXScrollView::create(CGRectMake(0, 0, width, height));
        scroll->contentView()->setFlipped(true);
        window->contentView()->addSubview(scroll);
        window->makeKeyAndOrderFront();
    }
    ~ListWorld()
    {
        // The animation driver outlives the world: let every glide settle so that it lets its frames go.
        world.advance(std::chrono::seconds(5));
        TNQXListServices::shared().reset();
        TNQXListView::endBuildFrame();
        platform::appkit::Screen::setScene(nullptr);
    }

    // The list as the scroll view's document.
    void show(const std::shared_ptr<TNQXListView>& list) { scroll->setDocumentView(list); }
    void scrollTo(CGFloat y) { scroll->contentView()->scrollToPoint(CGPointMake(0, y)); }

    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXScrollView> scroll;
};

// The main thread held up for `duration`, as by a long piece of work: the virtual clock moves on and nothing runs
// meanwhile, so a display link's frame due in that time comes late, once, at the next advance (the frames it missed
// are not made up). Call it between advances, never from inside one.
inline void stallMainThread(platform::dispatch::Duration duration)
{
    platform::dispatch::clock_control::setVirtualNow(platform::dispatch::MonotonicClock::now() + duration);
}

// Rows of 20 points (eight unless told), pooled, in the world's window 200 points high, the first frames gone
// by; Reduce Motion and VoiceOver off again at its end.
struct MotionWorld {
    static constexpr CGFloat kRow = 20;

    explicit MotionWorld(size_t count = 8, std::shared_ptr<QXInfo> info = listInfo({{"qxItemHeight", kRow}}))
        : MotionWorld(rows(count), std::move(info))
    {
    }
    MotionWorld(TNQXListView::Items first, std::shared_ptr<QXInfo> info)
    {
        list = makeList(std::move(info));
        list->setRecyclesRowViews(true);
        world.show(list);
        items = std::move(first);
        list->setItems(items);
        world.world.advance(std::chrono::milliseconds(100));
    }
    ~MotionWorld()
    {
        platform::appkit::Workspace::shared().reset();
        MWSetVoiceOverActive(false);
    }

    std::shared_ptr<platform::appkit::View> row(const std::string& key) const { return list->rowViewForKey(key); }
    CGFloat top(const std::string& key) const { return row(key)->frame().origin.y; }
    bool tracked(const platform::appkit::View& view) const
    {
        auto* clipper = list->revealClipperIfMade();
        if (!clipper)
            return false;
        const auto views = clipper->trackedViews();
        return std::any_of(views.begin(), views.end(), [&](const auto& each) { return each.get() == &view; });
    }
    bool pooled(const platform::appkit::View& view) const
    {
        const auto& pool = list->recyclePool();
        return std::any_of(pool.begin(), pool.end(), [&](const auto& each) { return each.get() == &view; });
    }
    void setItems(TNQXListView::Items next)
    {
        items = std::move(next);
        list->setItems(items);
    }
    TNQXListView::Items without(size_t index) const
    {
        auto next = items;
        next.erase(next.begin() + long(index));
        return next;
    }
    int framesUntilStill(int limit = 240)
    {
        int frames = 0;
        auto listMoving = [&] {
            auto* motion = list->vlHelper().motionIfExists();
            return motion && motion->moving();
        };
        while ((list->hasMovingRows() || listMoving()) && frames < limit) {
            world.world.advance(kDisplayFrame);
            ++frames;
        }
        return frames;
    }

    ListWorld world;
    std::shared_ptr<TNQXListView> list;
    TNQXListView::Items items;
};

// The keys of the rows a list shows now, in item order.
inline std::vector<std::string> shownKeys(const TNQXListView& list)
{
    std::vector<std::string> keys;
    if (!list.items())
        return keys;
    for (const auto& item : *list.items()) {
        auto key = TNQXListView::rowKey(item);
        if (list.viewMap().contains(key))
            keys.push_back(key);
    }
    return keys;
}

} // namespace listtesting
