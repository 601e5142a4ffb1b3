// platform::system::LoginRecords: the login records of the machine (who is logged in where, since when), behind one interface so tests can script them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::system {

// The line of a login at the machine's own screen and keyboard.
inline constexpr const char* kConsoleLine = "console";

struct LoginRecord {
    enum class Kind { UserProcess, Other };
    Kind kind = Kind::UserProcess;
    // The terminal line; a login on a local virtual terminal ("tty2") or a
    // local display (":0") reads as kConsoleLine.
    std::string line;
    std::string user;
    pid_t pid = 0;
    std::chrono::system_clock::time_point time {};
    bool operator==(const LoginRecord&) const = default;
};

// The system's records come from utmp (getutxent). Any thread; each call reads afresh.
class LoginRecords {
public:
    virtual ~LoginRecords() = default;

    // utmp unless a test installed another.
    static std::shared_ptr<LoginRecords> shared();
    static void setShared(std::shared_ptr<LoginRecords> records);

    virtual std::vector<LoginRecord> records() const = 0;
};

} // namespace platform::system
