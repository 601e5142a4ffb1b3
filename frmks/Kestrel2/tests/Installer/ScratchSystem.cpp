// ScratchSystem: installs the fixture's sources and writes bundles, tools and programs below the scratch root.
#include "ScratchSystem.h"

#include "HDXPropertyAddress.h"
#include "KSInstallLayout.h"
#include "KSInstallVersions.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/SystemRoot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using platform::foundation::Dictionary;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListFormat;
using platform::foundation::Value;

namespace {

std::chrono::system_clock::time_point secondsBeforeNow(double seconds)
{
    return platform::dispatch::wallNow() - std::chrono::microseconds(int64_t(seconds * 1e6));
}

void writeFile(const std::string& path, std::string_view contents, mode_t mode)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    chmod(path.c_str(), mode);
}

std::string plistText(const Dictionary& dictionary)
{
    auto data = PropertyList::write(dictionary, PropertyListFormat::XML).value();
    return std::string(data.begin(), data.begin() + data.bytes().size());
}

} // namespace

void ScratchSystem::SetUp()
{
    platform::system::SystemRoot::setCurrent(m_root.path());
    platform::system::ProcessInfo::setShared(m_processes);
    platform::system::UserDatabase::setShared(m_users);
    platform::system::LoginRecords::setShared(m_logins);
    KSInstallerDaemon::setShared(m_daemon);
    platform::coreaudio::HAL::setCurrent(m_hal);
    m_users->add({getuid(), "tester", "/home/tester"});
}

void ScratchSystem::TearDown()
{
    platform::coreaudio::HAL::setCurrent(nullptr);
    KSInstallerDaemon::setShared(nullptr);
    platform::system::LoginRecords::setShared(nullptr);
    platform::system::UserDatabase::setShared(nullptr);
    platform::system::ProcessInfo::setShared(nullptr);
    platform::system::SystemRoot::setCurrent(std::nullopt);
    platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
    KSSetInstallerToolPath(std::nullopt);
}

void ScratchSystem::installBundle(const std::string& bundlePath, std::optional<std::string> version, std::optional<std::string> buildVersion,
    bool buildExempt)
{
    Dictionary info;
    if (version)
        info.set("CFBundleVersion", *version);
    if (buildVersion)
        info.set("KSBuildVersion", *buildVersion);
    if (buildExempt)
        info.set("KSBuildExempt", true);
    writeFile(bundlePath + "/Contents/Info.plist", plistText(info), 0644);
}

void ScratchSystem::installDriver(std::optional<std::string> version, std::optional<std::string> buildVersion, bool buildExempt)
{
    installBundle(KSDriverBundlePath(), std::move(version), std::move(buildVersion), buildExempt);
}

void ScratchSystem::installPlugIn(std::optional<std::string> version, std::optional<std::string> buildVersion, bool buildExempt)
{
    installBundle(KSPlugInBundlePath(), std::move(version), std::move(buildVersion), buildExempt);
}

void ScratchSystem::useFreshRoot()
{
    m_otherRoots.push_back(std::make_unique<ScratchDirectory>());
    platform::system::SystemRoot::setCurrent(m_otherRoots.back()->path());
}

void ScratchSystem::setSystemVersion(const std::string& productVersion)
{
    writeFile(KSSystemVersionPListPath(), plistText(Dictionary {{"ProductVersion", productVersion}}), 0644);
}

std::string ScratchSystem::writeSystemFile(const std::string& absolute, const std::string& contents, mode_t mode)
{
    const std::string path = platform::system::SystemRoot::path(absolute);
    writeFile(path, contents, mode);
    return path;
}

void ScratchSystem::addProcess(pid_t pid, const std::string& name, uid_t user, double secondsAgo)
{
    platform::system::ProcessInfoTable::Row row;
    row.pid = pid;
    row.commandName = name;
    row.effectiveUserID = user;
    row.startTime = secondsBeforeNow(secondsAgo);
    m_processes->add(row);
}

void ScratchSystem::addConsoleLogin(const std::string& user, double secondsAgo, const std::string& line)
{
    platform::system::LoginRecord record;
    record.line = line;
    record.user = user;
    record.time = secondsBeforeNow(secondsAgo);
    m_logins->add(record);
}

void ScratchSystem::publishDriverPlugIn()
{
    // The system object's plug-in list names the simulated system's one plug-in.
    const auto plugIns = HDXPropertyAddress::hardwarePlugInList().uint32ArrayForObjectID(kAudioObjectSystemObject);
    ASSERT_FALSE(plugIns.empty());
    m_hal->setProperty(plugIns.front(), {kFourCC("piid"), kAudioObjectPropertyScopeGlobal, 0},
        platform::coreaudio::HALPropertyStore::string("com.velmora.ORB.driver"));
}

void ScratchSystem::installEscrowAgent(const std::string& output, mode_t mode, uid_t owner)
{
    const std::string path = KSEscrowAgentExecutablePath();
    writeFile(path, "#!/bin/sh\nprintf '" + output + "'\n", 0755);
    ASSERT_EQ(chown(path.c_str(), owner, 0), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::string ScratchSystem::toolWithInfo(const std::string& version, const std::string& buildVersion)
{
    const std::string plist = m_root.write("tool-info.plist", plistText(Dictionary {{"CFBundleVersion", version}, {"KSBuildVersion", buildVersion}}));
    const std::string tool = m_root.path("orbinstaller");
    const std::string command = "objcopy --add-section __info_plist=" + plist + " /bin/true " + tool;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return tool;
}
