// KSEscrowAgentCommands: the caller's validation and its refusals, and the job that "execute" writes and bootstraps, which runs a root-owned copy of exactly what was verified.
#include "KSEscrowAgentCommands.h"

#include "KSInstallLayout.h"
#include "KSInstallerExecutor.h"
#include "MakerSigning.h"
#include "ScratchDirectory.h"
#include "ZLLogCapture.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/testing/OtherUsers.h"
#include "platform/System/Launcher.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sstream>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys = platform::system;

namespace {

// A made-up process number. The replaced services answer for it, and it appears in the expected
// refusal lines.
constexpr pid_t kCaller = 4242;

// Runs the agent's commands inside the test process, with its view of the caller replaced by this
// fixture's fields. A case describes a caller by setting fields, then passes services() to the
// command and looks at the output, the log, the scratch tree and m_launcher.
class EscrowAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp before anything is redirected. TearDown still runs, and it
        // merely clears the two overrides.
        if (geteuid() != 0)
            GTEST_SKIP() << "the agent's copy of the tool is made root's";
        // From here the install paths resolve inside the scratch tree, so the files the agent
        // writes land there and not in the real system.
        sys::SystemRoot::setCurrent(m_root.path());
        m_root.makeDirectory("Library/Preferences/Audio");
        m_application = m_root.write("Applications/Orbit.app/Contents/MacOS/Orbit", "application");
        m_tool = m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller", "the install tool");
        chmod(m_tool.c_str(), 0755);
        // Signing puts a second file beside the tool, named like it with ".signature" added; the
        // agent copies the two together.
        m_signing.sign(m_tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        sys::Authorization::setRealUser(0);
    }
    void TearDown() override
    {
        sys::Authorization::setRealUser(std::nullopt);
        sys::SystemRoot::setCurrent(std::nullopt);
    }

    // The functions capture the fixture and read its fields when they are called, so a field
    // changed later is seen by the next call, and the result must not outlive the fixture.
    KSEscrowAgentServices services()
    {
        KSEscrowAgentServices services;
        services.caller = [] { return kCaller; };
        services.callerUnchanged = [this](pid_t pid) { return pid == kCaller && callerUnchanged; };
        services.processPath = [this](pid_t) { return callerPath; };
        // The file the caller runs: the one at its path, unless a case says another (or that it was deleted).
        services.runningProgram = [this](pid_t) -> std::optional<struct stat> {
            // The link count starts at 1 so that a caller whose path cannot be read does not look
            // deleted. A count of 0 is what an open file shows once its last name is gone, so
            // callerDeleted sets that while device and inode stay those of the real file.
            struct stat status {};
            status.st_nlink = 1;
            if (stat((callerRuns.empty() ? callerPath : callerRuns).c_str(), &status) == 0 && callerDeleted)
                status.st_nlink = 0;
            return status;
        };
        services.processBundleID = [this](pid_t) { return callerBundleID; };
        services.processIsMakersApplication = [this](pid_t) { return applicationSigned; };
        services.inAgentContext = [this] { return inAgentContext; };
        services.realUser = [this] { return realUser; };
        // Runs the body with the process's own ids and reports success; the change to the caller's
        // ids is exercised by the second fixture.
        services.asCaller = [](const std::function<void()>& body) {
            body();
            return true;
        };
        // Recorded in the field and not done to the process, so a case can check that the agent
        // asked for it.
        services.becomeRoot = [this] { realUser = 0; };
        // The agent calls this at its steps. At Checked the verification is over and the copy is
        // not yet made, which is the moment afterCheck can change the files.
        services.pause = [this](KSEscrowAgentStep step) {
            if (step == KSEscrowAgentStep::Checked && afterCheck)
                afterCheck();
        };
        // Requests go to the simulated launcher, where a case can look up the job that was loaded.
        services.launchctl = [this](const std::vector<std::string>& arguments) { return m_launcher.launchctl(arguments); };
        return services;
    }

    ScratchDirectory m_root;
    MakerSigning m_signing;
    sys::Launcher m_launcher;
    std::string m_application;
    std::string m_tool;
    std::string callerPath;
    // Left empty, the caller runs the file at callerPath; set, path and running program are two
    // different files.
    std::string callerRuns;
    bool callerDeleted = false;
    std::string callerBundleID = "com.velmora.Orbit";
    bool applicationSigned = true;
    bool callerUnchanged = true;
    bool inAgentContext = true;
    // An ordinary user to begin with, so a 0 after execute can have come only from becomeRoot.
    uid_t realUser = 501;
    std::function<void()> afterCheck;
};

