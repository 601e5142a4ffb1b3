// KSInstallToolTask: posix_spawn with one pipe for both outputs.
#include "KSInstallToolTask.h"

#include "ZLDebug.h"
#include "platform/Foundation/Format.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::foundation::format;

namespace {

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

void logLines(const std::string& output)
{
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        ZLLogf(ZLLogLevelInfo, "    %@\n", output.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

std::optional<std::string> KSRunTask(const std::string& path, const std::vector<std::string>& arguments, unsigned options)
{
    const bool quiet = options & KSTaskQuiet;
    if (!quiet)
        ZLLogf(ZLLogLevelInfo, "Running: %@ %@\n", path, joined(arguments));
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return format("launch failed: %@", path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    std::vector<char*> argv {const_cast<char*>(path.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    pid_t process = 0;
    int failed = posix_spawn(&process, path.c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed) {
        close(pipeEnds[0]);
        if (!quiet)
            ZLLog(ZLLogLevelError, "    <task launch failed>\n");
        return format("launch failed: %@", path);
    }
    std::string output;
    char buffer[4096];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        output.append(buffer, size_t(count));
    }
    close(pipeEnds[0]);
    if (!quiet)
        logLines(output);
    int status = 0;
    while (waitpid(process, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status))
        return format("task crashed: %@ %@", path, joined(arguments));
    if (WEXITSTATUS(status) != 0)
        return format("task failed: (%d) %@ %@", WEXITSTATUS(status), path, joined(arguments));
    return std::nullopt;
}
