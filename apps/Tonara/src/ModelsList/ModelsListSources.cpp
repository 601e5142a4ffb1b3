// The models list's care of its sources: subscriptions and hot keys that follow them, pruning, duplicates, lookups.
#include "ModelsList.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "MWApplicationReference+Display.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWDebugCenter.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNAudioStandardDefaults.h"
#include "TNHotKeyManager.h"
#include "platform/AppKit/Sound.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/NotificationCenter.h"

namespace {

// A sixteenth of full volume, so sixteen presses go from 0 to 1.
constexpr double kHotkeyVolumeStep = 0.0625;

void debugMessage(const std::string& message)
{
    MWLogDebuggerMessage("Tonara", message);
}

// Special sources stay even when neverCapture() holds for them, which is why they are tested
// first. removeDuplicates applies the same rule.
bool keptInList(MWApplicationReference& reference)
{
    return isSpecialSource(reference) || !neverCapture(reference);
}

// Text for one kind of hot key. The purpose begins with the closing quote of the name that
// updateSourceShortcuts opens: a source called Music gives: by “Music” for volume up.
struct HotkeyRole {
    TNHotkeyType type;
    const char* purpose;  // After the source's name.
};

constexpr HotkeyRole kHotkeyRoles[] = {
    {TNHotkeyType::volumeUp, "” for volume up."},
    {TNHotkeyType::volumeDown, "” for volume down."},
    {TNHotkeyType::toggleMute, "” to toggle mute."},
    {TNHotkeyType::toggleFX, "” to toggle effects bypass."},
};

// The actions hold the source weakly, so a hot key that outlives its source does nothing and does
// not keep it alive. Types without a role get an empty function.
std::function<void()> hotkeyAction(TNHotkeyType type, const std::shared_ptr<TNModelSource>& source)
{
    std::weak_ptr<TNModelSource> weak = source;
    switch (type) {
    case TNHotkeyType::volumeUp:
    case TNHotkeyType::volumeDown: {
        const double step = type == TNHotkeyType::volumeUp ? kHotkeyVolumeStep : -kHotkeyVolumeStep;
        return [weak, step] {
            if (auto live = weak.lock()) {
                auto controller = live->volumeController();
                // Steps from the volume at the time of the press, not from when the action was
                // made: 1.0 becomes 0.9375 on volume down.
                controller->setUserSetVolume(controller->userSetVolume() + step);
            }
        };
    }
    case TNHotkeyType::toggleMute:
        return [weak] {
            if (auto live = weak.lock()) {
                auto controller = live->volumeController();
                // Worked out once, before the change, so that the state set and the sound played
                // agree.
                const bool mute = !controller->muted();
                controller->setMuted(mute);
                if (controller->playsSFX)
                    playHotkeySound(mute ? "mute" : "unmute");
            }
        };
    case TNHotkeyType::toggleFX:
        return [weak] {
            if (auto live = weak.lock()) {
                live->setDisableEffects(!live->disableEffects());
                live->refreshFXBadge();
                live->commitModel();
            }
        };
    default:
        return nullptr;
    }
}

// The folder is set and read through separate functions that may run on different threads, hence
// the lock beside it.
struct SoundSettings {
    std::mutex lock;
    std::filesystem::path folder;  // Guarded by lock.
};

SoundSettings& soundSettings()
{
    static SoundSettings* settings = new SoundSettings();  // Lives until the process ends.
    return *settings;
}

} // namespace

