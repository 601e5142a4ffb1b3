// QXMarkupNotificationFocusDriver: a view an in-app notification can point at, lit and brought forward while the
// focus request names it.
#pragma once

// Attached to each view whose info holds a QXNotificationFocusID under
// "qxNotificationFocusID". The driver resolves the view's identifier from
// its element's model and compares it with FocusedNotification's request:
// while they match (in the request's window, or any window without one, and
// only while the view shows) the view's ring is notification-focused; the
// first refresh that matches a request scrolls the view into the middle of
// its scroll view and gives the keyboard focus to the first view in it that
// takes it (breadth first, else the nearest above it). Each request scrolls
// and focuses once. Resigning active while focused dismisses the request for
// this view; a newer request matches again. Refreshes run on the next turn
// of the main queue, however many changes asked for one, except the one
// after resigning active, which runs at once. Main thread.
//
//     QXMarkupNotificationFocusDriver::attachIfNeededTo(*view, *info);
//     FocusedNotification::shared()->focus("AppExclusions", std::nullopt);   // the view lights next turn

#include <memory>
#include <optional>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Observation/NotificationCenter.h"

#include "FocusedNotification.h"
#include "QXMarkupDriver.h"
#include "QXModelObserver.h"

class QXInfo;
class QXModelBase;
class QXNotificationFocusID;

class QXMarkupNotificationFocusDriver final : public QXMarkupDriver,
                                              public QXModelObserver,
                                              public std::enable_shared_from_this<QXMarkupNotificationFocusDriver> {
public:
    static std::shared_ptr<QXMarkupNotificationFocusDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);
    // The request object the drivers follow; tests put one of their own in before attaching.
    static std::shared_ptr<FocusedNotification>& focusSource();

    ~QXMarkupNotificationFocusDriver() override;

    void modelDidChange(QXModelBase& model) override;
    // The view moved in the tree: the model is looked up again and a refresh follows.
    void hierarchyChanged();
    void viewDidMoveToWindow(platform::appkit::View& view) override;

    // Whether the view matches the current request.
    bool matches(const std::optional<FocusedNotification::FocusRequest>& request) const;
    void refresh();
    void scheduleRefresh();

    // Grows the view's bounds to the visible height around it and scrolls that into view.
    static void scrollIntoMiddle(platform::appkit::View& view);
    // The first view that takes the keyboard focus: `view` and below it breadth first, else above it.
    static std::shared_ptr<platform::appkit::View> findFirstResponder(platform::appkit::View& view);

    bool focused() const { return m_focused; }
    const std::optional<int64_t>& scrolledSequence() const { return m_scrolledSequence; }
    const std::optional<int64_t>& dismissedSequence() const { return m_dismissedSequence; }
    bool refreshPending() const { return m_refreshPending; }
    std::shared_ptr<QXModelBase> observedModel() const { return m_observedModel.lock(); }

private:
    void startObserving();
    void selectObservedModel();
    std::shared_ptr<QXModelBase> elementModel() const;

    std::weak_ptr<platform::appkit::View> m_view;
    std::shared_ptr<const QXNotificationFocusID> m_focusID;
    bool m_focused = false;
    std::optional<int64_t> m_scrolledSequence;
    std::optional<int64_t> m_dismissedSequence;
    bool m_refreshPending = false;
    std::optional<platform::combine::AnyCancellable> m_requestCancellable;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_resignObserver;
    std::weak_ptr<QXModelBase> m_observedModel;
};
