// FarunitHostLauncher: the decision tree from the launcher's bundle to the host that replaces it.
#include "FarunitHostLauncher.h"

#include "VLAUBundle.h"
#include "VLAUServiceConstants.h"

#include "platform/Foundation/SystemLog.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Turns a launcher process into the unit host, or answers an exit status when that fails.
// VLAURunHostLauncher settles the architecture, then the executable, where an override inside the
// installation wins over the host beside the launcher's bundle. It then builds the arguments and
// sets the environment before either exec route, because the new program image inherits both. The
// calls that replace the process go through a VLAULauncherSystem, and control comes back from them
// only on failure.
extern char** environ;

namespace fs = std::filesystem;

namespace {

void log(const std::string& line)
{
    platform::foundation::systemLog("[FarunitHostLauncher] " + line);
}

// The C library's error printer, with errno set to the failing call's code first.
void printError(const char* message, int code)
{
    // perror takes its text from errno, while the posix_spawn family returns its code without
    // promising to set errno.
    errno = code;
    std::perror(message);
}

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::optional<std::string> environmentValue(std::string_view name)
{
    // Copies the value, so a later setenv cannot invalidate it. An unset variable gives nothing,
    // whereas one set to nothing gives an empty string.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::vector<char*> cArguments(const std::vector<std::string>& arguments, std::vector<std::string>& storage)
{
    // The copy is finished before pointers are taken, since they point into the strings of
    // `storage`. The caller must keep `storage` alive and unchanged until the exec call.
    storage = arguments;
    std::vector<char*> pointers;
    for (auto& argument : storage)
        pointers.push_back(argument.data());
    // The exec functions find the end of the argument list by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

class RealSystem final : public VLAULauncherSystem {
public:
    int spawnattrInit() override { return posix_spawnattr_init(&m_attributes); }
    // POSIX_SPAWN_SETEXEC does not exist here; the spawn below replaces the process itself.
    int spawnattrSetExecFlag() override { return 0; }
    int spawnattrSetX86Preference(size_t& accepted) override
    {
        // One entry, x86_64: the only architecture this build's hosts have.
        accepted = 1;
        return 0;
    }
    int spawnExec(const std::string& path, const std::vector<std::string>& arguments, pid_t& pid) override
    {
        std::vector<std::string> storage;
        auto argv = cArguments(arguments, storage);
        ::execve(path.c_str(), argv.data(), environ);
        // Reached only when execve failed, as a successful call does not return; errno is then
        // nonzero, so the caller sees a failure and not 0.
        pid = 0;
        return errno;
    }
    void execv(const std::string& path, const std::vector<std::string>& arguments) override
    {
        std::vector<std::string> storage;
        auto argv = cArguments(arguments, storage);
        ::execv(path.c_str(), argv.data());
    }

private:
    posix_spawnattr_t m_attributes {};
};

bool isExecutableFile(const std::string& path)
{
    std::error_code error;
    // The regular-file test comes first because directories can carry the execute bit too. With
    // `error` passed, a missing path answers false instead of throwing.
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Both paths are resolved as far as they exist and their ".." taken
// lexically beyond that: a path that does not exist must not pass by its
// spelling alone ("Tonara.app/../../../bin/true" is not inside Tonara.app).
bool isInside(const std::string& path, const std::string& root)
{
    std::error_code error;
    const std::string resolved = fs::weakly_canonical(path, error).lexically_normal().string();
    if (error)
        return false;
    std::string prefix = fs::weakly_canonical(root, error).lexically_normal().string();
    if (error)
        return false;
    // The closing slash makes the match end at a folder boundary: without it
    // "/opt/Tonara.app2/host" would pass as inside "/opt/Tonara.app". The root itself does not
    // count as inside.
    if (!prefix.ends_with('/'))
        prefix += '/';
    return resolved.starts_with(prefix);
}

} // namespace

VLAULauncherSystem& VLAULauncherSystem::real()
{
    // Allocated once and not deleted, so the reference stays valid even during static destruction.
    static RealSystem& system = *new RealSystem();
    return system;
}

std::string VLAULauncherArchitecture(const std::optional<std::string>& bundleIdentifier)
{
    using namespace VLAUServiceConstants;
    // An identifier decides alone, even an empty one: "x86" anywhere in it, in any case, selects
    // x86_64, and anything else arm. The environment is consulted only when there is no
    // identifier.
    if (bundleIdentifier)
        return std::string(lowercased(*bundleIdentifier).find("x86") != std::string::npos ? archX86_64 : archARM);
    auto requested = environmentValue(envHostArch);
    if (requested && lowercased(*requested) == archX86_64)
        return std::string(archX86_64);
    return std::string(archARM);
}

std::optional<std::string> VLAULauncherInstallationRoot(const std::optional<std::string>& bundlePath)
{
    if (!bundlePath)
        return std::nullopt;
    const fs::path bundle = fs::path(VLAUResolvedPath(*bundlePath));
    fs::path walked;
    // Walks from the root down, so the outermost match wins: "/opt/Tonara.app/Contents/Helper.app"
    // gives "/opt/Tonara.app". With no match, "/opt/svc/L.xpc" gives its parent, "/opt/svc".
    for (const auto& component : bundle) {
        walked /= component;
        if (component.string().find(".app") != std::string::npos)
            return walked.string();
    }
    return bundle.parent_path().string();
}

int VLAURunHostLauncher(const VLAULauncherInputs& inputs, VLAULauncherSystem& system)
{
    using namespace VLAUServiceConstants;
    log("starting bundleID=" + inputs.bundleIdentifier.value_or("<nil>"));
    const std::string architecture = VLAULauncherArchitecture(inputs.bundleIdentifier);

    std::optional<std::string> target;
    // An empty override counts as unset; a refused one leaves `target` empty, so the normal search
    // below still runs.
    if (auto override = environmentValue(envHostTargetExecutable); override && !override->empty()) {
        auto root = VLAULauncherInstallationRoot(inputs.bundlePath);
        if (root && isInside(*override, *root)) {
            log("using override target executable " + *override);
            target = *override;
        } else {
            log("refusing override target executable " + *override + " outside " + root.value_or("<no bundle>"));
        }
    }
    if (!target) {
        const std::string bundle = inputs.bundlePath.value_or("");
        // The host's bundle is looked for next to the launcher's own, in the same parent folder.
        const std::string candidate = (fs::path(bundle).parent_path() / hostXPCServiceDirectoryName / "Contents" / "MacOS"
            / hostExecutableName).string();
        log("bundleURL=" + bundle);
        log("candidateHostExecutable=" + candidate);
        log("probing target executable " + candidate);
        if (inputs.bundlePath && isExecutableFile(candidate)) {
            log("selected target executable " + candidate);
            target = candidate;
        } else {
            log("no executable target found");
            log("could not resolve target executable");
            // 127 is the status shells use for a command that was not found.
            return 127;
        }
    }

    log("launching target=" + *target + " arch=" + architecture);
    std::vector<std::string> arguments {*target};
    // Skips the launcher's own path, already replaced by the target; the size check keeps begin()
    // + 1 valid for an empty list.
    if (inputs.arguments.size() > 1)
        arguments.insert(arguments.end(), inputs.arguments.begin() + 1, inputs.arguments.end());
    if (inputs.bundleIdentifier && !inputs.bundleIdentifier->empty()) {
        ::setenv(std::string(envLauncherServiceName).c_str(), inputs.bundleIdentifier->c_str(), 1);
        log("launcherServiceName=" + *inputs.bundleIdentifier);
    }
    ::setenv(std::string(envHostArch).c_str(), architecture.c_str(), 1);
    log("requestedArch=" + architecture);
    log("exec host directly");
    std::string joined;
    for (const auto& argument : arguments)
        joined += (joined.empty() ? "" : " ") + argument;
    log("execProgram path=" + *target + " argv=" + joined);

    if (architecture != archX86_64) {
        system.execv(*target, arguments);
        // Saved at once, because later library calls may overwrite errno.
        const int code = errno;
        printError("FarunitHostLauncher execv failed", code);
        return code != 0 ? code : 127;
    }
    if (int code = system.spawnattrInit(); code != 0) {
        printError("FarunitHostLauncher posix_spawnattr_init failed", code);
        return code;
    }
    if (int code = system.spawnattrSetExecFlag(); code != 0) {
        printError("FarunitHostLauncher posix_spawnattr_setflags failed", code);
        return code;
    }
    size_t accepted = 0;
    int code = system.spawnattrSetX86Preference(accepted);
    // A call that succeeds without accepting exactly one preference is turned into an error, so
    // the host is not started without its architecture preference.
    if (code == 0 && accepted != 1)
        code = EINVAL;
    if (code != 0) {
        printError("FarunitHostLauncher posix_spawnattr_setbinpref_np failed", code);
        return code;
    }
    log("spawn exec host with x86_64 preference");
    pid_t pid = 0;
    code = system.spawnExec(*target, arguments, pid);
    // Zero means the call returned although the process was not replaced, so it is reported as a
    // failure too.
    if (code == 0) {
        log("posix_spawn with POSIX_SPAWN_SETEXEC unexpectedly returned pid=" + std::to_string(pid));
        return 127;
    }
    printError("FarunitHostLauncher posix_spawn failed", code);
    return code;
}
