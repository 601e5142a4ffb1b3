// CPKAudioSourceMenu: the fixed table of special sources.
#include "CPKAudioSourceMenu.h"

#include <algorithm>
#include <mutex>

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Answers for the special sources from a fixed table, looked up by identifier through find. The
// table never changes once built, while the disabled list can be replaced at runtime and is read
// and written under s_mutex. That list affects only specialSourcePaths, and so what the menu
// offers; a disabled source still gets its processes, application reference and icon from the
// other methods.
struct SpecialSource {
    std::string_view identifier;
    std::string_view applicationPath;
    // Must hold at least one entry, since appRefForSpecialApp takes the first without checking.
    std::vector<std::string_view> bundleIDs;
};

const std::vector<SpecialSource>& specialSources()
{
    // Three speech sources share the SpeechSynthesisServer path, so a path does not identify a
    // source; only the identifier is unique.
    static const std::vector<SpecialSource> sources = {
        {CPKSpecialAppVoiceOver, "/System/Library/CoreServices/VoiceOver.app", {"com.apple.VoiceOver"}},
        {CPKSpecialAppFinder, "/System/Library/CoreServices/Finder.app", {"com.apple.finder"}},
        {CPKSpecialAppAirPlay, "/System/Library/CoreServices/AirPlayUIAgent.app", {"com.apple.AirPlayUIAgent", "com.apple.airplayd"}},
        {CPKSpecialAppControlCenter, "/System/Library/CoreServices/ControlCenter.app", {"com.apple.controlcenter"}},
        {CPKSpecialAppBackgroundSounds, "/System/Library/CoreServices/HearingAccessibility.app", {"com.apple.accessibility.heard"}},
        {CPKSpecialAppSiri, "/System/Library/CoreServices/Siri.app", {"com.apple.Siri", "com.apple.assistantd"}},
        {CPKSpecialAppSpokenContent, "/System/Library/CoreServices/SpeechSynthesisServer.app", {"com.apple.speech.synthesis.SpeechSynthesisServer"}},
        {CPKSpecialAppTTS, "/System/Library/CoreServices/SpeechSynthesisServer.app", {"com.apple.speech.speechsynthesisd"}},
        {CPKSpecialAppAllSpeechServices, "/System/Library/CoreServices/SpeechSynthesisServer.app",
            {"com.apple.speech.speechsynthesisd", "com.apple.speech.synthesis.SpeechSynthesisServer", "com.apple.SpeechRecognitionCore.speechrecognitiond"}},
        {CPKSpecialAppSoundEffects, "/System/Library/CoreServices/SystemUIServer.app", {"com.apple.systemuiserver", "com.apple.systemsoundserverd"}},
    };
    return sources;
}

const SpecialSource* find(std::string_view identifier)
{
    const auto& sources = specialSources();
    auto it = std::find_if(sources.begin(), sources.end(), [&](const SpecialSource& s) { return s.identifier == identifier; });
    // The pointer stays valid after the call because it points into the static table.
    return it == sources.end() ? nullptr : &*it;
}

std::mutex s_mutex;
std::vector<std::string> s_disabled;  // Guarded by s_mutex.

} // namespace

void CPKAudioSourceMenu::setDisabledSpecialSources(std::vector<std::string> identifiers)
{
    std::lock_guard lock(s_mutex);
    s_disabled = std::move(identifiers);
}

std::vector<std::string> CPKAudioSourceMenu::disabledSpecialSources()
{
    std::lock_guard lock(s_mutex);
    return s_disabled;
}

Value CPKAudioSourceMenu::specialSourcePaths()
{
    // Works on one copy, so a concurrent setDisabledSpecialSources cannot change the list halfway
    // through the loop. Disabled identifiers that match no row have no effect.
    std::vector<std::string> disabled = disabledSpecialSources();
    Dictionary paths;
    for (const SpecialSource& source : specialSources()) {
        if (std::find(disabled.begin(), disabled.end(), source.identifier) == disabled.end())
            paths.set(Value(source.identifier), Value(source.applicationPath));
    }
    return Value(std::move(paths));
}

std::shared_ptr<CPKSpecialSource> CPKAudioSourceMenu::sourceForSpecialApp(std::string_view identifier)
{
    const SpecialSource* source = find(identifier);
    if (!source)
        return nullptr;
    std::vector<HDXProcessReference> references;
    for (std::string_view bundleID : source->bundleIDs) {
        // Identifiers that give no reference are dropped, so a known source can have fewer
        // processes than its row, or none, and is still returned.
        if (auto reference = HDXProcessReference::initWithBundleID(bundleID))
            references.push_back(*reference);
    }
    return std::make_shared<CPKSpecialSource>(std::string(identifier), std::move(references));
}

std::shared_ptr<MWApplicationReference> CPKAudioSourceMenu::appRefForSpecialApp(std::string_view identifier)
{
    const SpecialSource* source = find(identifier);
    if (!source)
        return nullptr;
    // Only the first bundle identifier goes into the reference: special:AirPlay becomes
    // com.apple.AirPlayUIAgent, while sourceForSpecialApp covers com.apple.airplayd too.
    return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(std::string(source->applicationPath)),
        std::string(source->bundleIDs.front()), std::string(identifier));
}

std::optional<MWImage> CPKAudioSourceMenu::iconForSpecialApp(std::string_view identifier, double size)
{
    const SpecialSource* source = find(identifier);
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!source || !(size > 0))
        return std::nullopt;
    // The kit draws its special sources' icons itself; no file is needed.
    return MWImage{std::string(source->applicationPath), size};
}
