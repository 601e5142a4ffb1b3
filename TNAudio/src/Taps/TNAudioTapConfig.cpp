// TNAudioTapConfig: the designated values, the three factories, equality and the compatible-update test.
#include "TNAudioTapConfig.h"

#include <algorithm>
#include <sstream>
#include <tuple>

#include "CPKAudioSourceMenu.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager.h"
#include "HDXProcessReferenceWith.h"
#include "HDXSource.h"
#include "HDXTapConfig.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWApplicationReference+TNAudioCapture.h"
#include "TNAudioKnownBundleIDs.h"
#include "TNAudioLatencyMode.h"
#include "TNAudioPolicy.h"

namespace {

// Builds the values that say what a tap captures and where it plays, and decides when two of them
// differ enough to matter. Each factory goes through the constructor, which fixes the redirect
// flag from the variety and players it is handed, and then overwrites fields; later changes to
// those fields leave the flag alone. Process lists taken from hashed sets are sorted before they
// are appended, because equality compares them as vectors, where order counts. The update test is
// built on that same equality, applied to copies with the replaceable fields emptied.
constexpr const char* kSystemSoundServer = "systemsoundserverd";
constexpr const char* kZoomBundleIDPart = "us.zoom";
constexpr const char* kZoomDeviceUID = "zoom.us.zoomaudiodevice.001";

// A set holding the placeholder does not redirect, even if real devices stand beside it. When
// there is no placeholder at all, every non-empty application set counts as redirecting.
bool redirects(const std::string& variety, const HDXDeviceSet& players)
{
    if (variety != HDXTapVarietyApplication || players.empty())
        return false;
    const auto placeholder = noRedirectDevice();
    return !placeholder || !players.contains(placeholder);
}

void append(std::vector<HDXProcessReference>& to, const std::vector<HDXProcessReference>& references)
{
    to.insert(to.end(), references.begin(), references.end());
}

// Applications in a fixed order, whatever the set's hashing: by bundle identifier, custom name, then path.
std::vector<TNAudioApplicationReference> applicationsInOrder(const TNAudioApplicationSet& applications)
{
    std::vector<TNAudioApplicationReference> ordered(applications.begin(), applications.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        // Tuples compare field by field, so the custom name matters only when the bundle
        // identifiers are equal, and the path only when both are.
        return std::make_tuple(a->bundleID(), a->customName(), a->path()) < std::make_tuple(b->bundleID(), b->customName(), b->path());
    });
    return ordered;
}

std::vector<HDXProcessReference> referencesInOrder(const std::unordered_set<HDXProcessReference>& references)
{
    std::vector<HDXProcessReference> ordered(references.begin(), references.end());
    // The set's iteration order is unspecified. Unsorted, the same references could give two
    // different vectors, and two configurations that mean the same would compare unequal.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    return ordered;
}

// A missing device and a device without a UID both become the empty string, which sorts ahead of
// every other UID.
std::string uidOf(const std::shared_ptr<HDXDevice>& device)
{
    return device ? device->deviceUID().value_or("") : "";
}

std::string describe(const HDXDeviceSet& devices)
{
    std::string text = "[";
    // A size of 1 means only the bracket has been written, so no separator is due. UIDs A and B
    // grow the text from "[" to "[A" to "[A, B", and the return closes it.
    for (const auto& device : TNAudioTapDevicesInOrder(devices))
        text += (text.size() > 1 ? ", " : "") + uidOf(device);
    return text + "]";
}

} // namespace

std::vector<std::shared_ptr<HDXDevice>> TNAudioTapDevicesInOrder(const HDXDeviceSet& devices)
{
    std::vector<std::shared_ptr<HDXDevice>> ordered(devices.begin(), devices.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return uidOf(a) < uidOf(b); });
    return ordered;
}

// Members are initialised in declaration order, and m_isRedirecting is declared last. By then the
// parameters have been moved from, so the flag has to read this->variety and this->players; the
// bare names would refer to the emptied parameters.
TNAudioTapConfig::TNAudioTapConfig(std::string variety, HDXDeviceSet players, std::vector<HDXProcessReference> targetProcesses,
    bool isExclusive, std::shared_ptr<TNAudioTapActivityTracker> tapActivity)
    : variety(std::move(variety))
    , players(std::move(players))
    , isExclusive(isExclusive)
    , processes(std::move(targetProcesses))
    , tapActivity(std::move(tapActivity))
    , m_isRedirecting(redirects(this->variety, this->players))
{
}