// Brings m_modelSubscriptions in line with the loaded sources: entries of sources that left are
// cancelled, new sources get one, and the hot keys are redone only when either happened. Pruning
// runs every time.
void ModelsList::refreshSources()
{
    const std::vector<std::shared_ptr<TNModelSource>> sources = loadedSources();
    bool changed = false;
    for (auto it = m_modelSubscriptions.begin(); it != m_modelSubscriptions.end();) {
        // The key is compared as an address only. Its source may be gone already, so it must not
        // be dereferenced.
        const bool listed = std::any_of(sources.begin(), sources.end(), [&](const auto& source) { return source.get() == it->first; });
        if (listed) {
            ++it;
        } else {
            it->second.cancel();
            it = m_modelSubscriptions.erase(it);
            changed = true;
        }
    }
    // Has to be worked out before the loop below fills the map; after it, no source would look
    // new.
    const bool someNew = std::any_of(sources.begin(), sources.end(), [&](const auto& source) {
        return !m_modelSubscriptions.contains(source.get());
    });
    if (someNew || changed)
        updateSourceShortcuts();
    std::weak_ptr<int> alive = m_lifetime;
    for (const auto& source : sources) {
        if (m_modelSubscriptions.contains(source.get()))
            continue;
        // The first value is dropped, since pruneSources runs below anyway; later changes of tap
        // activity prune again on the main queue. The sink holds a bare this, so it checks the
        // lifetime token before touching the list.
        m_modelSubscriptions.emplace(source.get(), source->tapActivity()->isActivePublisher()
                .dropFirst()
                .receiveOn(platform::dispatch::Queue::main())
                .sink([this, alive](const bool&) {
                    if (alive.lock())
                        pruneSources();
                }));
    }
    pruneSources();
}

// Works on a copy of the application sources: drops those that must not be captured, adds the
// excluded applications, sets the exclusion flags, then removes duplicates. The flags are set
// before the duplicates go, so whichever source survives has the right one.
void ModelsList::pruneSources()
{
    const TNAudioApplicationSet exclusions = TNAudioExclusions::shared().exclusions();
    AppSourceList list = m_sourceList->applicationSources();
    std::erase_if(list, [](const auto& source) { return !keptInList(*source->appRef()); });
    for (const auto& reference : exclusions) {
        if (!reference || !keptInList(*reference))
            continue;
        // An excluded application gets a source even when it had none, so it is in the list. The
        // search keeps one that is already listed from being added twice.
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
        if (std::find(list.begin(), list.end(), source) == list.end())
            list.push_back(std::move(source));
    }
    for (const auto& source : list) {
        const bool excluded = exclusions.contains(source->appRef());
        source->setIsExcluded(excluded);
        if (excluded) {
            source->setIsExpanded(false);
            if (source->expandedWhileDragging)
                source->expandedWhileDragging = source->isExpanded();
        }
    }
    // removeDuplicates reads this same list by reference while the callback overwrites it. That
    // works because the callback is its last step.
    removeDuplicates(list, [&](AppSourceList replaced) { list = std::move(replaced); });
    // Positions are renumbered only when members or their order changed; the sorting below runs
    // either way.
    if (list != m_sourceList->applicationSources())
        m_sourceList->renumberPositions(list);
    m_sourceList->resortAppSources();
}

// Sources with equal keys are duplicates. The name is part of the key, so two sources of one
// bundle under different names both stay. A source named Notes with bundle com.example.notes gives
// name:Notes:bundle:com.example.notes.
std::string ModelsList::duplicateKey(const TNAppModelSource& source)
{
    const MWApplicationReferencePtr& reference = source.appRef();
    std::string key = "name:" + source.name() + ":";
    if (reference->bundleID() && !reference->bundleID()->empty())
        return key + "bundle:" + *reference->bundleID();
    // Without a bundle identifier the path decides, that of the bundle around the executable
    // before the reference's own.
    MWApplicationReferencePtr bundle = bundleRefFromExecutable(reference);
    std::optional<std::string> path = bundle ? bundle->path() : std::nullopt;
    if (!path)
        path = reference->path();
    if (path)
        return key + "path:" + *path;
    // With neither bundle nor path, the source is matched by its uid alone, not by its name.
    return source.uid();
}

