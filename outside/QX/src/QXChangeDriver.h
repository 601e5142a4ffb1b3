// QXChangeDriver: keeps the change and commit notices posted while delivery is held, and delivers them.
#pragma once

// Main queue only. While a model batch holds delivery, posts land here
// instead of reaching observers; a model's repeated notices of one kind
// count once, in the order of their first post. Posting
// QXChangeDeliveryNotification with the driver as its object (what the
// batch does between its passes) delivers what is held: changes, then
// commits. Notices posted during a delivery, while delivery is still held,
// wait for the next one.
// Once made, the driver is listed in the class registry under its name,
// answering the class message "driver", for code that looks it up at run time.

#include <memory>
#include <vector>

class QXModelBase;

inline constexpr const char* QXChangeDeliveryNotification = "QXChangeDeliveryNotification";

class QXChangeDriver : public std::enable_shared_from_this<QXChangeDriver> {
public:
    static const std::shared_ptr<QXChangeDriver>& driver();

    enum class Notice { Change, Commit };
    // False for a model no shared pointer owns: it cannot be kept, and the
    // caller delivers at once.
    bool hold(QXModelBase& model, Notice notice);
    bool hasHeldNotices() const { return !m_held.empty(); }
    void deliver();

    struct Held;

private:
    std::vector<Held> m_held;
    std::shared_ptr<void> m_deliveryObserver;
};
