// QXMarkupAppearDrivers: the on-appear and on-disappear drivers, which run a markup action each time their view
// enters a window (on the next turn) or leaves one (at once).
#pragma once

// Main queue only. Attached from the info ("qxOnAppear", "qxOnDisappear"
// holding a QXBuilderAction; any other value attaches nothing), held by
// their view, holding it weakly. isAppeared() follows whether the view is
// in a window: moving between two windows fires neither action; a view
// shown and taken out again within one turn never fires its appear action.
//
//     QXMarkupOnAppearDriver::attachIfNeededTo(*row, *info);
//     window->contentView()->addSubview(row);   // the action runs on the next turn of the main queue

#include <memory>

#include "QXMarkupDriver.h"

class QXBuilderAction;
class QXInfo;

class QXMarkupOnAppearDriver final : public QXMarkupDriver, public std::enable_shared_from_this<QXMarkupOnAppearDriver> {
public:
    static std::shared_ptr<QXMarkupOnAppearDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);

    // The appear check: entering a window schedules the action once.
    void hierarchyChanged();
    void viewDidMoveToWindow(platform::appkit::View&) override { hierarchyChanged(); }
    bool isAppeared() const { return m_isAppeared; }

private:
    std::weak_ptr<platform::appkit::View> m_view;
    std::shared_ptr<QXBuilderAction> m_action;
    bool m_isAppeared = false;
};

class QXMarkupOnDisappearDriver final : public QXMarkupDriver {
public:
    static std::shared_ptr<QXMarkupOnDisappearDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);

    // The disappear check: leaving a window the view was in runs the action at once.
    void hierarchyChanged();
    void viewDidMoveToWindow(platform::appkit::View&) override { hierarchyChanged(); }
    bool isAppeared() const { return m_isAppeared; }

private:
    std::weak_ptr<platform::appkit::View> m_view;
    std::shared_ptr<QXBuilderAction> m_action;
    bool m_isAppeared = false;
};
