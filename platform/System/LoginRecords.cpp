// platform::system::LoginRecords: the shared source and the utmp reader.
#include "platform/System/LoginRecords.h"

#include "platform/System/SharedInstance.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <utmpx.h>

namespace platform::system {

namespace {

// "tty" and digits, or ":" and a display number: the machine's own seat.
bool isLocalSeat(std::string_view line)
{
    auto digitsOnly = [](std::string_view text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos; };
    if (line.substr(0, 3) == "tty")
        return digitsOnly(line.substr(3));
    if (line.substr(0, 1) == ":")
        return digitsOnly(line.substr(1, line.find('.') == std::string_view::npos ? std::string_view::npos : line.find('.') - 1));
    return false;
}

std::string fixedField(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

class UtmpRecords : public LoginRecords {
public:
    std::vector<LoginRecord> records() const override
    {
        // getutxent keeps its position in process-wide state.
        static std::mutex lock;
        std::lock_guard guard(lock);
        std::vector<LoginRecord> result;
        setutxent();
        while (const utmpx* entry = getutxent()) {
            LoginRecord record;
            record.kind = entry->ut_type == USER_PROCESS ? LoginRecord::Kind::UserProcess : LoginRecord::Kind::Other;
            record.line = fixedField(entry->ut_line, sizeof entry->ut_line);
            if (isLocalSeat(record.line))
                record.line = kConsoleLine;
            record.user = fixedField(entry->ut_user, sizeof entry->ut_user);
            record.pid = entry->ut_pid;
            record.time = std::chrono::system_clock::time_point(
                std::chrono::seconds(entry->ut_tv.tv_sec) + std::chrono::microseconds(entry->ut_tv.tv_usec));
            result.push_back(std::move(record));
        }
        endutxent();
        return result;
    }
};

SharedInstance<LoginRecords, UtmpRecords> s_shared;

} // namespace

std::shared_ptr<LoginRecords> LoginRecords::shared()
{
    return s_shared.get();
}

void LoginRecords::setShared(std::shared_ptr<LoginRecords> records)
{
    s_shared.set(std::move(records));
}

} // namespace platform::system
