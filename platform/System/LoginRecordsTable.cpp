// platform::system::LoginRecordsTable: records in order, read under one lock.
#include "platform/System/LoginRecordsTable.h"

namespace platform::system {

void LoginRecordsTable::add(LoginRecord record)
{
    std::lock_guard lock(m_lock);
    m_records.push_back(std::move(record));
}

void LoginRecordsTable::clear()
{
    std::lock_guard lock(m_lock);
    m_records.clear();
}

std::vector<LoginRecord> LoginRecordsTable::records() const
{
    std::lock_guard lock(m_lock);
    return m_records;
}

} // namespace platform::system
