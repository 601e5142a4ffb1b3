// HDXProcess: one audio client process as the process manager keeps it, updated in place from its states.
#include "HDXProcess.h"

#include "HDXProcessName.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Format.h"
#include "platform/System/OperatingSystemVersion.h"

#include "HDXDispatch.h"
#include "HDXKnownProcesses.h"
#include "HDXProcessInfo.h"
#include "HDXProcessState.h"
#include "NSRunningApplication+HDX.h"

#include <algorithm>
#include <chrono>

using platform::observation::AnyValue;

namespace {

// Parent chains are short; the bound only keeps a corrupt table from looping.
constexpr int kMaxChainLength = 1024;

// The reference's "pid" as a number; nothing when absent or not a number.
std::optional<int64_t> referencePID(const HDXProcessReference& reference)
{
    // Zero and negative numbers come back as they are. Callers test for a positive value where
    // they need a real process.
    std::optional<platform::foundation::Value> pid = reference.processID();
    return pid ? pid->integerValue() : std::nullopt;
}

bool isHierarchal(const HDXProcessReference& reference)
{
    std::optional<platform::foundation::Value> hierarchal = reference.hierarchal();
    // A missing flag, or one that is not a boolean, counts as false, so ancestry is searched only
    // when the reference asks for it.
    return hierarchal && hierarchal->boolean().value_or(false);
}

bool isNonEmpty(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

bool beginsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of being read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

double secondsSinceReferenceDate()
{
    auto sinceEpoch = std::chrono::duration<double>(platform::dispatch::wallNow().time_since_epoch()).count();
    return platform::foundation::Date::fromUnixSeconds(sinceEpoch).secondsSinceReferenceDate;
}

bool matchesBundleID(const HDXProcessReference& reference, const std::string& bundleID)
{
    return reference.isMatchForBundleID(&bundleID);
}

bool matchesBundleIDPrefix(const HDXProcessReference& reference, const std::string& prefix)
{
    return reference.isMatchForBundleIDPrefix(&prefix);
}

bool matchesName(const HDXProcessReference& reference, const std::string& name)
{
    return reference.isMatchForName(&name);
}

bool matchesBundleIDOrName(const HDXProcessReference& reference, const std::string& bundleID, const std::string& name)
{
    return matchesBundleID(reference, bundleID) || matchesName(reference, name);
}

bool hasAncestorNamed(int32_t pid, const std::string& name)
{
    // The search starts at the parent, so a process that itself bears the name does not count as
    // its own ancestor.
    return HDXProcess::_checkProcess(pid, &name);
}

// Key paths (a device notifier's "hoggingProcess.name") step through processes held in values.
[[maybe_unused]] const bool s_keyPathsThroughProcess = [] {
    // Registration happens as a side effect of initializing this constant at load time; the stored
    // flag carries no information.
    platform::observation::registerKeyPathsThrough<HDXProcess>();
    return true;
}();

} // namespace

// The steps depend on each other. The process must already be owned by a shared_ptr, because the
// observation helper is created from it and updateWithState calls shared_from_this(); the helper
// must exist before updateWithState, which publishes through it. The device sets start empty, so
// that first update reports each active device as added.
std::shared_ptr<HDXProcess> HDXProcess::initWithState(const std::shared_ptr<HDXProcessState>& state)
{
    auto process = std::make_shared<HDXProcess>(PassKey{}, state->reference());
    process->m_processID = state->processID();
    process->m_bundleID = state->bundleID();
    process->m_name = state->name();
    process->m_active = state->isActive();
    process->m_virtual = state->isVirtual();
    process->m_running = true;
    // Decided once from the exact identifier or the exact name; either alone is enough. Later
    // updates do not touch it.
    process->m_exempt = process->m_bundleID == "com.velmora.orbaudiod" || process->m_name == "hlxagent";
    process->m_kvo = HDXKVOHelper::create(process);
    process->updateWithState(state);
    return process;
}

std::shared_ptr<HDXProcess> HDXProcess::initWithReference(const HDXProcessReference& reference)
{
    auto process = std::make_shared<HDXProcess>(PassKey{}, reference);
    // A reference without a process number gets -1, which isReferenceEqual treats as not alive
    // unless the process is virtual.
    process->m_processID = int32_t(referencePID(reference).value_or(-1));
    process->m_bundleID = reference.bundleID().value_or("");
    process->m_name = reference.name().value_or("");
    process->m_kvo = HDXKVOHelper::create(process);
    return process;
}

HDXProcess::HDXProcess(PassKey, const HDXProcessReference& reference)
    : m_lock("HDXProcess")
    , m_reference(reference)
{
    // The closures registered here capture this but are not run yet. Work that needs shared
    // ownership waits for the two factories, since shared_from_this() is not usable inside a
    // constructor.
    registerObservableKeys();
}

HDXProcess::~HDXProcess() = default;

// Registers two keys per property. For "name" these are "name", which reads the live value and has
// no setter, and "_kvo_name", which reads and writes the stored snapshot.
void HDXProcess::addObservableKey(const std::string& key, std::function<AnyValue()> live)
{
    registerKey(key, std::move(live), nullptr, false);
    registerKey("_kvo_" + key, m_snapshots.getter(key), m_snapshots.setter(key), false);
}

// The key texts must match those the getters pass to published() and the one updateDisplayName
// announces; a property added here needs the same text in its getter.
void HDXProcess::registerObservableKeys()
{
    setRegisteringClass("HDXProcess");
    addObservableKey("processID", [this] { return AnyValue(processID()); });
    addObservableKey("bundleID", [this] { return AnyValue(bundleID()); });
    addObservableKey("name", [this] { return AnyValue(name()); });
    addObservableKey("displayName", [this] { return AnyValue(displayName()); });
    addObservableKey("activeDevices", [this] { return AnyValue(activeDevices()); });
    addObservableKey("hoggingDevices", [this] { return AnyValue(hoggingDevices()); });
    addObservableKey("reference", [this] { return AnyValue(reference()); });
    addObservableKey("isActive", [this] { return AnyValue(isActive()); });
    addObservableKey("isExempt", [this] { return AnyValue(isExempt()); });
    addObservableKey("isRunning", [this] { return AnyValue(isRunning()); });
    addObservableKey("isVirtual", [this] { return AnyValue(isVirtual()); });
}

// Properties.

int32_t HDXProcess::processID() const
{
    // The lock is taken inside the live reader because terminate() may change the number on
    // another thread.
    return published<int32_t>("processID", [&] { return m_lock.execobj([&] { return m_processID; }); });
}

std::string HDXProcess::bundleID() const
{
    // Read without the lock: the factories set the identifier before they return the process, and
    // no later step here writes it. The name, the reference and the exempt and virtual flags
    // follow the same rule; making one of them changeable would mean locking its getter.
    return published<std::string>("bundleID", [&] { return m_bundleID; });
}

std::string HDXProcess::name() const
{
    return published<std::string>("name", [&] { return m_name; });
}

std::string HDXProcess::displayName() const
{
    return published<std::string>("displayName", [&] {
        return m_lock.execobj([&] {
            // Once the process has ended, the warning sign goes before the plain name, and a
            // display name set earlier is ignored. A running process shows its display name, or
            // its plain name when none is set.
            if (!m_running)
                return "\u26A0\uFE0F " + m_name;
            return m_displayName.value_or(m_name);
        });
    });
}

HDXDeviceSet HDXProcess::activeDevices() const
{
    return published<HDXDeviceSet>("activeDevices", [&] { return m_lock.execobj([&] { return m_activeDevices; }); });
}

HDXDeviceSet HDXProcess::hoggingDevices() const
{
    return published<HDXDeviceSet>("hoggingDevices", [&] { return m_lock.execobj([&] { return m_hoggingDevices; }); });
}

HDXProcessReference HDXProcess::reference() const
{
    return published<HDXProcessReference>("reference", [&] { return m_reference; });
}

bool HDXProcess::isActive() const
{
    return published<bool>("isActive", [&] { return m_lock.execobj([&] { return m_active; }); });
}

bool HDXProcess::isExempt() const
{
    return published<bool>("isExempt", [&] { return m_exempt; });
}

bool HDXProcess::isRunning() const
{
    return published<bool>("isRunning", [&] { return m_lock.execobj([&] { return m_running; }); });
}

bool HDXProcess::isVirtual() const
{
    return published<bool>("isVirtual", [&] { return m_virtual; });
}

AudioObjectID HDXProcess::processObjectID() const
{
    // Both numbers are copied in one locked section so that they belong to the same moment. The
    // lookup by process number then runs without the lock, and only when no object number is
    // stored.
    auto [object, pid] = m_lock.execobj([&] { return std::pair(m_processObjectID, m_processID); });
    return object != 0 ? object : HDXProcessInfo::_processObjectIDFromPID(pid);
}

bool HDXProcess::isRunningOutput() const
{
    return m_lock.execobj([&] { return m_runningOutput; });
}

double HDXProcess::activeDeviceTime() const
{
    // Set when an update adds at least one active device; removing devices or ending the process
    // leaves it as it was.
    return m_lock.execobj([&] { return m_activeDeviceTime; });
}

bool HDXProcess::isAvconferenced() const
{
    return m_bundleID == "com.apple.avconferenced";
}

bool HDXProcess::isCorespeechd() const
{
    // Either the identifier or the name is enough, since a process may be known by just one of
    // them.
    return m_bundleID == "com.apple.CoreSpeech" || m_name == "corespeechd";
}

bool HDXProcess::hasUnlistedOutput() const
{
    // True when output runs but no active device accounts for it. all_of is true for an empty set,
    // so a process with no active devices counts, as does one with a microphone alone; a single
    // device that is not an input makes the answer false.
    return m_lock.execobj([&] {
        return m_runningOutput
            && std::all_of(m_activeDevices.begin(), m_activeDevices.end(), [](const auto& device) { return device->isInput(); });
    });
}

std::optional<platform::foundation::Dictionary> HDXProcess::policy() const
{
    return audioPolicyForBundleID(&m_bundleID, &m_name);
}

std::string HDXProcess::description() const
{
    // Gives, for example, "<HDXProcess: 0x…, running (512), Music, com.apple.Music>". An ended
    // process loses the running part, and empty names or identifiers are left out.
    auto [running, pid] = m_lock.execobj([&] { return std::pair(m_running, m_processID); });
    std::vector<std::string> parts;
    if (running)
        parts.push_back(platform::foundation::format("%srunning (%d)", m_exempt ? "exempt, " : "", pid));
    if (!m_name.empty())
        parts.push_back(m_name);
    if (!m_bundleID.empty())
        parts.push_back(m_bundleID);
    std::string text = platform::foundation::format("<%@: %p", std::string("HDXProcess"), static_cast<const void*>(this));
    for (const std::string& part : parts)
        text += ", " + part;
    return text + ">";
}

// Changes.

bool HDXProcess::updateWithState(const std::shared_ptr<HDXProcessState>& state)
{
    // The state is read in full before the lock is taken, so its accessors do not run while this
    // process is locked.
    bool active = state->isActive();
    bool runningOutput = state->isRunningOutput();
    HDXDeviceSet activeDevices = state->activeDevices();
    HDXDeviceSet hoggingDevices = state->hoggingDevices();
    AudioObjectID object = state->processObjectID();

    bool changed = m_lock.execobj([&] {
        // Stored without counting as a change: if nothing else differs, the method still returns
        // false.
        m_processObjectID = object;
        bool changed = active != m_active || runningOutput != m_runningOutput;
        if (activeDevices != m_activeDevices || hoggingDevices != m_hoggingDevices) {
            // set_difference needs both ranges sorted in the same order, which the sets provide.
            // With old devices {A, B} and new ones {B, C}, added is {C} and removed is {A}. Both
            // must be worked out before the members are overwritten below.
            HDXDeviceSet added;
            HDXDeviceSet removed;
            std::set_difference(activeDevices.begin(), activeDevices.end(), m_activeDevices.begin(), m_activeDevices.end(),
                std::inserter(added, added.end()));
            std::set_difference(m_activeDevices.begin(), m_activeDevices.end(), activeDevices.begin(), activeDevices.end(),
                std::inserter(removed, removed.end()));
            // Devices this process stops holding but keeps using: none of the
            // calls below would reach them, and they would go on naming it.
            HDXDeviceSet released;
            for (const auto& device : m_hoggingDevices) {
                // Example: a device was active and hogged, and is now only active. It is in
                // neither added nor removed, so it lands in released, and the call with three
                // nulls below clears its hogging process.
                if (!hoggingDevices.contains(device) && activeDevices.contains(device) && !added.contains(device))
                    released.insert(device);
            }
            if (!added.empty())
                m_activeDeviceTime = secondsSinceReferenceDate();
            // In this order a hogged device ends up naming its hogging
            // process, since each call replaces the device's hogging process.
            m_lock.executeAfterUnlock([self = shared_from_this(), added, hogging = hoggingDevices, removed, released] {
                for (const auto& device : added)
                    device->updateActiveProcess(self, nullptr, nullptr);
                // A device that is both new and hogged gets two calls: the one above leaves it
                // without a hogging process, then this one names the process.
                for (const auto& device : hogging)
                    device->updateActiveProcess(nullptr, nullptr, self);
                for (const auto& device : removed)
                    device->updateActiveProcess(nullptr, self, nullptr);
                for (const auto& device : released)
                    device->updateActiveProcess(nullptr, nullptr, nullptr);
            });
            changed = true;
        }
        m_active = active;
        m_runningOutput = runningOutput;
        // Moving is fine here because the closure above already holds its own copy of the hogging
        // set and the differences are done.
        m_activeDevices = std::move(activeDevices);
        m_hoggingDevices = std::move(hoggingDevices);
        return changed;
    });
    // Runs after the locked section, and also when nothing was found to have changed.
    m_kvo->updateAllValues();
    return changed;
}

bool HDXProcess::updateDisplayName(std::optional<std::string> displayName)
{
    bool changed = m_lock.execobj([&] {
        // Must compare before the move below empties the argument. No name and an empty name are
        // different values: the first makes displayName() fall back to the plain name, the second
        // shows as empty.
        bool changed = displayName != m_displayName;
        m_displayName = std::move(displayName);
        return changed;
    });
    // Announced outside the lock, and only for a real change, so setting the same name twice
    // notifies once.
    if (changed)
        m_kvo->updateValueForKey("displayName");
    return changed;
}

void HDXProcess::terminate()
{
    m_lock.execute([&] {
        m_running = false;
        m_active = false;
        m_runningOutput = false;
        // With -1 stored and the running flag cleared, isReferenceEqual answers false before it
        // looks at its cache, so matches remembered from the process's lifetime no longer count.
        m_processID = -1;
        m_processObjectID = 0;
        if (m_activeDevices.empty())
            return;
        // The union is copied before the members are cleared, and as a set it makes one call per
        // device even when a device was both active and hogged.
        HDXDeviceSet devices = m_activeDevices;
        devices.insert(m_hoggingDevices.begin(), m_hoggingDevices.end());
        m_activeDevices.clear();
        m_hoggingDevices.clear();
        m_lock.executeAfterUnlock([self = shared_from_this(), devices = std::move(devices)] {
            for (const auto& device : devices)
                device->updateActiveProcess(nullptr, self, nullptr);
        });
    });
    m_kvo->updateAllValues();
    // Holders that looked the process up a moment ago may still ask it things.
    HDXDispatchAfter([self = shared_from_this()] { (void)self; }, 2.0);
}

// Matching.

bool HDXProcess::matchesByBundleID(const HDXProcessReference& reference) const
{
    std::optional<std::string> bundleID = reference.bundleID();
    // Both sides must be non-empty; otherwise two unidentified processes would match each other.
    return isNonEmpty(bundleID) && !m_bundleID.empty() && *bundleID == m_bundleID;
}

bool HDXProcess::matchesByName(const HDXProcessReference& reference) const
{
    std::optional<std::string> name = reference.name();
    // Both names are cut to 15 characters, so "QuickLookSatelli" and "QuickLookSatellite" match.
    // Two different programs with the same first 15 characters match as well.
    return isNonEmpty(name) && !m_name.empty() && HDXComparableProcessName(*name) == HDXComparableProcessName(m_name);
}

// Tests in order of certainty: a positive process number decides alone, then the identifier or the
// name, then ancestry if the reference is hierarchal. Answers are remembered per reference while
// the process lives.
bool HDXProcess::isReferenceEqual(const HDXProcessReference* reference)
{
    if (!reference)
        return false;
    // The avconferenced rules in isReferenceAncestor depend on which apps are running at that
    // moment, so a remembered answer could go stale.
    bool cached = !isAvconferenced();
    // Lookups ask every process, so liveness and the cache share one locked section.
    std::optional<bool> known = m_lock.execobj([&]() -> std::optional<bool> {
        // A virtual process is judged by its running flag, not by a process number.
        bool live = m_virtual ? m_running : m_processID > 0;
        if (!live)
            return false;
        auto entry = cached ? m_referenceEqualCache.find(*reference) : m_referenceEqualCache.end();
        // An empty optional means not yet known, while a stored false is a real answer.
        return entry == m_referenceEqualCache.end() ? std::nullopt : std::optional(entry->second);
    });
    // Tests whether an answer exists, not whether it is true.
    if (known)
        return *known;

    bool answer = false;
    if (std::optional<int64_t> pid = referencePID(*reference); pid && *pid > 0) {
        // A differing number is final: a reference to process 501 does not match process 502 even
        // if both carry the same identifier. The number is read again under the lock, as the
        // process may have ended since the check above.
        answer = *pid == m_lock.execobj([&] { return m_processID; });
    } else {
        // When both sides have an identifier, the name is not tried after a mismatch. It serves
        // only when one side lacks an identifier.
        if (isNonEmpty(reference->bundleID()) && !m_bundleID.empty())
            answer = matchesByBundleID(*reference);
        else
            answer = matchesByName(*reference);
        if (!answer && isHierarchal(*reference))
            answer = isReferenceAncestor(*reference);
    }

    // The answer was worked out without the lock, so two threads may arrive with one for the same
    // reference; emplace keeps the first.
    if (cached)
        m_lock.execute([&] { m_referenceEqualCache.emplace(*reference, answer); });
    return answer;
}

bool HDXProcess::isReferenceAncestor(const HDXProcessReference& reference) const
{
    // One copy of the number serves the whole search, so the process ending midway cannot change
    // it between steps.
    int32_t pid = m_lock.execobj([&] { return m_processID; });
    if (pid <= 0)
        return false;

    // Processes started inside the simulator descend from launchd_sim, so a reference to the
    // simulator app covers them.
    if (matchesBundleID(reference, "com.apple.iphonesimulator") && hasAncestorNamed(pid, "launchd_sim"))
        return true;

    // Parent chain, short of the system's first process.
    int32_t parent = HDXProcessInfo::_processParentPIDFromPID(pid);
    // For a chain 700, 650, 1 the loop tests 650 and stops. Process 1 is left out because nearly
    // everything descends from it.
    for (int step = 0; parent >= 2 && step < kMaxChainLength; ++step) {
        if (reference.isMatchForPID(parent))
            return true;
        parent = HDXProcessInfo::_processParentPIDFromPID(parent);
    }

    // The process responsible for this one, and its parents.
    int32_t guardian = HDXProcessInfo::_processGuardianPIDFromPID(pid);
    // Begins with the responsible process itself, then follows that one's parents. Unlike the loop
    // above, this one also tests process 1.
    for (int step = 0; guardian >= 1 && step < kMaxChainLength; ++step) {
        if (reference.isMatchForPID(guardian))
            return true;
        guardian = HDXProcessInfo::_processParentPIDFromPID(guardian);
    }

    // Links a helper process to an app it works for when no parent or responsible process shows
    // the connection. A rule holds when this process has processName and the reference matches the
    // app's identifier or name.
    struct NameRule {
        const char* processName;
        const char* bundleID;
        const char* name;
        const char* runningBundleID;  // Must be running for the rule to hold; null for none.
    };
    static const NameRule nameRules[] = {
        {"avconferenced", "com.apple.FaceTime", "FaceTime", "com.apple.FaceTime"},
        {"avconferenced", "com.apple.mobilephone", "Phone", "com.apple.mobilephone"},
        {"avconferenced", "com.apple.Home", "Home", "com.apple.Home"},
        {"avconferenced", "com.apple.ScreenSharing", "Screen Sharing", "com.apple.ScreenSharing"},
        {"avconferenced", "com.apple.RemoteDesktop", "Remote Desktop", "com.apple.RemoteDesktop"},
        {"callservicesd", "com.apple.FaceTime", "FaceTime", nullptr},
        {"vmware-vmx", "com.vmware.fusion", "VMware Fusion", nullptr},
    };
    for (const NameRule& rule : nameRules) {
        // The comparisons come first, so the query for running apps is made only for a rule that
        // otherwise fits. A reference to FaceTime thus matches avconferenced only while FaceTime
        // runs, but callservicesd at any time.
        if (m_name == rule.processName && matchesBundleIDOrName(reference, rule.bundleID, rule.name)
            && (!rule.runningBundleID || _checkProcessRunningWithBundleID(rule.runningBundleID)))
            return true;
    }
    if (m_name == "prl_disp_service"
        && (matchesBundleIDPrefix(reference, "com.parallels.desktop.console") || matchesName(reference, "prl_client_app")))
        return true;
    if (m_name == "AirPlayXPCHelper" && matchesBundleIDOrName(reference, "com.apple.Music", "Music")
        && platform::system::OperatingSystemVersion::isAtLeast(15, 2))
        return true;

    if (m_bundleID == "com.electron.twitch-electron" && matchesBundleIDOrName(reference, "com.curse.radium", "Twitch"))
        return true;
    if (m_bundleID == "com.webex.meetingmanager"
        && (matchesBundleIDOrName(reference, "com.cisco.webexmeetingsapp", "Cisco Webex Meetings")
            || matchesBundleIDOrName(reference, "Cisco-Systems.Spark", "Webex Teams")))
        return true;
    // Both sides need just the common prefix, so their endings may differ.
    if (beginsWith(m_bundleID, "com.apple.Playgrounds") && matchesBundleIDPrefix(reference, "com.apple.Playgrounds"))
        return true;

    if (std::optional<std::string> path = reference.path(); path && path->find("UIKitHostApp") != std::string::npos)
        return true;

    std::optional<std::string> ownerBundleID = HDXProcessInfo::_processParentOrGuardianBundleIDFromPID(pid);
    std::optional<std::string> bundleID = reference.bundleID();
    // A process owned by Chrome matches a reference to an app identifier under
    // "com.google.Chrome.app". A reference to plain "com.google.Chrome" does not pass this test,
    // being shorter than the prefix.
    return ownerBundleID == "com.google.Chrome" && bundleID && beginsWith(*bundleID, "com.google.Chrome.app");
}

// Class operations.

bool HDXProcess::areProcessesValid(const std::vector<std::shared_ptr<HDXProcess>>* processes)
{
    // A null list is invalid, but an empty one is valid, since all_of finds nothing to reject.
    return processes && std::all_of(processes->begin(), processes->end(), isProcessValid);
}

std::optional<platform::foundation::Dictionary> HDXProcess::audioPolicyForBundleID(const std::string* bundleID, const std::string* name)
{
    return HDXKnownProcesses::audioPolicyForBundleID(bundleID, name);
}

bool HDXProcess::_checkProcess(int32_t pid, const std::string* name)
{
    if (!name)
        return false;
    int32_t parent = HDXProcessInfo::_processParentPIDFromPID(pid);
    for (int step = 0; parent >= 2 && step < kMaxChainLength; ++step) {
        // Compares the name whole, without the 15-character cut used by matchesByName.
        if (HDXProcessInfo::_processNameFromPID(parent) == *name)
            return true;
        parent = HDXProcessInfo::_processParentPIDFromPID(parent);
    }
    // Also reached when the chain exceeds the step bound, so a looping table reads as no such
    // ancestor.
    return false;
}

bool HDXProcess::_checkProcessRunningWithBundleID(const std::string& bundleID)
{
    return hdx_isRunningWithBundleIdentifier(&bundleID);
}
