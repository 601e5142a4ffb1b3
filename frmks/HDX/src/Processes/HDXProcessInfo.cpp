// HDXProcessInfo: kernel lookups through the system's process information, and command output through posix_spawn.
#include "HDXProcessInfo.h"

#include "NSRunningApplication+HDX.h"
#include "ZLDebug.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Strings.h"
#include "platform/System/ProcessInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::system::ProcessInfo;

namespace {

std::string lastPathComponent(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that cannot be opened or parsed, or that holds no text under the key, gives nothing.
std::optional<std::string> infoPlistVersion(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto plist = platform::foundation::PropertyList::read(bytes);
    if (!plist)
        return std::nullopt;
    const platform::foundation::Value* version = plist->find("CFBundleVersion");
    if (!version || !version->string())
        return std::nullopt;
    return *version->string();
}

// A bundle keeps its Info.plist in Contents/ (applications) or at its top.
std::string bundleVersion(const std::string& bundlePath)
{
    // The first file with a version wins; a Contents/Info.plist without a usable one lets the
    // search go on to the top-level file.
    for (const char* relative : {"/Contents/Info.plist", "/Info.plist"})
        if (auto version = infoPlistVersion(bundlePath + relative))
            return *version;
    return {};
}

std::vector<std::string> splitLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t newline = output.find_first_of("\n\r", start);
        if (newline == std::string::npos) {
            lines.push_back(output.substr(start));
            break;
        }
        lines.push_back(output.substr(start, newline - start));
        start = newline + 1;
    }
    // The text after the last break is pushed even when empty. "a\nb\n" therefore gives "a", "b"
    // and "" before this step, and only that last "" goes: "a\n\n" keeps "a" and "", and no output
    // at all gives an empty list.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace

std::string HDXProcessInfo::_processNameFromPID(pid_t pid)
{
    if (pid < 1)
        return {};
    auto info = ProcessInfo::shared();
    // Each source is passed over when it answers an empty text as well as when it answers nothing.
    if (auto name = info->name(pid); name && !name->empty())
        return *name;
    if (auto path = info->executablePath(pid); path && !path->empty()) {
        std::string component = lastPathComponent(*path);
        if (!component.empty())
            return component;
    }
    if (auto command = info->commandName(pid); command && !command->empty())
        return *command;
    return {};
}

std::string HDXProcessInfo::_processBundleIDFromPID(pid_t pid)
{
    if (pid <= 0)
        return {};
    return hdx_bundleIdentifierWithProcessIdentifier(pid).value_or(std::string());
}

std::string HDXProcessInfo::_processPathFromPID(pid_t pid)
{
    if (pid <= 0)
        return {};
    return ProcessInfo::shared()->executablePath(pid).value_or(std::string());
}

std::string HDXProcessInfo::_processVersionFromPID(pid_t pid)
{
    if (pid <= 0)
        return {};
    // An application found here settles the answer, even when its bundle has no version; the path
    // is tried only without a file URL.
    if (auto bundleURL = hdx_bundleURLWithProcessIdentifier(pid); bundleURL && bundleURL->isFileURL())
        return bundleVersion(bundleURL->path());
    std::string path = _processPathFromPID(pid);
    // An executable inside a bundle sits in <bundle>/Contents/MacOS/.
    size_t inside = path.rfind("/Contents/MacOS/");
    if (inside == std::string::npos)
        return {};
    // The last match was taken, so a nested helper gets its own bundle:
    // "/A.app/Contents/Helpers/B.app/Contents/MacOS/B" is cut to "/A.app/Contents/Helpers/B.app".
    return bundleVersion(path.substr(0, inside));
}

pid_t HDXProcessInfo::_processParentPIDFromPID(pid_t pid)
{
    if (pid <= 0)
        return 0;
    return ProcessInfo::shared()->parentPID(pid).value_or(0);
}

pid_t HDXProcessInfo::_processGuardianPIDFromPID(pid_t pid)
{
    auto responsible = ProcessInfo::shared()->responsiblePID(pid);
    if (!responsible || *responsible < 1 || *responsible == pid)
        return -1;
    return *responsible;
}

std::optional<std::string> HDXProcessInfo::_processParentOrGuardianBundleIDFromPID(pid_t pid)
{
    // A parent without a bundle identifier leaves "" here, which is returned only when there is no
    // guardian; a guardian's answer is returned as it is, even when empty.
    std::optional<std::string> found;
    pid_t parent = _processParentPIDFromPID(pid);
    if (parent >= 1) {
        found = _processBundleIDFromPID(parent);
        if (!found->empty())
            return found;
    }
    pid_t guardian = _processGuardianPIDFromPID(pid);
    if (guardian > 0)
        return _processBundleIDFromPID(guardian);
    return found;
}

AudioObjectID HDXProcessInfo::_processObjectIDFromPID(pid_t pid)
{
    if (pid <= 0)
        return 0;
    AudioObjectPropertyAddress address {kFourCC("id2p"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    SInt32 qualifier = pid;
    AudioObjectID object = 0;
    UInt32 size = sizeof object;
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof qualifier, &qualifier, &size, &object) != 0
        || size != sizeof object)
        return 0;
    return object;
}

pid_t HDXProcessInfo::_pidFromProcessName(const std::string* name)
{
    if (!name)
        return -1;
    auto table = ProcessInfo::shared()->processTable();
    if (!table || table->empty())
        return -1;
    // A long name can only be matched by its start: "averylongprocessname" looks for entries
    // beginning with "averylongproces". A name of 15 characters is still compared whole. Several
    // processes may fit, and the first in table order wins.
    const bool cut = platform::foundation::utf16Length(*name) >= 16;
    const std::string prefix = cut ? name->substr(0, 15) : *name;
    for (const platform::system::ProcessTableEntry& entry : *table) {
        if (!platform::foundation::isValidUTF8(entry.commandName))
            continue;
        if (cut ? entry.commandName.starts_with(prefix) : entry.commandName == *name)
            return entry.pid;
    }
    return -1;
}

std::string HDXProcessInfo::executablePath()
{
    return ProcessInfo::currentExecutablePath();
}

std::optional<std::vector<std::string>> HDXProcessInfo::processOutputWithPath(
    const std::string& path, const std::vector<std::string>* args, bool includeStandardError)
{
    auto failed = [&]() -> std::optional<std::vector<std::string>> {
        ZLLogf(ZLLogLevelError, "<exec failed: %@>\n", path);
        return std::nullopt;
    };
    int pipeEnds[2];
    // Both ends close on exec, but the copies dup2 makes do not, so the child holds the pipe only
    // through its standard streams.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return failed();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (includeStandardError)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");

    std::vector<std::string> arguments {path};
    if (args)
        arguments.insert(arguments.end(), args->begin(), args->end());
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, so that vector must stay unchanged until
    // posix_spawn returns.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* environment[] = {nullptr};

    pid_t child = 0;
    int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end before reading: while it is open, read() never
    // reports the end of the output and the loop below would not finish.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return failed();
    }

    // The output is drained before waitpid(), because a child that fills the pipe blocks until
    // someone reads; waiting first could hang both. A read error other than EINTR ends the loop
    // and keeps what has arrived.
    std::string output;
    char buffer[4096];
    while (true) {
        ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    // Reaps the child so that no zombie stays. The exit status is not looked at: a program that
    // ran and failed still yields its lines.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return splitLines(output);
}
