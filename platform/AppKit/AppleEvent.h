// platform::appkit::AppleEventDescriptor and AppleEventManager: the high-level events other processes and the
// system send an application, by event class and id, with their attributes, and the handlers that answer them.
#pragma once

// An event is named by two four-character codes (its class and its id) and
// carries attributes by four-character keyword; the sender's process id rides
// under 'spid' as a 32-bit integer. The manager keeps one handler per class
// and id; posting an event (the system, or a test standing for it, does)
// runs that handler on the calling thread, the main one, with a reply event
// the handler may fill. A reopen event ('aevt', 'rapp') then asks the
// application's delegate its reopen question. An exception escaping a
// handler goes to the application's reportException. Main thread.
//
//     AppleEventManager::shared().setEventHandler(kCoreEventClass, kAEReopenApplication,
//         [](const AppleEventDescriptor& event, AppleEventDescriptor& reply) {
//             if (auto pid = event.int32AttributeForKeyword(keySenderPIDAttr)) { … }
//         });

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::appkit {

using FourCharCode = uint32_t;

// 'abcd' as the platform packs it: the first character in the highest byte.
constexpr FourCharCode fourCharCode(std::string_view code)
{
    FourCharCode packed = 0;
    for (size_t index = 0; index < 4; ++index)
        packed = (packed << 8) | (index < code.size() ? static_cast<uint8_t>(code[index]) : uint8_t(' '));
    return packed;
}

inline constexpr FourCharCode kCoreEventClass = fourCharCode("aevt");
inline constexpr FourCharCode kAEOpenApplication = fourCharCode("oapp");
inline constexpr FourCharCode kAEReopenApplication = fourCharCode("rapp");
inline constexpr FourCharCode kAEQuitApplication = fourCharCode("quit");
inline constexpr FourCharCode keySenderPIDAttr = fourCharCode("spid");

class AppleEventDescriptor {
public:
    AppleEventDescriptor() = default;
    AppleEventDescriptor(FourCharCode eventClass, FourCharCode eventID) : m_class(eventClass), m_id(eventID) { }

    FourCharCode eventClass() const { return m_class; }
    FourCharCode eventID() const { return m_id; }

    void setAttribute(FourCharCode keyword, foundation::Value value) { m_attributes[keyword] = std::move(value); }
    const foundation::Value* attributeForKeyword(FourCharCode keyword) const;
    // The attribute as a 32-bit integer: none when it is missing, no
    // integer, or beyond 32 bits.
    std::optional<int32_t> int32AttributeForKeyword(FourCharCode keyword) const;

    // The parameters a handler puts in a reply, by keyword.
    void setParameter(FourCharCode keyword, foundation::Value value) { m_parameters[keyword] = std::move(value); }
    const foundation::Value* parameterForKeyword(FourCharCode keyword) const;

private:
    FourCharCode m_class = 0;
    FourCharCode m_id = 0;
    std::map<FourCharCode, foundation::Value> m_attributes;
    std::map<FourCharCode, foundation::Value> m_parameters;
};

class AppleEventManager {
public:
    using Handler = std::function<void(const AppleEventDescriptor& event, AppleEventDescriptor& reply)>;

    static AppleEventManager& shared();

    // Replaces the handler of that class and id.
    void setEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler);
    void removeEventHandler(FourCharCode eventClass, FourCharCode eventID);
    bool hasEventHandler(FourCharCode eventClass, FourCharCode eventID) const;

    // Sends `event` to its handler and answers the reply (none when no
    // handler took the event). A reopen event asks the delegate afterwards,
    // handled or not.
    std::optional<AppleEventDescriptor> postEvent(const AppleEventDescriptor& event);

    // No handlers, for tests.
    void reset() { m_handlers.clear(); }

private:
    AppleEventManager() = default;
    std::map<std::pair<FourCharCode, FourCharCode>, Handler> m_handlers;
};

} // namespace platform::appkit
