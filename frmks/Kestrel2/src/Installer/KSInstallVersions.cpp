// KSInstallVersions: information lists of bundles and executables, and the rules between their versions.
#include "KSInstallVersions.h"

#include "KSExecutableSections.h"
#include "KSInstallLayout.h"
#include "KSVersionStringCompare.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/SystemRoot.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

using platform::foundation::Value;

namespace {

constexpr std::string_view kPlugInMinimumDriverVersion = "12.0.0d8";

std::optional<Value> readPropertyListFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto list = platform::foundation::PropertyList::read(std::span<const uint8_t>(bytes));
    if (!list)
        return std::nullopt;
    return std::move(list).value();
}

std::optional<std::string> stringFor(const std::optional<Value>& dictionary, const char* key)
{
    if (!dictionary)
        return std::nullopt;
    const Value* value = dictionary->find(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

bool hasSuffix(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

uint32_t readSystemVersion()
{
    const std::string path = KSSystemVersionPListPath();
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        auto platformVersion = platform::system::OperatingSystemVersion::current();
        return KSPackedVersion(platformVersion.description());
    }
    auto list = readPropertyListFile(path);
    if (!list || !list->isDictionary())
        return 0;
    auto product = stringFor(list, "ProductVersion");
    return product ? KSPackedVersion(*product) : 0;
}

} // namespace

KSBundleVersionInfo KSReadBundleVersionInfo(const std::string& bundlePath)
{
    auto list = readPropertyListFile(bundlePath + "/Contents/Info.plist");
    if (!list || !list->isDictionary())
        return {};
    KSBundleVersionInfo info;
    info.version = stringFor(list, "CFBundleVersion");
    info.buildVersion = stringFor(list, "KSBuildVersion");
    if (const Value* exempt = list->find("KSBuildExempt"))
        info.buildExempt = exempt->boolValue().value_or(false);
    return info;
}

std::optional<std::string> KSDriverVersionString()
{
    return KSReadBundleVersionInfo(KSDriverBundlePath()).version;
}

std::optional<std::string> KSPlugInVersionString()
{
    return KSReadBundleVersionInfo(KSPlugInBundlePath()).version;
}

std::optional<std::string> KSDriverBuildVersionString()
{
    return KSReadBundleVersionInfo(KSDriverBundlePath()).buildVersion;
}

std::optional<std::string> KSPlugInBuildVersionString()
{
    return KSReadBundleVersionInfo(KSPlugInBundlePath()).buildVersion;
}

std::optional<std::string> KSInstalledVersionString()
{
    return isKSPlugInViable() ? KSPlugInVersionString() : KSDriverVersionString();
}

std::optional<std::string> KSInstalledBuildVersionString()
{
    return isKSPlugInViable() ? KSPlugInBuildVersionString() : KSDriverBuildVersionString();
}

namespace {

std::mutex s_toolPathLock;
std::optional<std::string> s_toolPath;   // Guarded by s_toolPathLock.

} // namespace

void KSSetInstallerToolPath(std::optional<std::string> path)
{
    std::lock_guard lock(s_toolPathLock);
    s_toolPath = std::move(path);
}

std::string KSInstallerToolPath()
{
    {
        std::lock_guard lock(s_toolPathLock);
        if (s_toolPath)
            return *s_toolPath;
    }
    const std::string executable = platform::system::ProcessInfo::currentExecutablePath();
    const size_t slash = executable.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : executable.substr(0, slash);
    if (hasSuffix(directory, "Contents/MacOS"))
        return directory.substr(0, directory.size() - std::string_view("MacOS").size()) + "Resources/orbinstaller";
    return executable;
}

std::optional<std::string> KSInstallerVersionString()
{
    return stringFor(KSEmbeddedInfoDictionary(KSInstallerToolPath()), "CFBundleVersion");
}

std::optional<std::string> KSInstallerBuildVersionString()
{
    return stringFor(KSEmbeddedInfoDictionary(KSInstallerToolPath()), "KSBuildVersion");
}

std::optional<std::string> KSEscrowAgentVersionString()
{
    return stringFor(KSEmbeddedInfoDictionary(KSEscrowAgentExecutablePath()), "CFBundleVersion");
}

uint32_t KSPackedVersion(std::string_view version)
{
    // The version key holds the packed number above its 16-bit stage.
    return uint32_t(KSVersionKey(version) >> 16);
}

uint32_t KSSystemVersion()
{
    static std::mutex lock;
    static std::optional<std::pair<std::string, uint32_t>> computed;   // Guarded by lock.
    const std::string root = platform::system::SystemRoot::current();
    std::lock_guard guard(lock);
    if (!computed || computed->first != root)
        computed = std::pair {root, readSystemVersion()};
    return computed->second;
}

bool isKSPlugInViable()
{
    const KSBundleVersionInfo plugIn = KSReadBundleVersionInfo(KSPlugInBundlePath());
    if (!plugIn.version || plugIn.buildExempt)
        return false;
    const KSBundleVersionInfo driver = KSReadBundleVersionInfo(KSDriverBundlePath());
    if (!driver.version || KSVersionStringCompare(driver.version, kPlugInMinimumDriverVersion) < 0)
        return false;
    const int order = KSVersionStringCompare(plugIn.version, driver.version);
    return driver.buildExempt ? order >= 0 : order > 0;
}