TNAudioTapConfig TNAudioTapConfig::defaultOutputConfig(std::shared_ptr<TNAudioTapActivityTracker> tapActivity,
    const TNAudioApplicationSet& exclusions)
{
    return defaultOutputConfig(std::move(tapActivity), exclusions, TNAudioExclusions::shared().exclusions());
}

TNAudioTapConfig TNAudioTapConfig::defaultOutputConfig(std::shared_ptr<TNAudioTapActivityTracker> tapActivity,
    const TNAudioApplicationSet& exclusions, const TNAudioApplicationSet& userExclusions)
{
    // Built with no players, so the redirect flag is false and stays false when the output becomes
    // the player below.
    TNAudioTapConfig config(std::string(HDXTapVarietyApplication), {}, {}, false, std::move(tapActivity));
    config.isExclusive = true;
    // Without a virtual default output both device sets stay empty, and the configuration is still
    // returned.
    if (auto output = virtualDefaultOutput()) {
        config.targetDevice = {output};
        config.players = {output};
    }
    // Merging into one set first means an application in both sets contributes its references
    // once. Nothing removes repeats between the later steps, which simply append.
    TNAudioApplicationSet excluded = userExclusions;
    excluded.insert(exclusions.begin(), exclusions.end());
    for (const auto& application : applicationsInOrder(excluded))
        append(config.processes, hdxReferences(*application));
    append(config.processes, referencesInOrder(TNAudioPolicy::neverCaptureRefs()));
    config.processes.push_back(HDXProcessReferenceWith(std::nullopt, std::string(kSystemSoundServer), true));
    for (const char* bundleID : {"com.apple.CoreSpeech", "com.apple.inputmethod.ironwood", "com.rode.RODEVirtualChannels"})
        config.processes.push_back(HDXProcessReferenceWith(std::string(bundleID), std::nullopt, true));
    if (auto voiceOver = CPKAudioSourceMenu::sourceForSpecialApp(CPKSpecialAppVoiceOver))
        append(config.processes, voiceOver->processReferences());
    config.variety = HDXTapVarietySystem;
    config.priority = -1;
    return config;
}

TNAudioTapConfig TNAudioTapConfig::systemEffectsConfig(std::shared_ptr<TNAudioTapActivityTracker> tapActivity)
{
    // Same construction as in defaultOutputConfig: empty players keep the redirect flag false.
    TNAudioTapConfig config(std::string(HDXTapVarietyApplication), {}, {}, false, std::move(tapActivity));
    if (auto effects = virtualEffectsDevice()) {
        config.targetDevice = {effects};
        config.players = {effects};
    }
    config.variety = HDXTapVarietySystem;
    config.isExclusive = false;
    // The reference that defaultOutputConfig lists to leave out is listed here to be captured,
    // since isExclusive is false. The two lists must stay in step, or the effects would be
    // captured by both configurations or by neither.
    config.processes = {HDXProcessReferenceWith(std::nullopt, std::string(kSystemSoundServer), true)};
    config.ducksForVO = false;
    config.leadout = 2.0;
    config.mutingMode = std::string(HDXMutingModeAlways);
    config.supportsOnDemand = false;
    config.priority = -2;
    return config;
}

