// platform::system::UserDatabase: the accounts of the machine by user id, behind one interface so tests can script them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::system {

struct UserRecord {
    uid_t uid = 0;
    std::string name;
    std::string homeDirectory;
    bool operator==(const UserRecord&) const = default;
};

// The system's answers come from the password database (getpwuid_r). Any
// thread; nothing is cached.
class UserDatabase {
public:
    virtual ~UserDatabase() = default;

    // The password database unless a test installed another.
    static std::shared_ptr<UserDatabase> shared();
    static void setShared(std::shared_ptr<UserDatabase> database);

    virtual std::optional<UserRecord> userWithID(uid_t uid) const = 0;
};

} // namespace platform::system
