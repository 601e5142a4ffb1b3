// KSMetaDeallocNotifier: the sentinel that calls its trigger as it is destroyed.
#include "KSMetaDeallocNotifier.h"

KSMetaDeallocNotifier::KSMetaDeallocNotifier(std::weak_ptr<HDXDeallocNotifier> object, Trigger block)
    : m_object(std::move(object)), m_block(std::move(block))
{
}

KSMetaDeallocNotifier::~KSMetaDeallocNotifier()
{
    // A notifier being destroyed has already expired here, so cancelling
    // (the notifier detaching us) calls nothing.
    if (auto notifier = m_object.lock()) {
        if (m_block)
            m_block(notifier);
    }
}
