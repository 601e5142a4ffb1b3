// KSMetaDeallocNotifier: the sentinel whose destruction with its target triggers an HDXDeallocNotifier.
#pragma once

#include <functional>
#include <memory>

#include "platform/Observation/AssociatedObjects.h"

class HDXDeallocNotifier;

// The sentinel attached to a target: its destruction, when the target's
// storage lets it go, triggers its notifier.
class KSMetaDeallocNotifier : public platform::observation::AssociatedObjects {
public:
    using Trigger = std::function<void(const std::shared_ptr<HDXDeallocNotifier>&)>;
    KSMetaDeallocNotifier(std::weak_ptr<HDXDeallocNotifier> object, Trigger block);
    ~KSMetaDeallocNotifier();

private:
    std::weak_ptr<HDXDeallocNotifier> m_object;
    Trigger m_block;
};
