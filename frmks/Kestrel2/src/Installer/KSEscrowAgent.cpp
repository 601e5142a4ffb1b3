// KSEscrowAgent: the agent file's status and the two commands it answers.
#include "KSEscrowAgent.h"

#include "HDXProcessInfo.h"
#include "KSInstallLayout.h"
#include "KSInstallShouldLog.h"
#include "ZLDebug.h"
#include "platform/System/ProcessInfo.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kRequiredAgentMode = 0x89ED;   // S_IFREG | S_ISUID | 0755

void logOnce(const char* key, const std::string& line)
{
    KSInstallLogIfChanged(ZLLogLevelInfo, key, line);
}

enum class Logging { On, Off };

std::optional<std::vector<std::string>> runAgent(const char* command)
{
    const std::vector<std::string> arguments {command};
    return HDXProcessInfo::processOutputWithPath(KSEscrowAgentExecutablePath(), &arguments, true);
}

bool answersOK(const char* command, Logging logging)
{
    auto log = [&](const std::string& line) {
        if (logging == Logging::On)
            logOnce("isKSEscrowAgentViable", line);
    };
    if (!KSEscrowAgentIsValidOnDisk()) {
        log(platform::foundation::format("isKSEscrowAgentViable: %d (from _isKSEscrowAgentValidOnDisk)\n", 0));
        return false;
    }
    auto output = runAgent(command);
    if (!output) {
        log(platform::foundation::format("isKSEscrowAgentViable: %d (from processOutput)\n", 0));
        return false;
    }
    if (output->size() != 1) {
        log(platform::foundation::format("isKSEscrowAgentViable: %lu != 1 (from [output count])\n", output->size()));
        return false;
    }
    if (output->front() != "OK") {
        log(platform::foundation::format("isKSEscrowAgentViable: %@ (from [output isEqual])\n", output->front()));
        return false;
    }
    return true;
}

} // namespace

bool KSEscrowAgentIsValidOnDisk()
{
    constexpr const char* key = "_isKSEscrowAgentValidOnDisk";
    struct stat status;
    if (stat(KSEscrowAgentExecutablePath().c_str(), &status) != 0) {
        logOnce(key, platform::foundation::format("_isKSEscrowAgentValidOnDisk: %s (from stat)\n", std::strerror(errno)));
        return false;
    }
    if (status.st_uid != 0) {
        logOnce(key, platform::foundation::format("_isKSEscrowAgentValidOnDisk: %d (from st_uid)\n", status.st_uid));
        return false;
    }
    if ((status.st_mode & kRequiredAgentMode) != kRequiredAgentMode) {
        logOnce(key, platform::foundation::format("_isKSEscrowAgentValidOnDisk: %u (from st_mode)\n", unsigned(status.st_mode)));
        return false;
    }
    return true;
}

bool isKSEscrowAgentContext()
{
    const std::string executable = platform::system::ProcessInfo::currentExecutablePath();
    if (executable.size() >= 1024 || executable != KSEscrowAgentExecutablePath())
        return false;
    return KSEscrowAgentIsValidOnDisk() && (getuid() == 0 || geteuid() == 0);
}

bool isKSEscrowAgentViable()
{
    return answersOK("probe", Logging::On);
}

bool KSEscrowAgentExecute()
{
    return answersOK("execute", Logging::Off);
}
