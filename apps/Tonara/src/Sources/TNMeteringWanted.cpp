/*
 * Holds one replaceable query behind a mutex and answers false while none is installed.
 */
#include "TNMeteringWanted.h"

#include <mutex>

namespace {

std::mutex s_mutex;
std::shared_ptr<const TNMeteringWantedQuery> s_query;  // Guarded by s_mutex.

} // namespace

bool TNIsMeteringWanted(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device)
{
    std::shared_ptr<const TNMeteringWantedQuery> query;
    {
        // Only the pointer is copied under the lock; the query runs outside it and survives being
        // replaced meanwhile.
        std::lock_guard lock(s_mutex);
        query = s_query;
    }
    return query && *query && (*query)(source, device);
}

void TNSetMeteringWantedQuery(TNMeteringWantedQuery query)
{
    auto held = query ? std::make_shared<const TNMeteringWantedQuery>(std::move(query)) : nullptr;
    std::lock_guard lock(s_mutex);
    s_query = std::move(held);
}
