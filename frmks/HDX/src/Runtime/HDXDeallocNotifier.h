// HDXDeallocNotifier: runs a callable when a target object is destroyed, without keeping it alive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Observation/AssociatedObjects.h"

#include "KSMetaDeallocNotifier.h"

// Whoever wants the notification keeps the notifier: releasing it before the
// target cancels it. The callable runs at most once, on the thread that
// destroys the target, in the middle of that destruction (the target reads
// as gone by then); it gets the notifier's object, or null when that is gone.
class HDXDeallocNotifier : public std::enable_shared_from_this<HDXDeallocNotifier> {
public:
    using Block = std::function<void(const std::shared_ptr<void>& object)>;

    static std::shared_ptr<HDXDeallocNotifier> create(const std::shared_ptr<platform::observation::AssociatedObjects>& target,
        const std::shared_ptr<void>& object, Block block);
    ~HDXDeallocNotifier();

    std::shared_ptr<KSMetaDeallocNotifier> meta() const { return m_meta.lock(); }
    std::shared_ptr<platform::observation::AssociatedObjects> target() const { return m_target.lock(); }
    std::shared_ptr<void> object() const { return m_object.lock(); }
    const Block& block() const { return m_block; }

    struct PassKey { };
    HDXDeallocNotifier(PassKey, Block block) : m_block(std::move(block)) { }

private:
    friend void hdx_deallocLogDescription(const std::shared_ptr<platform::observation::AssociatedObjects>&,
        std::string, int32_t);
    void trigger();

    std::weak_ptr<KSMetaDeallocNotifier> m_meta;
    std::weak_ptr<platform::observation::AssociatedObjects> m_target;
    std::weak_ptr<void> m_object;
    Block m_block;
};

// Logs "Dealloc [description]" at `level` when `receiver` is destroyed, with
// `description` as the receiver read when this was called.
void hdx_deallocLogDescription(const std::shared_ptr<platform::observation::AssociatedObjects>& receiver,
    std::string description, int32_t level);
template<typename T>
void hdx_deallocLog(const std::shared_ptr<T>& receiver, int32_t level)
{
    hdx_deallocLogDescription(receiver, receiver->description(), level);
}
