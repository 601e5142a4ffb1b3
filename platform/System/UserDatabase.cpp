// platform::system::UserDatabase: the shared source and the password-database reader.
#include "platform/System/UserDatabase.h"

#include <cerrno>
#include <mutex>
#include <pwd.h>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

class PasswordDatabase : public UserDatabase {
public:
    std::optional<UserRecord> userWithID(uid_t uid) const override
    {
        std::vector<char> buffer(4096);
        passwd entry {};
        passwd* found = nullptr;
        while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
            buffer.resize(buffer.size() * 2);
        if (!found)
            return std::nullopt;
        return UserRecord {found->pw_uid, found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
    }
};

std::mutex s_lock;
std::shared_ptr<UserDatabase> s_shared;   // Guarded by s_lock.

} // namespace

std::shared_ptr<UserDatabase> UserDatabase::shared()
{
    std::lock_guard lock(s_lock);
    if (!s_shared)
        s_shared = std::make_shared<PasswordDatabase>();
    return s_shared;
}

void UserDatabase::setShared(std::shared_ptr<UserDatabase> database)
{
    std::shared_ptr<UserDatabase> previous;
    std::lock_guard lock(s_lock);
    previous = std::exchange(s_shared, std::move(database));
}

} // namespace platform::system