TEST_F(EscrowAgentTest, ValidationRefusesEveryCallerThatIsNotTheMakersToolOrApplication)
{
    // Has the right identifier and team but another signer, so a check of the names alone would
    // let it pass.
    const std::string stranger = m_root.write("bin/orbinstaller-stranger", "someone else's tool");
    chmod(stranger.c_str(), 0755);
    m_signing.signByStranger(stranger, "orbinstaller", KS_DEVELOPER_TEAM_ID);
    // Properly signed, so the mode 0700 is the one thing left to refuse.
    const std::string private_ = m_root.write("bin/orbinstaller-private", "tool");
    chmod(private_.c_str(), 0700);
    m_signing.sign(private_, "orbinstaller", KS_DEVELOPER_TEAM_ID);
    const std::string elsewhere = m_root.write("Applications/Loose/Orbit", "application");
    // The signed tool where a deleted caller's path text points, and a signed copy in a folder anyone may change.
    const std::string deleted = m_root.write("bin/orbinstaller (deleted)", "the install tool");
    chmod(deleted.c_str(), 0755);
    m_signing.sign(deleted, "orbinstaller", KS_DEVELOPER_TEAM_ID);
    const std::string loose = m_root.write("shared/orbinstaller-copy", "the install tool");
    chmod(loose.c_str(), 0755);
    chmod(m_root.path("shared").c_str(), 0777);
    m_signing.sign(loose, "orbinstaller", KS_DEVELOPER_TEAM_ID);
    // One row per refusal. The expected log prefix names the check that must fire, so a row that
    // is refused for some other reason fails as well.
    const struct {
        const char* name;
        std::string path;
        std::string bundleID;
        bool applicationSigned;
        bool callerUnchanged;
        std::string logged;   // The refusal's line begins so.
        std::string runs = {};   // The file the caller runs, when not the one at its path.
        bool runsDeleted = false;
    } cases[] = {
        {"no path", "", "com.velmora.Orbit", true, true, "_validatedInstallerPath: processPathFromPID[4242]"},
        {"a bare executable of another name", m_application, "", true, true, "_validatedInstallerPath: [path hasPrefix], "},
        {"a bundle of another maker", m_application, "com.example.Orbit", true, true, "_validatedInstallerPath: [bundleID hasPrefix], com.example"},
        {"the maker's identifier, not the maker's signature", m_application, "com.velmora.Orbit", false, true,
            "_validatedInstallerPath: !KSProcessSatisfiesRequirement, 4242"},
        {"an application outside Contents/MacOS", elsewhere, "com.velmora.Orbit", true, true, "_validatedInstallerPath: [path hasSuffix], "},
        {"a tool that is not there", m_root.path("bin/orbinstaller-missing"), "", true, true, "_validatedInstallerPath: stat, "},
        {"a tool closed to others", private_, "", true, true, "_validatedInstallerPath: st_mode, "},
        {"a tool signed by a stranger", stranger, "", true, true, "_validatedInstallerPath: !KSPathSatisfiesRequirement, "},
        {"a caller that changed meanwhile", m_application, "com.velmora.Orbit", true, false, "_validatedInstallerPath: caller changed, 4242"},
        {"a caller whose program was deleted, the signed tool at its path's text", deleted, "", true, true,
            "_validatedInstallerPath: caller deleted or unreadable, ", m_tool, true},
        {"a tool caller that runs another file than the one at its path", m_tool, "", true, true,
            "_validatedInstallerPath: caller is not the file at its path, ", m_application},
        {"an application that runs another file than the one at its path", m_application, "com.velmora.Orbit", true, true,
            "_validatedInstallerPath: caller is not the file at its path, ", m_tool},
        {"a signed copy in a folder others may change", loose, "", true, true, "_validatedInstallerPath: not the installed tool, "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        callerPath = row.path;
        callerBundleID = row.bundleID;
        applicationSigned = row.applicationSigned;
        callerUnchanged = row.callerUnchanged;
        // Together with the path this drives the three identity rows. A tool at m_tool that runs
        // m_application gives two different files, so the caller is not the file at its path. In
        // the deleted row the path holds a signed tool, yet the link count of 0 refuses it first.
        callerRuns = row.runs;
        callerDeleted = row.runsDeleted;
        // A new capture for each row, so a line logged for an earlier caller cannot satisfy this
        // one.
        ZLLogCapture log;
        std::ostringstream out, err;
        EXPECT_EQ(KSEscrowAgentRunProbe(services(), out, err), 1);
        EXPECT_EQ(out.str(), "");
        // The caller is told the same short text whatever the reason; the reason itself goes to
        // the log.
        EXPECT_EQ(err.str(), "executablePath == nil\n");
        bool refusalLogged = false;
        // Compares beginnings, because many of the lines go on with a path that depends on the
        // scratch directory, and other lines may be logged beside the refusal.
        for (const auto& text : log.texts())
            refusalLogged = refusalLogged || text.starts_with(row.logged);
        EXPECT_TRUE(refusalLogged) << row.logged;
        std::ostringstream executed;
        EXPECT_EQ(KSEscrowAgentRunExecute(services(), executed), 1);
        EXPECT_EQ(executed.str(), "") << "a refused execute says nothing";
        // The launcher is shared by the rows, so a job started by a refused caller would be found
        // here.
        EXPECT_FALSE(m_launcher.job(KSInstallToolLabel));
    }
}

TEST_F(EscrowAgentTest, ProbeAnswersOKOnlyInsideTheAgent)
{
    callerPath = m_application;
    std::ostringstream out, err;
    EXPECT_EQ(KSEscrowAgentRunProbe(services(), out, err), 0);
    EXPECT_EQ(out.str(), "OK\n");
    EXPECT_EQ(err.str(), "");
    // The caller stays the one just accepted, so the context alone causes this refusal.
    inAgentContext = false;
    std::ostringstream outside, complaint;
    EXPECT_EQ(KSEscrowAgentRunProbe(services(), outside, complaint), 1);
    EXPECT_EQ(complaint.str(), "!isKSEscrowAgentContext()\n");
    EXPECT_FALSE(pathExists(KSEscrowAgentToolPath())) << "a probe copies nothing";
}

TEST_F(EscrowAgentTest, ExecuteBootstrapsAJobThatRunsARootOwnedCopyOfTheVerifiedTool)
{
    callerPath = m_application;
    // A job of an earlier execute is booted out first.
    ASSERT_TRUE(m_launcher.submit(KSInstallToolJob("/old/orbinstaller"), nullptr));
    // The earlier job exists both in the launcher and as a file. Execute has to replace the two,
    // and the checks below find the new path in each and not /old/orbinstaller.
    auto old = platform::foundation::PropertyList::write(KSInstallToolJob("/old/orbinstaller").propertyList(),
        platform::foundation::PropertyListFormat::XML);
    m_root.write("Library/Preferences/Audio/.com.velmora.orbescrowagent.plist", std::string(old->asStringView()));

    std::ostringstream out;
    ASSERT_EQ(KSEscrowAgentRunExecute(services(), out), 0);
    EXPECT_EQ(out.str(), "OK\n");
    EXPECT_EQ(realUser, 0u) << "the real user became root";
    const std::string copy = KSEscrowAgentToolPath();
    // The job must name the agent's own copy and not the tool inside the application, which the
    // application's owner could still change after the check.
    EXPECT_EQ(m_launcher.job(KSInstallToolLabel), KSInstallToolJob(copy));
    EXPECT_EQ(sys::LaunchJob::fromPropertyListFile(KSEscrowAgentLaunchdPListPath()).value(), KSInstallToolJob(copy));
    // With lstat and the full mode, the copy has to be a regular file itself: a link to a suitable
    // file would fail.
    struct stat status {};
    ASSERT_EQ(lstat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 0u);
    EXPECT_EQ(status.st_mode, mode_t(S_IFREG | 0755));
    EXPECT_EQ(readFile(copy), "the install tool");
}

TEST_F(EscrowAgentTest, AToolSwappedAfterItsCheckNeverBecomesTheJob)
{
    callerPath = m_application;
    // Between the checks and the copy, the caller's bundle gets another tool
    // and another signature: the job runs the bytes that were checked.
    afterCheck = [this] {
        m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller", "something else");
        m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller.signature", "another signature");
    };
    // Read before execute, because afterCheck overwrites the signature along with the tool.
    const std::string signature = readFile(m_tool + ".signature");
    std::ostringstream out;
    ASSERT_EQ(KSEscrowAgentRunExecute(services(), out), 0);
    EXPECT_EQ(m_launcher.job(KSInstallToolLabel), KSInstallToolJob(KSEscrowAgentToolPath()));
    // The copy holds the earlier bytes although the bundle's file now says "something else": the
    // agent must write what it read for the check and not open the path again.
    EXPECT_EQ(readFile(KSEscrowAgentToolPath()), "the install tool");
    EXPECT_EQ(readFile(KSEscrowAgentToolPath() + ".signature"), signature);
}

} // namespace

