// platform::system::UserDatabaseTable: records by user id, read under one lock.
#include "platform/System/UserDatabaseTable.h"

namespace platform::system {

// Keeps one record per user id under a lock: adding an id again replaces its record, removing an
// absent one does nothing, and lookups return copies that later changes do not touch.
void UserDatabaseTable::add(UserRecord record)
{
    std::lock_guard lock(m_lock);
    m_records[record.uid] = std::move(record);
}

void UserDatabaseTable::remove(uid_t uid)
{
    std::lock_guard lock(m_lock);
    m_records.erase(uid);
}

std::optional<UserRecord> UserDatabaseTable::userWithID(uid_t uid) const
{
    std::lock_guard lock(m_lock);
    auto found = m_records.find(uid);
    if (found == m_records.end())
        return std::nullopt;
    return found->second;
}

} // namespace platform::system
