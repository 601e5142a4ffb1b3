// KSInstallProbes: file status, the HAL's plug-in lookup, the process table and the login records.
#include "KSInstallProbes.h"

#include "HDXProcessInfo.h"
#include "KSInstallLayout.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Dispatch/Clock.h"
#include "platform/System/LoginRecords.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/UserDatabase.h"

#include <chrono>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::system::kCommandNameLength;
using platform::system::LoginRecord;
using platform::system::ProcessInfo;

namespace {

constexpr const char* kDriverBundleID = "com.velmora.ORB.driver";
constexpr double kAudioServerPublishSeconds = 30;

bool statusReadable(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

double secondsSince(std::chrono::system_clock::time_point start)
{
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(platform::dispatch::wallNow() - start);
    return double(elapsed.count()) / 1e6;
}

std::optional<platform::system::ProcessTableEntry> processNamed(const std::string& name, std::optional<uid_t> effectiveUserID)
{
    auto table = ProcessInfo::shared()->processTable();
    if (!table)
        return std::nullopt;
    const std::string wanted = name.substr(0, kCommandNameLength);
    for (const auto& row : *table) {
        if (row.commandName == wanted && (!effectiveUserID || row.effectiveUserID == *effectiveUserID))
            return row;
    }
    return std::nullopt;
}

double runtimeOf(const std::string& name, std::optional<uid_t> effectiveUserID)
{
    auto row = processNamed(name, effectiveUserID);
    return row ? secondsSince(row->startTime) : -1;
}

// The audio system's answer to "which plug-in has this bundle identifier".
bool audioSystemKnowsDriver()
{
    platform::foundation::Value bundleID(kDriverBundleID);
    platform::coreaudio::ObjectReference reference = &bundleID;
    AudioObjectID plugIn = kAudioObjectUnknown;
    AudioValueTranslation translation {&reference, sizeof reference, &plugIn, sizeof plugIn};
    UInt32 size = sizeof translation;
    const AudioObjectPropertyAddress address {kFourCC("bidp"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    return AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &translation) == kAudioHardwareNoError
        && plugIn != kAudioObjectUnknown;
}

} // namespace

bool isKSDriverInstalled()
{
    return statusReadable(KSDriverBundlePath());
}

bool isKSPlugInInstalled()
{
    return statusReadable(KSPlugInBundlePath());
}

bool isKSEscrowAgentInstalled()
{
    return statusReadable(KSEscrowAgentExecutablePath());
}

bool isKSEscrowAgentLaunchdPListInstalled()
{
    return statusReadable(KSEscrowAgentLaunchdPListPath());
}

bool isKSPlugInContext()
{
    static const bool inside = [] {
        Dl_info info {};
        if (!dladdr(reinterpret_cast<const void*>(&isKSPlugInContext), &info) || !info.dli_fname)
            return false;
        return std::string_view(info.dli_fname).find(".com.velmora.ORB.plugin") != std::string_view::npos;
    }();
    return inside;
}

bool isKSLoaded()
{
    if (audioSystemKnowsDriver())
        return true;
    const double serverRuntime = KSCoreAudioRuntime();
    return serverRuntime >= 0 && serverRuntime < kAudioServerPublishSeconds && isKSCoreAudioDriverRunning();
}

std::optional<pid_t> KSProcessWithName(const std::string& name, std::optional<uid_t> effectiveUserID)
{
    auto row = processNamed(name, effectiveUserID);
    return row ? std::optional(row->pid) : std::nullopt;
}

bool isKSAudiodRunning()
{
    return KSProcessWithName("orbaudiod", std::nullopt).has_value();
}

bool isKSCoreAudioRunning()
{
    return KSProcessWithName("coreaudiod", std::nullopt).has_value();
}

bool isKSCoreAudioDriverRunning()
{
    // A root without the program has no audio server to ask about.
    const std::string program = KSSystemProgramPath("/bin/ps");
    if (access(program.c_str(), X_OK) != 0)
        return false;
    const std::vector<std::string> arguments {"-u", "_coreaudiod", "-c", "-o", "command="};
    auto lines = HDXProcessInfo::processOutputWithPath(program, &arguments, false);
    if (!lines)
        return false;
    for (const std::string& line : *lines) {
        if (line.find("ORB.driver") != std::string::npos)
            return true;
    }
    return false;
}

double KSCoreAudioRuntime()
{
    return runtimeOf("coreaudiod", std::nullopt);
}

double KSAudiodRuntime()
{
    return runtimeOf("orbaudiod", getuid());
}

double KSConsoleSessionRuntime()
{
    auto user = platform::system::UserDatabase::shared()->userWithID(getuid());
    if (!user)
        return -1;
    for (const LoginRecord& record : platform::system::LoginRecords::shared()->records()) {
        if (record.kind == LoginRecord::Kind::UserProcess && record.line == platform::system::kConsoleLine && record.user == user->name)
            return secondsSince(record.time);
    }
    return -1;
}
