// KSInstallToolDisk: payload extraction, ownership, the agent's copy and the removals.
#include "KSInstallToolDisk.h"

#include "KSExecutableSections.h"
#include "KSInstallLayout.h"
#include "KSInstallProbes.h"
#include "KSInstallToolTask.h"
#include "KSInstallVersions.h"
#include "KSInstallerBase.h"
#include "KSVersionStringCompare.h"
#include "KSPayloadArchive.h"
#include "KSRootOwnedCopy.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/AtomicFile.h"
#include "platform/System/SystemRoot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using platform::foundation::format;
using platform::system::SystemRoot;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kRoot = 0;
constexpr gid_t kWheel = 0;

// What chown -R root:wheel would do, in this process and without following links.
void makeRootsRecursively(const std::string& path)
{
    ZLLogf(ZLLogLevelInfo, "Owning by root:wheel, in process and without following links: %@\n", path);
    std::error_code failed;
    (void)lchown(path.c_str(), kRoot, kWheel);
    for (auto it = fs::recursive_directory_iterator(path, failed); !failed && it != fs::recursive_directory_iterator(); it.increment(failed))
        (void)lchown(it->path().c_str(), kRoot, kWheel);
}

std::optional<std::string> extract(const char* section, const std::string& executablePath, const std::string& bundlePath,
    const std::string& destination)
{
    auto archive = KSSectionDataFromExecutableFile(executablePath, "__TEXT", section);
    if (!archive)
        return std::string("No installer package data found!");
    ZLLogf(ZLLogLevelInfo, "Extracting package: %@\n", bundlePath);
    if (int error = ArchiveExtract(*archive, destination.c_str(), 1)) {
        // A bundle half on disk would pass for an installed driver.
        (void)ArchiveDelete(bundlePath.c_str());
        return std::string(std::strerror(error));
    }
    makeRootsRecursively(bundlePath);
    return std::nullopt;
}

// The agent ends up root's and set-user-id on the descriptor it was written
// through, so nobody can swap the file between the copy and the mode change.
void installEscrowAgent(const std::string& executablePath)
{
    const std::string agent = KSEscrowAgentExecutablePath();
    ZLLogf(ZLLogLevelInfo, "Extracting file: %@ (from %@)\n", agent, executablePath);
    if (int error = KSCopyFileAsRoot(executablePath, agent, 04755))
        ZLLogf(ZLLogLevelError, "Extraction failed: %s\n", std::strerror(error));
}

// Each present item is removed; the first failure is the answer, after every removal was tried.
std::optional<std::string> removeItems(std::initializer_list<std::pair<std::string, bool>> items)
{
    std::optional<std::string> firstFailure;
    for (const auto& [path, isPackage] : items) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        ZLLogf(ZLLogLevelInfo, isPackage ? "Removing package: %@\n" : "Removing file: %@\n", path);
        if (int error = ArchiveDelete(path.c_str())) {
            std::string text = format("%s: %s", path.c_str(), std::strerror(error));
            ZLLogf(ZLLogLevelError, "Remove failed: %@\n", text);
            if (!firstFailure)
                firstFailure = format("%@ could not be removed", path);
        }
    }
    return firstFailure;
}

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

void KSInstallToolRemoveLegacyDriver()
{
    if (KSInstallerBase::currentSystemVersion() < 0x0F0000)
        return;
    const std::string plugIn = SystemRoot::path("/Library/Preferences/Audio/.com.velmora.HLX.plugin");
    const std::string driver = SystemRoot::path("/Library/Audio/Plug-Ins/HAL/HLX.driver");
    const std::string legacyTool = plugIn + "/Contents/Resources/hlxtool";
    const KSBundleVersionInfo p = KSReadBundleVersionInfo(plugIn);
    const KSBundleVersionInfo d = KSReadBundleVersionInfo(driver);
    const int newer = p.version && d.version ? KSVersionStringCompare(*p.version, *d.version) : 0;
    // A plug-in newer than its driver knows how to take both away; otherwise
    // the legacy tool is still asked whenever the legacy driver is there.
    if (p.version && !p.buildExempt && d.version && (d.buildExempt ? newer >= 0 : newer > 0))
        (void)KSRunTask(legacyTool, {"remove"});
    else if (exists(driver))
        (void)KSRunTask(legacyTool, {"remove"});
    (void)removeItems({{plugIn, true}, {driver, true},
        {SystemRoot::path("/Library/LaunchDaemons/com.velmora.hlxagent.plist"), false},
        {SystemRoot::path("/Library/LaunchDaemons/com.velmora.hlxtool.plist"), false}});
}

