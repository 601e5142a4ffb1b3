// platform::system::UserDatabase: the shared source and the password-database reader.
#include "platform/System/UserDatabase.h"

#include "platform/System/SharedInstance.h"

#include <cerrno>
#include <pwd.h>
#include <utility>
#include <vector>

namespace platform::system {

namespace {

// Reads accounts by user id from the password database and holds the process-wide source behind
// shared() and setShared(), which pass straight to the SharedInstance below.
class PasswordDatabase : public UserDatabase {
public:
    std::optional<UserRecord> userWithID(uid_t uid) const override
    {
        std::vector<char> buffer(4096);
        passwd entry {};
        passwd* found = nullptr;
        // ERANGE means the entry's strings did not fit. The buffer doubles from 4096 up to 1048576
        // bytes; if that is still too small, found stays null.
        while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
            buffer.resize(buffer.size() * 2);
        if (!found)
            return std::nullopt;
        // The strings are copied because pw_name and pw_dir point into the local buffer.
        return UserRecord {found->pw_uid, found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
    }
};

SharedInstance<UserDatabase, PasswordDatabase> s_shared;

} // namespace

std::shared_ptr<UserDatabase> UserDatabase::shared()
{
    return s_shared.get();
}

void UserDatabase::setShared(std::shared_ptr<UserDatabase> database)
{
    s_shared.set(std::move(database));
}

} // namespace platform::system