namespace {

// The two texts share no common whole, so finding kSecret in a file means that root's file was
// read, and equality with kToolBytes means that the verified tool was copied.
constexpr std::string_view kToolBytes = "the maker's install tool, signed";
constexpr std::string_view kSecret = "root's own bytes, for nobody else";

// Every entry of `folder` that `reader` could open, each with what it read.
std::vector<std::pair<std::string, std::string>> readableEntries(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> found;
    // The rights of the calling process decide what opens, so callers run this under the user they
    // ask about. A folder that cannot be listed gives an empty result, like one with nothing
    // readable.
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // O_NONBLOCK keeps a named pipe in the folder from holding up the open. An entry that
            // does not open is skipped.
            const int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::string bytes;
            char buffer[4096];
            // A read error ends the loop like the end of the file. The entry is still added, since
            // being able to open it is already a finding.
            for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, size_t(count));
            close(fd);
            found.emplace_back(name, bytes);
        }
        closedir(listing);
    }
    return found;
}

// The agent started set-user-id by another user B: real user and group B's,
// effective and saved user root, B's groups. Its root is a tree of root's;
// B calls it from a copy of the maker's signed tool in a folder of B's own,
// and owns a link into a folder only root may enter, which holds the signed
// tool too. A file only root may read lies beside them.
class EscrowAgentCalledByAnotherUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The case needs to take on other users' ids; where the system does not allow it, the
        // reason becomes the skip message.
        if (auto why = platform::mach::testing::whyNoOtherUsers(); !why.empty())
            GTEST_SKIP() << why;
        m_user = platform::mach::testing::scratchUsers().b;
        // B must be able to pass through the scratch root to reach its own folder. With this and
        // the folders below at 0755, what keeps B out of something is the mode of that thing
        // itself.
        ASSERT_EQ(chmod(m_root.path().c_str(), 0755), 0);
        for (const char* folder : {"Library", "Library/Preferences", "Library/Preferences/Audio"}) {
            m_root.makeDirectory(folder);
            ASSERT_EQ(chmod(m_root.path(folder).c_str(), 0755), 0);
        }
        m_secret = m_root.write("root-only", kSecret);
        ASSERT_EQ(chmod(m_secret.c_str(), 0600), 0);
        m_root.makeDirectory("root-private");
        // The tool inside is signed and 0755, so this folder's 0700 is the only thing that stands
        // between B and it.
        ASSERT_EQ(chmod(m_root.path("root-private").c_str(), 0700), 0);
        const std::string privateTool = m_root.write("root-private/orbinstaller", kToolBytes);
        ASSERT_EQ(chmod(privateTool.c_str(), 0755), 0);
        m_signing.sign(privateTool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        m_usersFolder = m_root.makeDirectory("users-b");
        // Owning the folder lets B rename and replace entries in it, whoever owns the files.
        ASSERT_EQ(chown(m_usersFolder.c_str(), m_user, m_user), 0);
        ASSERT_EQ(chmod(m_usersFolder.c_str(), 0755), 0);
        ASSERT_EQ(symlink(m_root.path("root-private").c_str(), (m_usersFolder + "/into-roots").c_str()), 0);
        // lchown changes the link itself. A plain chown would follow it and hand root's private
        // folder to B.
        ASSERT_EQ(lchown((m_usersFolder + "/into-roots").c_str(), m_user, m_user), 0);
        sys::SystemRoot::setCurrent(m_root.path());
    }
    void TearDown() override { sys::SystemRoot::setCurrent(std::nullopt); }

    // B's copy of the signed tool, in a folder of its own.
    std::string usersCopy(const std::string& name)
    {
        const std::string folder = m_root.makeDirectory("users-b/" + name);
        const std::string tool = m_root.write("users-b/" + name + "/orbinstaller-copy", kToolBytes);
        chmod(tool.c_str(), 0755);
        m_signing.sign(tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        // Ownership changes last, after root has written and signed the files; the signature goes
        // to B as well, so B holds the complete set.
        for (const std::string& path : {folder, tool, tool + ".signature"})
            EXPECT_EQ(chown(path.c_str(), m_user, m_user), 0);
        return tool;
    }

    // The maker's tool as root installed it in the system root, every folder root's alone.
    std::string installedTool()
    {
        const std::string tool = m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller", kToolBytes);
        // The installed place differs from B's folder in this: no folder on the way can be written
        // by group or others, so B cannot swap the tool.
        for (const char* folder : {"Applications", "Applications/Orbit.app", "Applications/Orbit.app/Contents",
                 "Applications/Orbit.app/Contents/Resources"})
            EXPECT_EQ(chmod(m_root.path(folder).c_str(), 0755), 0);
        EXPECT_EQ(chmod(tool.c_str(), 0755), 0);
        m_signing.sign(tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        return tool;
    }

    // As B: the tool and its signature become links to root's file.
    std::string swapInLinks(const std::string& tool)
    {
        // Runs with B's ids, so it succeeds only through rights that B really has. The result is
        // empty on success and otherwise says which step failed.
        return platform::mach::testing::runAsUser(m_user, {}, [&]() -> std::string {
            for (const std::string& path : {tool, tool + ".signature"}) {
                // The rename comes first because symlink fails when the name is taken; the
                // original stays beside the link with ".moved" added.
                if (rename(path.c_str(), (path + ".moved").c_str()) != 0 || symlink(m_secret.c_str(), path.c_str()) != 0)
                    return "B cannot swap " + path + ": " + std::strerror(errno);
            }
            return {};
        });
    }

    // "execute" in a child with the ids of a set-user-id start by B, the
    // caller's executable `callerPath`; `pause` holds it at its steps. What
    // went wrong, as the child and `afterwards` (its exit status) saw it.
    std::string runAgent(const std::string& callerPath, const std::function<std::string(KSEscrowAgentStep)>& pause,
        const std::function<std::string(int)>& afterwards, const std::function<void(KSEscrowAgentServices&)>& adjust = {})
    {
        return platform::mach::testing::runAsUser(0, {}, [&]() -> std::string {
            // A supplementary group that is neither root's nor B's main one, for example 1007 for
            // user 1000. If the agent kept its starting groups, this one would still be counted at
            // the end.
            const gid_t another = gid_t(m_user + 7);
            // The real user becomes B while the effective and saved user stay root, and all three
            // group ids become B's, as when B starts a program that is set-user-id root but not
            // set-group-id.
            if (setgroups(1, &another) != 0 || setresgid(m_user, m_user, m_user) != 0 || setresuid(m_user, 0, 0) != 0)
                return std::string("cannot take a set-user-id start's ids: ") + std::strerror(errno);
            std::string problems;
            // Starts from the real services and replaces the caller's identity, the context,
            // launchctl and the pause. The changes of user stay real, which is what these cases
            // are about.
            auto services = KSEscrowAgentServices::system();
            services.caller = [] { return pid_t(1); };
            services.callerUnchanged = [](pid_t) { return true; };
            services.processPath = [&](pid_t) { return callerPath; };
            services.runningProgram = [&](pid_t) -> std::optional<struct stat> {
                struct stat status {};
                status.st_nlink = 1;
                (void)stat(callerPath.c_str(), &status);
                return status;
            };
            services.processBundleID = [](pid_t) { return std::string(); };
            services.inAgentContext = [] { return true; };
            // Accepts a request and does nothing, so no job reaches the machine's own launcher.
            services.launchctl = [](const std::vector<std::string>&) { return std::vector<std::string> {}; };
            services.pause = [&](KSEscrowAgentStep step) { problems += pause(step); };
            // Runs after the replacements, so a case can put a real service back in place of one
            // of them.
            if (adjust)
                adjust(services);
            std::ostringstream out;
            const int status = KSEscrowAgentRunExecute(services, out);
            // Runs in the same child straight after the agent, with the ids the agent left behind,
            // so it can examine them. Findings return as text because the child's own expectations
            // would not be counted.
            return problems + afterwards(status);
        });
    }

    ScratchDirectory m_root;
    MakerSigning m_signing;
    uid_t m_user = 0;
    std::string m_secret;
    std::string m_usersFolder;
};

TEST_F(EscrowAgentCalledByAnotherUser, NeverGetsAByteOfRootsFilesWhateverItLinksAndWhenever)
{
    const std::string audio = m_root.path("Library/Preferences/Audio");
    const std::string copy = KSEscrowAgentToolPath();
    const struct {
        const char* name;
        std::string caller;
        bool linksBeforeTheRead;
        bool linksAfterTheCheck;
        int status;
    } cases[] = {
        {"the installed tool, in folders only root may change", installedTool(), false, false, 0},
        // A copy of B's is refused as a caller, so no timing of B's links reaches a copy.
        {"links swapped in between the check and the copy", usersCopy("swapped-late"), false, true, 1},
        {"links in place when the agent reads", usersCopy("swapped-early"), true, false, 1},
        {"a signed tool reached through B's link into a folder only root may enter", m_usersFolder + "/into-roots/orbinstaller",
            false, false, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one target folder. The first row succeeds and leaves its files there,
        // which would make the refused rows after it look as if they had made a copy.
        for (const std::string& stale : {copy, copy + ".signature", KSEscrowAgentLaunchdPListPath()})
            (void)unlink(stale.c_str());
        if (row.linksBeforeTheRead) {
            ASSERT_EQ(swapInLinks(row.caller), "");
        }
        auto pause = [&](KSEscrowAgentStep step) -> std::string {
            // The swap happens at the agent's own step, not after a delay, so the order of check
            // and change is the same on each run.
            if (step == KSEscrowAgentStep::Checked && row.linksAfterTheCheck)
                return swapInLinks(row.caller);
            if (step != KSEscrowAgentStep::CopyWritten)
                return {};
            // The copy is written but not in place: B may open none of it.
            return platform::mach::testing::runAsUser(m_user, {}, [&]() -> std::string {
                std::string opened;
                // The folder can be listed by B, so the files' own modes must keep it out. An
                // entry that B can open is reported even without root's bytes, since at this step
                // the copy is still unfinished.
                for (const auto& [name, bytes] : readableEntries(audio))
                    opened += " " + name + (bytes.find(kSecret) != std::string::npos ? " (root's bytes)" : "");
                return opened.empty() ? std::string() : "B opened the copy before it was in place:" + opened;
            });
        };
        auto afterwards = [&](int status) -> std::string {
            std::string problems;
            // Adds to the text and goes on, so one run shows the wrong status together with what
            // the agent left on disk.
            if (status != row.status)
                problems += "execute ended " + std::to_string(status) + "; ";
            // Here the process still has root's effective user, so this also reads files that are
            // closed to B and finds root's bytes wherever they were written.
            for (const auto& [name, bytes] : readableEntries(audio)) {
                if (bytes.find(kSecret) != std::string::npos)
                    problems += name + " holds root's bytes; ";
            }
            if (row.status == 0 && readFile(copy) != kToolBytes)
                problems += "the copy is not the bytes that were checked; ";
            if (row.status != 0 && (pathExists(copy) || pathExists(copy + ".signature")))
                problems += "a refused caller left a copy; ";
            // What the agent writes is root's, its group too, and it keeps none of B's groups.
            gid_t real = 1, effective = 1, saved = 1;
            if (row.status == 0) {
                // getgroups with a size of 0 returns the number of supplementary groups, so 0
                // means that the extra group from runAgent is gone. The three ids start at 1 so
                // that values which were not filled in cannot pass for root's. Refused rows are
                // left out because the agent stops there before it takes on root's groups.
                if (getresgid(&real, &effective, &saved) != 0 || real || effective || saved || getgroups(0, nullptr) != 0)
                    problems += "the agent kept groups other than root's; ";
                for (const std::string& path : {copy, copy + ".signature", KSEscrowAgentLaunchdPListPath()}) {
                    struct stat owner {};
                    // lstat looks at the entry itself, so a link of B's that leads to a file of
                    // root's does not pass.
                    if (lstat(path.c_str(), &owner) != 0 || owner.st_uid != 0 || owner.st_gid != 0)
                        problems += path + " is not root:root (" + std::to_string(owner.st_uid) + ":" + std::to_string(owner.st_gid) + "); ";
                }
            }
            return problems;
        };
        EXPECT_EQ(runAgent(row.caller, pause, afterwards), "");
        // And B, after the agent ended, reads nothing of root's there either.
        EXPECT_EQ(platform::mach::testing::runAsUser(m_user, {}, [&]() -> std::string {
            // By now the finished copy may be open to readers, so being able to read it is no
            // finding; only root's secret in it is.
            for (const auto& [name, bytes] : readableEntries(audio)) {
                if (bytes.find(kSecret) != std::string::npos)
                    return "B reads root's bytes in " + name;
            }
            return {};
        }),
            "");
    }
}

// B runs a program from the tool's installed place; it is deleted there and
// the signed tool put at the name its process's path now reads
// ("… (deleted)"). The agent, asked by that running process, refuses it: it
// judges what runs, not the text of its path.
TEST_F(EscrowAgentCalledByAnotherUser, RefusesACallerWhoseProgramWasDeletedWhateverLiesAtItsPathsText)
{
    const std::string place = installedTool();
    ASSERT_EQ(unlink(place.c_str()), 0);
    // The signature goes too, so nothing signed is left under the tool's original name.
    ASSERT_EQ(unlink((place + ".signature").c_str()), 0);
    // Any program that stays alive would do; this one runs for 30 seconds at the installed path,
    // long enough for the agent to inspect it.
    std::filesystem::copy_file("/bin/sleep", place);
    ASSERT_EQ(chmod(place.c_str(), 0755), 0);
    const pid_t caller = fork();
    if (caller == 0) {
        // Groups go first and the user last: once the user is B the process may no longer change
        // its groups.
        if (setgroups(0, nullptr) == 0 && setresgid(m_user, m_user, m_user) == 0 && setresuid(m_user, m_user, m_user) == 0)
            execl(place.c_str(), place.c_str(), "30", nullptr);
        // Reached when an id change or the start fails. _exit leaves without running the test
        // program's exit handlers a second time in the child.
        _exit(127);
    }
    ASSERT_GT(caller, 0);
    std::string runs;
    // Until the program has started, the link still names the test program, so deleting the file
    // earlier would spoil the case. The wait is bounded: 500 tries of 10 milliseconds, about 5
    // seconds.
    for (int tries = 0; tries < 500 && runs != place; ++tries) {
        char link[4096];
        const ssize_t length = readlink(("/proc/" + std::to_string(caller) + "/exe").c_str(), link, sizeof link);
        // readlink does not end its text with a null, so the string is made from the returned
        // length.
        runs = length > 0 ? std::string(link, size_t(length)) : std::string();
        if (runs != place)
            usleep(10000);
    }
    ASSERT_EQ(runs, place) << "B's program did not start";
    ASSERT_EQ(unlink(place.c_str()), 0);
    // Once a running program's file is deleted, Linux adds this ending to the text of its exe
    // link, so the name equals what the agent will read as the caller's path.
    const std::string named = place + " (deleted)";
    m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller (deleted)", kToolBytes);
    // The file at that name is signed, 0755 and in root's folders, so it would pass as the
    // installed tool. The refusal has to come from the program that is really running.
    ASSERT_EQ(chmod(named.c_str(), 0755), 0);
    m_signing.sign(named, "orbinstaller", KS_DEVELOPER_TEAM_ID);

    const std::string copy = KSEscrowAgentToolPath();
    auto afterwards = [&](int status) -> std::string {
        std::string problems;
        if (status != 1)
            problems += "execute ended " + std::to_string(status) + "; ";
        if (pathExists(copy))
            problems += "a deleted caller's tool was copied; ";
        return problems;
    };
    EXPECT_EQ(runAgent(named, [](KSEscrowAgentStep) { return std::string(); }, afterwards,
                  [&](KSEscrowAgentServices& services) {
                      // Puts the real look-ups back for the path and the running program and names
                      // the live process, so the agent reads the system's own answers and not the
                      // ones runAgent prepared.
                      const auto system = KSEscrowAgentServices::system();
                      services.caller = [caller] { return caller; };
                      services.processPath = system.processPath;
                      services.runningProgram = system.runningProgram;
                  }),
        "");
    // Ends the sleeping program instead of leaving it for the rest of its 30 seconds; waitpid then
    // collects it so that no finished child remains.
    kill(caller, SIGKILL);
    waitpid(caller, nullptr, 0);
}

} // namespace
