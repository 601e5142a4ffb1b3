// platform::system::UserDatabaseTable: a scripted user database for tests.
#pragma once

#include "platform/System/UserDatabase.h"

#include <map>
#include <mutex>

namespace platform::system {

// Answers from the records a test adds. Any thread.
class UserDatabaseTable : public UserDatabase {
public:
    void add(UserRecord record);
    void remove(uid_t uid);

    std::optional<UserRecord> userWithID(uid_t uid) const override;

private:
    mutable std::mutex m_lock;
    std::map<uid_t, UserRecord> m_records;   // Guarded by m_lock.
};

} // namespace platform::system
