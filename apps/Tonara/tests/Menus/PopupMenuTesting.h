// PopupMenuTesting: the world of the pop-up menu tests: this application in front, VoiceOver off, no pop-up recorded;
// a row model with a presented flag and a key that may be absent; contents counting their builds; and a hand that
// closes the menu once it is on screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Concurrency/Async.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"

#include "MWVoiceOver.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "MenuTestWorld.h"
#include "QXMenuContent+Menus.h"
#include "QXMenuContent.h"
#include "QXModelObserver.h"
#include "QXModelTree.h"
#include "QXPopupMenuPresenting.h"

namespace popup_testing {

inline platform::system::RunningApplication otherApplication()
{
    return platform::system::RunningApplication {.pid = 4242, .bundleIdentifier = "com.example.other", .localizedName = "Other"};
}

inline void bringToFront(bool current)
{
    platform::appkit::Workspace::shared().postFrontmostApplication(
        current ? platform::appkit::RunningApplication::current().info() : otherApplication());
}

class PopupWorld {
public:
    PopupWorld()
    {
        reset();
        bringToFront(true);
    }
    ~PopupWorld()
    {
        menus.world.runUntilIdle();
        reset();
    }

    MenuTestWorld menus;

private:
    static void reset()
    {
        QXMenuContentPopUps::reset();
        platform::appkit::resetMenuPopUps();
        MWSetVoiceOverActive(false);
        platform::appkit::AccessibilityNotifications::reset();
    }
};

// A row's model: the presented flag a menu sets, an optional Bool at "isOpen", and the notices it sent.
class RowModel : public QXModelTree, public QXPopupMenuPresenting, public QXModelObserver {
public:
    RowModel()
    {
        registerKey("isOpen", [this] { return isOpen ? platform::observation::AnyValue(*isOpen) : platform::observation::AnyValue(); },
            [this](const platform::observation::AnyValue& value) {
                // Written in the kind the key holds, which an absent value leaves a property-list value.
                std::optional<bool> flag;
                if (const bool* held = value.get<bool>())
                    flag = *held;
                else if (const auto* plist = value.get<platform::foundation::Value>(); plist && plist->isBoolean())
                    flag = plist->boolValue();
                if (!flag)
                    return false;
                isOpen = *flag;
                writes.push_back(*flag);
                return true;
            });
        addChangeObserver(*this);
        addCommitObserver(*this);
    }
    std::string className() const override { return "RowModel"; }

    bool menuPresented() const override { return m_presented; }
    void setMenuPresented(bool presented) override
    {
        if (presented == m_presented)
            return;
        m_presented = presented;
        presentedLog.push_back(presented);
        modelChanged();
    }
    void modelDidChange(QXModelBase&) override { ++changes; }
    void modelDidCommit(QXModelBase&) override { ++commits; }

    std::optional<bool> isOpen;
    std::vector<bool> writes;
    std::vector<bool> presentedLog;
    int changes = 0;
    int commits = 0;

private:
    bool m_presented = false;
};

inline platform::concurrency::Async<void> nothing()
{
    co_return;
}

struct Row {
    std::string title;
    bool on = false;
    bool enabled = true;
};

// A content whose menu holds `rows` (a separator for an empty title), counting its builds.
inline std::shared_ptr<QXMenuContent> contentWith(std::vector<Row> rows, int* builds = nullptr,
    QXMenuContent::KeyEquivalentHandler unhandled = nullptr)
{
    return QXMenuContent::create(
        [rows, builds]() -> std::shared_ptr<MenuItemConvertible> {
            if (builds)
                ++*builds;
            std::vector<AnyMenuView> views;
            for (const Row& row : rows) {
                if (row.title.empty()) {
                    views.push_back(MenuSeparator().view());
                    continue;
                }
                views.push_back(
                    MenuItem(row.title, nothing).id(row.title).selected(row.on).disabled(!row.enabled).view());
            }
            return std::const_pointer_cast<MenuView>(MenuGroup::build(views));
        },
        std::move(unhandled));
}

// What the hand saw at the moment the menu was on screen.
struct Seen {
    bool shown = false;
    bool presenting = false;
    platform::dispatch::TimePoint at{};
    // Kept: the menu of a pop-up lives only as long as the pop-up.
    std::shared_ptr<platform::appkit::Menu> menu;
    // The title of the row lined up, "none" without one.
    std::string positioning;
    std::vector<std::string> titles;
    std::vector<bool> states;
};

// Closes the next menu to open, in the first turn of its tracking (a perform
// of the event-tracking mode waits for one), noting what it saw first.
inline void closeWhenShown(Seen* seen = nullptr, std::function<void()> alsoThen = nullptr)
{
    platform::dispatch::RunLoop::main().perform(
        [seen, alsoThen] {
            const auto& popUps = platform::appkit::menuPopUps();
            auto menu = popUps.empty() ? nullptr : popUps.back().menu.lock();
            if (seen && menu) {
                seen->shown = true;
                seen->presenting = QXMenuContentPopUps::isPresentingPopUp();
                seen->at = platform::dispatch::MonotonicClock::now();
                seen->menu = menu;
                auto item = popUps.back().positioningItem.lock();
                seen->positioning = item ? item->title() : "none";
                for (const auto& item : menu->items()) {
                    seen->titles.push_back(item->title());
                    seen->states.push_back(item->state() == platform::appkit::MenuItemState::On);
                }
            }
            if (alsoThen)
                alsoThen();
            if (menu)
                menu->cancelTracking();
        },
        platform::dispatch::RunLoop::kEventTrackingMode);
}

} // namespace popup_testing
