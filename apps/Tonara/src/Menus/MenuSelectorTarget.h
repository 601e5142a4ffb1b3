// MenuSelectorTarget and MenuSelector: the receiver and the message of an item that sends a classic action.
#pragma once

// Storage holds the target weakly, through this holder, so that a menu's
// storage never keeps its target alive. Main thread.

#include <memory>
#include <string>

namespace platform::appkit {
class Responder;
}

// The action by the platform's name of its selector ("showHelp:").
struct MenuSelector {
    std::string name;

    bool operator==(const MenuSelector&) const = default;
};

class MenuSelectorTarget {
public:
    explicit MenuSelectorTarget(std::weak_ptr<platform::appkit::Responder> value) : m_value(std::move(value)) { }
    // None once the target has gone.
    std::shared_ptr<platform::appkit::Responder> value() const { return m_value.lock(); }

private:
    std::weak_ptr<platform::appkit::Responder> m_value;
};