// Rates how much the user has set up on a source, so that removeDuplicates keeps the one whose
// loss would cost most. A favourite (4) with a position (1) that is muted (2) scores 7, below the
// 10 a special source starts with.
int ModelsList::duplicateScore(TNAppModelSource& source)
{
    MWApplicationReference& reference = *source.appRef();
    int score = 0;
    score += isSpecialSource(reference) ? 10 : 0;
    score += source.faved() ? 4 : 0;
    score += source.position() >= 0 ? 1 : 0;
    score += source.name() != tnDisplayName(reference) ? 2 : 0;
    score += source.menuBar() ? 1 : 0;
    score += source.boost() ? 1 : 0;
    std::shared_ptr<VolumeController> controller = source.volumeController();
    // Volumes within 0.01 of full count as untouched, which absorbs rounding: 0.995 adds nothing,
    // 0.5 adds 2.
    score += std::abs(controller->userSetVolume() - 1.0) > 0.01 ? 2 : 0;
    score += controller->muted() ? 2 : 0;
    score += source.disableEffects() ? 1 : 0;
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    if (selection && selection->selectedDevice() && selection->selectedDevice() != noRedirectDevice())
        score += 3;
    TNEffectList effects = platform::dispatch::isMainThread() ? source.effects() : source.currentEffects();
    // An effect whose kind is not among the defaults adds 3 once, however many there are. Having
    // more effects than the defaults adds 1 more below.
    for (const auto& effect : effects) {
        const auto& kind = *effect->descriptor();
        if (std::none_of(source.defaultEffects.begin(), source.defaultEffects.end(),
                [&](const auto& listed) { return listed && listed->isEqual(kind); })) {
            score += 3;
            break;
        }
    }
    score += effects.size() > source.defaultEffects.size() ? 1 : 0;
    return score;
}

// Keeps the order of the survivors and calls replace only when something was left out. Indices
// rather than sources are grouped, so each decision leads back to its place in the given list.
void ModelsList::removeDuplicates(const AppSourceList& given, const std::function<void(AppSourceList)>& replace)
{
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < given.size(); ++i)
        groups[duplicateKey(*given[i])].push_back(i);
    std::vector<bool> removed(given.size(), false);
    for (const auto& [key, members] : groups) {
        if (members.size() < 2)
            continue;
        size_t best = members.front();
        int bestScore = duplicateScore(*given[best]);
        for (size_t member : members) {
            const int score = duplicateScore(*given[member]);
            // Strictly greater, so the earliest wins a tie: scores 3, 5, 5 keep the second member
            // and remove the first and third.
            if (score > bestScore) {
                best = member;
                bestScore = score;
            }
        }
        for (size_t member : members)
            removed[member] = member != best;
    }
    AppSourceList result;
    std::vector<std::string> gone;
    for (size_t i = 0; i < given.size(); ++i) {
        MWApplicationReference& reference = *given[i]->appRef();
        // Sources that must not be captured go as well, duplicates or not, so a caller need not
        // have filtered them.
        if (removed[i] || (!isSpecialSource(reference) && neverCapture(reference)))
            gone.push_back(given[i]->description());
        else
            result.push_back(given[i]);
    }
    if (result.size() != given.size()) {
        std::string text;
        for (const auto& name : gone)
            text += (text.empty() ? "" : ", ") + name;
        debugMessage("Removing duplicate models: {" + text + "}");
    }
    if (result != given)
        replace(std::move(result));
}

// Rebuilds the hot keys of every loaded source while carrying over the observations already made.
// Names and actions are set anew each time, so a renamed source gets its new name in the reason on
// the next run.
void ModelsList::updateSourceShortcuts()
{
    debugMessage("Updating source shortcuts");
    // What is still in here at the end belongs to sources no longer loaded, and is released when
    // the function returns.
    std::unordered_map<const TNModelSource*, std::shared_ptr<void>> stale = std::move(m_shortcutCancellable);
    m_shortcutCancellable.clear();
    TNHotKeyManager& manager = *TNHotKeyManager::shared();
    for (const auto& source : loadedSources()) {
        std::shared_ptr<void> observation;
        if (auto entry = stale.find(source.get()); entry != stale.end()) {
            observation = std::move(entry->second);
            stale.erase(entry);
        }
        for (TNHotkeyType type : source->hotkeyTypes()) {
            std::shared_ptr<TNHotkey> hotkey = manager.hotkey(TNHotkeyIdentifier::model(source->uid(), type), false);
            TNModelSource::HotkeyMap map = source->registeredHotkeysMap();
            // The map is written back only when the hot key differs, which spares the source a
            // needless set on each run.
            if (map[type] != hotkey) {
                map[type] = hotkey;
                source->setRegisteredHotkeysMap(std::move(map));
            }
            for (const HotkeyRole& role : kHotkeyRoles) {
                if (role.type == type) {
                    hotkey->registrationPreventionReason = "by “" + source->name() + role.purpose;
                    hotkey->action = hotkeyAction(type, source);
                }
            }
            // Comes after the reason and the action are in place, so the hot key is not activated
            // without them.
            hotkey->setActive(true);
            if (!observation) {
                // Made once per source, on its first hot key: only that one marks the source triggered.
                std::weak_ptr<TNModelSource> weak = source;
                observation = platform::observation::NotificationCenter::defaultCenter().addObserver(
                    kTNHotkeyFiredNotification, hotkey.get(), nullptr, [weak](const platform::observation::Notification&) {
                        if (auto live = weak.lock())
                            live->lastHotkeyTrigger = TNModelSource::Clock::now();
                    });
            }
        }
        // Sources without hot keys get an entry too, with a null observation; the next run then
        // makes one if a hot key has appeared.
        m_shortcutCancellable.emplace(source.get(), std::move(observation));
    }
}