TNAudioTapConfig TNAudioTapConfig::applicationConfig(MWApplicationReference& application,
    std::shared_ptr<TNAudioTapActivityTracker> tapActivity, HDXDeviceSet players)
{
    // The redirect flag is settled here from the caller's players. The VoiceOver branch below
    // changes the variety afterwards, but not the flag.
    TNAudioTapConfig config(std::string(HDXTapVarietyApplication), std::move(players), {}, false, std::move(tapActivity));
    config.targetDevice.clear();
    config.processes = captureHDXReferences(application);
    const auto& bundleID = application.bundleID();
    // A substring test, so "us.zoom.xos" matches as well as the bare part. The device is excluded
    // only if the manager finds it.
    if (bundleID && bundleID->find(kZoomBundleIDPart) != std::string::npos) {
        const std::string uid = kZoomDeviceUID;
        if (auto zoom = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false))
            config.excludeDevices.insert(zoom);
    }
    const auto& customName = application.customName();
    if (customName && *customName == CPKSpecialAppVoiceOver) {
        config.mutingMode = std::string(HDXMutingModeAlways);
        config.variety = HDXTapVarietySystem;
        config.ducksForVO = false;
        config.leadout = 0;
    }
    // Comes after the VoiceOver branch, so an application meeting both tests ends with a leadout
    // of 2.0, not 0.
    if (isCoreSpeechOrDictation(application)) {
        config.mutingMode = std::string(HDXMutingModeAlways);
        // Also narrows canUpdate: between two configurations with this set, a change of players is
        // refused.
        config.needsLocalPlayback = true;
        config.supportsOnDemand = false;
        config.leadout = 2.0;
    }
    config.stereoMixDown = bundleID && stereoMixDownBundleIDs().contains(*bundleID);
    // Only applications whose custom name has a special source get a frame count; for the others
    // it stays unset.
    if (customName && CPKAudioSourceMenu::sourceForSpecialApp(*customName))
        config.frames = TNAudioLatencyModeMaxFrames();
    return config;
}

bool operator==(const TNAudioTapConfig& a, const TNAudioTapConfig& b)
{
    // A new field that a running manager must react to has to be added here; otherwise canUpdate
    // overlooks it too. Processes compare in order, so A, B differs from B, A.
    return a.variety == b.variety && a.isExclusive == b.isExclusive && a.players == b.players && a.processes == b.processes
        && a.targetDevice == b.targetDevice && a.excludeDevices == b.excludeDevices && a.frames == b.frames
        && a.mutingMode == b.mutingMode && a.playerVolume == b.playerVolume && a.needsLocalPlayback == b.needsLocalPlayback
        && a.supportsOnDemand == b.supportsOnDemand && a.stereoMixDown == b.stereoMixDown && a.tapActivity == b.tapActivity;
}

bool TNAudioTapConfig::canUpdate(const TNAudioTapConfig& other) const
{
    // A source that plays locally gets its players' volumes from them; a
    // running manager cannot move those to other devices.
    if (needsLocalPlayback && other.needsLocalPlayback && players != other.players)
        return false;
    // Takes its argument by value, so clearing the fields touches neither configuration being
    // compared.
    auto strip = [](TNAudioTapConfig config) {
        config.players.clear();
        config.frames.reset();
        config.processes.clear();
        return config;
    };
    TNAudioTapConfig mine = strip(*this);
    // Equality includes the tracker, so it is made the same on both sides to let a new one
    // through. Going from 512 to 1024 frames therefore passes, while a playerVolume going from 1.0
    // to 0.5 does not.
    mine.tapActivity = other.tapActivity;
    return mine == strip(other);
}

std::string TNAudioTapConfig::description() const
{
    std::ostringstream text;
    text << "targetDevice: " << describe(targetDevice) << "\n"
         << "excludeDevices: " << describe(excludeDevices) << "\n"
         << "variety: " << variety << "\n"
         << "players: " << describe(players) << "\n"
         << "isExclusive: " << (isExclusive ? "true" : "false") << "\n"
         << "processes:";
    // The newline comes before each reference, so an empty list leaves just the "processes:" line
    // and the next field still starts on its own.
    for (const auto& reference : processes)
        text << "\n  " << reference.string();
    text << "\nducksForVO: " << (ducksForVO ? "true" : "false") << "\n"
         << "leadout: " << leadout << "\n"
         << "playerVolume: " << playerVolume << "\n"
         << "needsLocalPlayback: " << (needsLocalPlayback ? "true" : "false") << "\n"
         << "frames: " << (frames ? std::to_string(*frames) : "none") << "\n"
         << "mutingMode: " << mutingMode.value_or("none") << "\n"
         << "supportsOnDemand: " << (supportsOnDemand ? "true" : "false") << "\n"
         << "stereoMixDown: " << (stereoMixDown ? "true" : "false") << "\n"
         << "priority: " << priority << "\n"
         << "isRedirecting: " << (m_isRedirecting ? "true" : "false") << "\n";
    return text.str();
}
