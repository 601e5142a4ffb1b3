// HDXDeallocNotifier: attaching the sentinel, its trigger, and cancellation by detaching.
#include "HDXDeallocNotifier.h"

#include "ZLDebug.h"

using platform::observation::AssociatedObjects;

std::shared_ptr<HDXDeallocNotifier> HDXDeallocNotifier::create(const std::shared_ptr<AssociatedObjects>& target,
    const std::shared_ptr<void>& object, Block block)
{
    auto notifier = std::make_shared<HDXDeallocNotifier>(PassKey{}, std::move(block));
    auto meta = std::make_shared<KSMetaDeallocNotifier>(notifier,
        [](const std::shared_ptr<HDXDeallocNotifier>& fired) { fired->trigger(); });
    notifier->m_meta = meta;
    notifier->m_target = target;
    notifier->m_object = object;
    if (target)
        target->setAssociatedObject(meta.get(), meta);  // Keyed by the sentinel's own identity.
    return notifier;
}

HDXDeallocNotifier::~HDXDeallocNotifier()
{
    auto meta = m_meta.lock();
    auto target = m_target.lock();
    if (meta && target)
        target->setAssociatedObject(meta.get(), nullptr);
}

void HDXDeallocNotifier::trigger()
{
    if (m_block)
        m_block(m_object.lock());
}

void hdx_deallocLogDescription(const std::shared_ptr<AssociatedObjects>& receiver, std::string description,
    int32_t level)
{
    auto notifier = HDXDeallocNotifier::create(receiver, nullptr,
        [description = std::move(description), level](const std::shared_ptr<void>&) {
            ZLLogf(level, "Dealloc [%@]\n", description);
        });
    // The notifier is its own object, and its sentinel keeps it alive; both
    // go with the receiver.
    notifier->m_object = notifier;
    if (auto meta = notifier->meta())
        meta->setAssociatedObject(notifier.get(), notifier);
}
