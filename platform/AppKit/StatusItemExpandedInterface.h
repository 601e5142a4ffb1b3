// platform::appkit::StatusItemExpandedInterface: the private expanded-interface session of a status item, its
// delegate, and the switches that make each of its calls present or missing.
#pragma once

// Newer systems let a status item run the session that shows its interface
// itself: code installs a delegate ("setExpandedInterfaceDelegate:", the key
// "expandedInterfaceDelegate"); a press on the button, or
// "_requestExpandedInterfaceSession", then begins a session
// ("expandedInterfaceSession") and tells the delegate, and the session's
// "cancel" (or the platform itself) ends it, telling the delegate again.
// Older systems have none of it, so the facility is missing unless a test or
// tool switches it on; the request call and the session's "cancel" can be
// missing on their own. Main thread.
//
//     StatusItemExpandedInterface::setPresent(true);
//     item->setExpandedInterfaceDelegate(delegate);
//     item->button()->mouseDown(press);            // delegate hears the begin
//     item->expandedInterfaceSession()->cancel();   // and the end

#include <memory>
#include <string_view>

namespace platform::appkit {

class StatusItem;

class StatusItemExpandedInterfaceSession {
public:
    explicit StatusItemExpandedInterfaceSession(std::weak_ptr<StatusItem> item) : m_item(std::move(item)) { }
    // False, and nothing ends, where "cancel" is missing.
    bool respondsToCancel() const;
    void cancel();

private:
    std::weak_ptr<StatusItem> m_item;
};

class StatusItemExpandedInterfaceDelegate {
public:
    virtual ~StatusItemExpandedInterfaceDelegate() = default;
    // "statusItem:didBeginExpandedInterfaceSession:"
    virtual void statusItemDidBeginExpandedInterfaceSession(StatusItem& item,
        const std::shared_ptr<StatusItemExpandedInterfaceSession>& session) = 0;
    // "statusItemDidEndExpandedInterfaceSession:animated:"
    virtual void statusItemDidEndExpandedInterfaceSession(StatusItem& item, bool animated) = 0;
};

class StatusItemExpandedInterface {
public:
    static constexpr std::string_view kSetDelegateMember = "setExpandedInterfaceDelegate:";
    static constexpr std::string_view kRequestMember = "_requestExpandedInterfaceSession";
    static constexpr std::string_view kCancelMember = "cancel";

    // Whether status items answer "setExpandedInterfaceDelegate:"; off by default.
    static bool isPresent();
    static void setPresent(bool present);
    // The request call and the session's "cancel", present with the facility unless switched off.
    static bool respondsToRequest();
    static void setRequestMissing(bool missing);
    static bool sessionRespondsToCancel();
    static void setCancelMissing(bool missing);
};

} // namespace platform::appkit
