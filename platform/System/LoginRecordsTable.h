// platform::system::LoginRecordsTable: scripted login records for tests.
#pragma once

#include "platform/System/LoginRecords.h"

#include <mutex>

namespace platform::system {

// Answers the records a test adds, in the order added. Any thread.
class LoginRecordsTable : public LoginRecords {
public:
    void add(LoginRecord record);
    void clear();

    std::vector<LoginRecord> records() const override;

private:
    mutable std::mutex m_lock;
    std::vector<LoginRecord> m_records;   // Guarded by m_lock.
};

} // namespace platform::system
