/*
 * Works out under which identity a source is captured, how it ranks beside remote sessions, and
 * which remote session applications count at the moment. The last answer comes from facts about
 * running applications and audio processes, fetched through the two functions of a
 * TNRemoteSessionSystem, so the decision itself does not depend on where they come from. Its
 * result is the set that capturePrecedenceWithRemoteSessions expects. The only state kept between
 * calls is the previous result, used to log changes.
 */
#include "TNCaptureIdentity.h"

#include <array>
#include <mutex>

#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXPropertyAddress.h"
#include "MWApplicationReference+TNAudio.h"
#include "NSRunningApplication+HDX.h"
#include "TNAppModelSource.h"
#include "TNGraphControlDebug.h"

namespace {

const std::array<const char*, 2> kRemoteSessionApplications = {"com.apple.ScreenSharing", "com.apple.RemoteDesktop"};
const std::array<const char*, 2> kCallApplications = {"com.apple.FaceTime", "com.apple.mobilephone"};

std::mutex s_lastMutex;
std::set<std::string>& lastRemoteSessions()  // Guarded by s_lastMutex.
{
    // Allocated once and not destroyed, so it stays usable while other static objects are torn
    // down at exit.
    static auto* last = new std::set<std::string>();
    return *last;
}

std::string quotedList(const std::set<std::string>& texts)
{
    std::string list = "[";
    for (const std::string& text : texts) {
        // A size above 1 means that something already follows the opening bracket, so a comma is
        // due.
        if (list.size() > 1)
            list += ", ";
        list += "\"" + text + "\"";
    }
    return list + "]";
}

// An empty bundle ID counts as none, which keeps unrelated applications from sharing an empty
// identity.
std::optional<std::string> bundleIDOf(const TNAppModelSource& source)
{
    const auto& reference = source.appRef();
    if (!reference || !reference->bundleID() || reference->bundleID()->empty())
        return std::nullopt;
    return reference->bundleID();
}

} // namespace

// The first identity available wins: conferencing, bundle ID, cached path, then the process
// references. Conferencing comes first, so all applications in that state share one UID whatever
// their own bundle IDs are. Sources that are not applications, or have no reference, use their own
// uid.
TNCaptureUID captureUID(const TNModelSource& source)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application || !application->appRef())
        return {source.uid()};
    MWApplicationReference& reference = *application->appRef();
    if (isAVConverenced(reference))
        return {std::string(kTNConferencingBundleID)};
    if (auto bundleID = bundleIDOf(*application))
        return {*bundleID};
    if (auto path = cachedPath(reference))
        return {*path};
    return {hdxReferences(reference)};
}

// Gives 0 for an application in the given set, 1 for a call application and 2 for everything else,
// including sources without a bundle ID. The set is checked first, so it wins over the call list.
int capturePrecedenceWithRemoteSessions(const TNModelSource& source, const std::set<std::string>& remoteSessions)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application)
        return 2;
    const auto bundleID = bundleIDOf(*application);
    if (!bundleID)
        return 2;
    if (remoteSessions.contains(*bundleID))
        return 0;
    for (const char* call : kCallApplications) {
        if (*bundleID == call)
            return 1;
    }
    return 2;
}

TNRemoteSessionSystem TNRemoteSessionSystem::current()
{
    TNRemoteSessionSystem system;
    system.isRunning = [](const std::string& bundleID) { return !hdx_runningApplicationsWithBundleIdentifier(bundleID).empty(); };
    system.processes = [](const std::string& bundleID) {
        std::vector<TNRemoteSessionProcess> facts;
        for (const auto& process : HDXProcessManager::sharedProcessManager()->processesWithBundleID(&bundleID)) {
            if (!process)
                continue;
            // The input state is read from the process object at this moment and may be missing,
            // unlike the other facts.
            facts.push_back({process->bundleID(), process->isActive(), process->isAvconferenced(),
                HDXPropertyAddress::processIsRunningInput().uint32ForObjectID(process->processObjectID())});
        }
        return facts;
    };
    return system;
}

std::set<std::string> currentRemoteSessions(const TNRemoteSessionSystem& system)
{
    std::set<std::string> running;
    for (const char* application : kRemoteSessionApplications) {
        if (system.isRunning(application))
            running.insert(application);
    }
    std::set<std::string> result;
    // Without a remote session application running the result is empty anyway, so the processes
    // are not queried.
    if (!running.empty()) {
        bool callActive = false;
        for (const char* call : kCallApplications) {
            for (const TNRemoteSessionProcess& process : system.processes(call)) {
                // The bundle ID is compared again, so a process listed for the call application
                // under another ID does not count as a call.
                if (process.bundleID == call && process.isActive) {
                    callActive = true;
                    break;
                }
            }
            if (callActive)
                break;
        }
        bool conferencingActive = false;
        bool conferencingInput = false;
        for (const TNRemoteSessionProcess& process : system.processes(kTNConferencingBundleID)) {
            if (!process.isAvconferenced)
                continue;
            conferencingActive = conferencingActive || process.isActive;
            // An input state that could not be read counts as not running.
            conferencingInput = conferencingInput || process.runningInput.value_or(0) != 0;
        }
        // Sessions count only when a conferencing process is active, none of them runs input and
        // no call is active. With Screen Sharing open and conferencing active without input, the
        // result holds its ID; once input runs, the result is empty. If both remote applications
        // run, both are reported.
        if (!conferencingInput && conferencingActive && !callActive)
            result = std::move(running);
    }

    // The lock covers just the comparison and update of the remembered set, not the system queries
    // above. The log call precedes the assignment because its text needs the old set.
    std::lock_guard lock(s_lastMutex);
    std::set<std::string>& last = lastRemoteSessions();
    if (result != last) {
        graphControlDebugLog([&] { return "avconferenced remote sessions: " + quotedList(last) + " -> " + quotedList(result); });
        last = result;
    }
    return result;
}