std::optional<std::string> KSInstallToolInstall(const std::string& executablePath)
{
    KSInstallToolRemoveLegacyDriver();
    if (auto failure = extract("__ksdriver", executablePath, KSDriverBundlePath(), SystemRoot::path("/Library/Audio/Plug-Ins/HAL")))
        return failure;
    std::string configurationTool = KSDriverToolExecutablePath();
    if (KSSectionDataFromExecutableFile(executablePath, "__TEXT", "__ksplugin")) {
        if (auto failure = extract("__ksplugin", executablePath, KSPlugInBundlePath(), SystemRoot::path("/Library/Preferences/Audio")))
            return failure;
        configurationTool = KSPlugInToolExecutablePath();
    }
    installEscrowAgent(executablePath);
    return KSRunTask(configurationTool, {"install"});
}

std::optional<std::string> KSInstallToolUninstall()
{
    KSInstallToolRemoveLegacyDriver();
    if (isKSPlugInViable())
        (void)KSRunTask(KSPlugInToolExecutablePath(), {"remove"});
    else if (isKSDriverInstalled())
        (void)KSRunTask(KSDriverToolExecutablePath(), {"remove"});
    return removeItems({{KSEscrowAgentExecutablePath(), false}, {KSEscrowAgentLaunchdPListPath(), false}, {KSPlugInBundlePath(), true},
        {KSDriverBundlePath(), true}});
}

void KSInstallToolCleanDeviceSettings()
{
    ZLLog(ZLLogLevelInfo, "Cleaning up transient device settings...\n");
    const std::string settingsPath = SystemRoot::path("/Library/Preferences/Audio/com.apple.audio.SystemSettings.plist");
    // Root reads and replaces only the file itself, never what a link there names.
    const int descriptor = open(settingsPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat old {};
    std::string bytes;
    if (fstat(descriptor, &old) == 0 && S_ISREG(old.st_mode)) {
        char buffer[65536];
        for (ssize_t count; (count = read(descriptor, buffer, sizeof buffer)) != 0;) {
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                bytes.clear();
                break;
            }
            bytes.append(buffer, size_t(count));
        }
    }
    close(descriptor);
    auto settings = platform::foundation::PropertyList::read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!settings || !settings->dictionary())
        return;
    platform::foundation::Dictionary cleaned = *settings->dictionary();
    bool removed = false;
    for (const auto& key : settings->dictionary()->keys()) {
        const std::string* name = key.string();
        if (!name || !name->starts_with("device.com.velmora") || name->find("ORBClockDevice") != std::string::npos
            || name->find("IOAudioClock") != std::string::npos || name->find(".Wirefold:") != std::string::npos)
            continue;
        ZLLogf(ZLLogLevelInfo, "Removing device settings for %s\n", *name);
        cleaned.remove(key);
        removed = true;
    }
    if (!removed)
        return;
    auto written = platform::foundation::PropertyList::write(platform::foundation::Value(cleaned), platform::foundation::PropertyListFormat::XML);
    if (!written) {
        ZLLogf(ZLLogLevelError, "Cleaning up device settings failed: %@\n", written.error().message);
        return;
    }
    // A full disk must cost the clean-up, never the settings themselves: the
    // new file replaces the old one only once it is whole on disk.
    if (auto replaced = platform::system::writeFileAtomically(settingsPath, written->bytes(), old.st_mode & 07777); !replaced)
        ZLLogf(ZLLogLevelError, "Cleaning up device settings failed: %@\n", replaced.error().message);
}

void KSInstallToolResetAudioSystem()
{
    platform::dispatch::sleepFor(std::chrono::seconds(3));
    KSInstallToolCleanDeviceSettings();
    (void)KSRunTask(KSSystemProgramPath("/usr/bin/killall"), {"-9", "-c", "coreaudiod", "-u", "_coreaudiod"});
    if (KSInstallerBase::currentSystemVersion() > 0x19FFFF)
        (void)KSRunTask(KSSystemProgramPath("/usr/bin/killall"), {"-9", "-c", "AirPlayXPCHelper"});
}
