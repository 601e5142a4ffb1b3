// PortSpace internals for its two source files: garbage held until the lock is released, byte and right helpers.
#pragma once

#include "platform/Mach/detail/PortSpace.h"

#include <cstring>
#include <memory>
#include <variant>
#include <vector>

namespace platform::mach::detail {

namespace portspace {

inline bool isSendDisposition(Disposition disposition)
{
    return disposition == MACH_MSG_TYPE_MOVE_SEND || disposition == MACH_MSG_TYPE_COPY_SEND
        || disposition == MACH_MSG_TYPE_MAKE_SEND;
}

inline bool isValidDisposition(Disposition disposition)
{
    return disposition >= MACH_MSG_TYPE_MOVE_RECEIVE && disposition <= MACH_MSG_TYPE_MAKE_SEND_ONCE;
}

inline bool isMove(Disposition disposition)
{
    return disposition == MACH_MSG_TYPE_MOVE_SEND || disposition == MACH_MSG_TYPE_MOVE_SEND_ONCE
        || disposition == MACH_MSG_TYPE_MOVE_RECEIVE;
}

inline std::shared_ptr<PortObject> portOf(const CarriedRight& right)
{
    if (auto* send = std::get_if<SendRight>(&right))
        return send->port();
    if (auto* once = std::get_if<SendOnceRight>(&right))
        return once->port();
    if (auto* receive = std::get_if<ReceiveRight>(&right))
        return receive->port();
    return nullptr;
}

template<typename T>
T load(const std::byte* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template<typename T>
void store(std::byte* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace portspace

// Rights and objects that die while the space's lock is held wait here and
// are destroyed once it is released (members are destroyed after the lock
// guard declared below them in every function).
struct PortSpace::Garbage {
    std::vector<CarriedRight> rights;
    std::vector<std::shared_ptr<PortSetObject>> sets;
    std::vector<std::pair<SendOnceRight, KernelMessage>> notifications;
    std::vector<KernelMessage> messages;

    void take(SendRight right) { rights.emplace_back(std::move(right)); }
    void take(SendOnceRight right) { rights.emplace_back(std::move(right)); }
    void take(ReceiveRight right) { rights.emplace_back(std::move(right)); }

    ~Garbage()
    {
        for (auto& set : sets)
            set->destroy();
        for (auto& [right, message] : notifications)
            sendNotification(std::move(right), std::move(message));
    }
};

} // namespace platform::mach::detail
