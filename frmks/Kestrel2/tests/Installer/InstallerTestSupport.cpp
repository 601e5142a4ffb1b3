// InstallerTestSupport: the payload's records, the installed files' owners and modes, and the settings' defaults.
#include "InstallerTestSupport.h"

#include "KSInstallLayout.h"
#include "KSInstallerEngine.h"
#include "PayloadArchiveWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kRootsTraceRing = "/dev/shm/IOAudio-vl-debug-0";

// Uses lstat, so a symbolic link is reported as a link and not as the file it leads to. If the
// call fails, the expectation records it with the path and the caller gets a zeroed structure.
struct stat statusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

} // namespace

std::string writeDriverPayload(const ScratchDirectory& directory, const std::string& report)
{
    // The three enter() calls (bundle, Contents, Resources) are closed by three leave() calls.
    // `report` goes into the script unquoted, so it must be a path without spaces or shell
    // characters.
    PayloadArchiveWriter driver;
    driver.enter("ORB.driver").enter("Contents").file("Info.plist", "<plist/>", 0644).enter("Resources")
        .file("orbconfig", "#!/bin/sh\necho \"$1\" >> " + report + "\n", 0755).leave().leave().leave();
    const std::string payload = directory.path("payload.xz");
    std::ofstream(payload, std::ios::binary).write(reinterpret_cast<const char*>(driver.archive().data()), std::streamsize(driver.archive().size()));
    return payload;
}

void expectDriverInstalledAsRoot(const std::string& tool)
{
    for (const auto& path : {KSDriverBundlePath(), KSDriverBundlePath() + "/Contents/Info.plist", KSDriverToolExecutablePath()}) {
        SCOPED_TRACE(path);
        auto status = statusOf(path);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_gid, 0u);
    }
    EXPECT_EQ(statusOf(KSDriverToolExecutablePath()).st_mode & 07777, 0755u);
    auto agent = statusOf(KSEscrowAgentExecutablePath());
    // The whole mode is compared, file type included, so a link or one extra permission bit fails.
    // The check above masks with 07777 and looks at the permission bits alone.
    EXPECT_EQ(agent.st_mode, mode_t(S_IFREG | 04755));
    EXPECT_EQ(agent.st_uid, 0u);
    EXPECT_EQ(readFile(KSEscrowAgentExecutablePath()), readFile(tool));
}

void resetInstallerSettings()
{
    // These settings are static and shared by the process, so a value that one test changes would
    // otherwise carry over into the next.
    KSInstallerSettings::setInteractive(true);
    KSInstallerSettings::setForce(false);
    KSInstallerSettings::setSafe(false);
    KSInstallerSettings::setReinstallCanHotswap(false);
}

std::vector<char*> nullTerminatedPointers(std::vector<std::string>& texts)
{
    // The list points into the strings' own buffers, so `texts` must be neither resized nor edited
    // while the list is in use.
    std::vector<char*> list;
    for (auto& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

RootsTraceRingCleanup::RootsTraceRingCleanup()
    : m_wasThere(access(kRootsTraceRing, F_OK) == 0)
{
}

RootsTraceRingCleanup::~RootsTraceRingCleanup()
{
    // A ring that existed before the test is left alone. The result of unlink is ignored because
    // the test may not have made a ring.
    if (!m_wasThere && geteuid() == 0)
        (void)unlink(kRootsTraceRing);
}