// Goes through the loaded sources in order and returns the first match, or null. Both source()
// lookups rest on it.
std::shared_ptr<TNModelSource> ModelsList::sourceOrNone(const std::function<bool(const TNModelSource&)>& match) const
{
    for (const auto& source : loadedSources()) {
        if (match(*source))
            return source;
    }
    return nullptr;
}

std::shared_ptr<TNModelSource> ModelsList::source(const std::string& uuid) const
{
    // Text that parses as a UUID is matched against uids only, so an unknown UUID gives null even
    // if some source bears it as its name. Other text may match either.
    const bool isUUID = platform::foundation::UUID::fromString(uuid).has_value();
    return sourceOrNone([&](const TNModelSource& source) { return source.uid() == uuid || (!isUUID && source.name() == uuid); });
}

std::shared_ptr<TNModelSource> ModelsList::source(const std::optional<SourceAppEntityID>& identifier) const
{
    if (!identifier)
        return nullptr;
    // Only an identifier that names a bundle matches by it: a system source's has none, and must not fall on
    // the first application source that has none either.
    const std::optional<std::string>& bundleID = identifier->bundleID;
    const bool matchesBundles = bundleID && !bundleID->empty();
    // The name is a last resort, tried in a second pass only when no source matches by uid or
    // bundle.
    if (auto found = sourceOrNone([&](const TNModelSource& source) {
            if (source.uid() == identifier->sourceUUID)
                return true;
            auto app = dynamic_cast<const TNAppModelSource*>(&source);
            return matchesBundles && app && app->appRef() && app->appRef()->bundleID() == bundleID;
        }))
        return found;
    // An older identifier carries no name; it must not fall on a source that has none either.
    if (identifier->name.empty())
        return nullptr;
    return sourceOrNone([&](const TNModelSource& source) { return source.name() == identifier->name; });
}

void setHotkeySoundFolder(std::filesystem::path folder)
{
    std::lock_guard lock(soundSettings().lock);
    soundSettings().folder = std::move(folder);
}

void playHotkeySound(const std::string& name)
{
    SoundSettings& settings = soundSettings();
    if (!TNAudioDefaultsBool(kHotkeySoundEffectsKey))
        return;
    std::filesystem::path folder;
    {
        // The lock covers just the copy, so the file system is not touched while it is held.
        std::lock_guard lock(settings.lock);
        folder = settings.folder;
    }
    const std::filesystem::path file = folder / (name + ".mp3");
    std::error_code error;
    // An empty folder would leave a bare file name, looked up in the working directory. The error
    // code form reports a failed check as false instead of throwing.
    if (folder.empty() || !std::filesystem::is_regular_file(file, error)) {
        debugMessage("Couldn't find sound resource named: " + name);
        return;
    }
    if (!TNAudioDefaultsBool(kHotkeySoundEffectsKey))
        return;
    // Loading and playing happen off the calling thread. The path is captured by value, so a later
    // change of folder does not affect a sound already queued.
    platform::dispatch::Queue::global()->async([file] {
        std::shared_ptr<platform::appkit::Sound> sound = platform::appkit::Sound::createWithContentsOfFile(file.string());
        if (!sound) {
            debugMessage("failed to create system sound for url file://" + file.string() + " error: -1");
            return;
        }
        sound->play();
    });
}
