/*
 * Holds the root of the settings model: it builds the source list, fills it from the models file
 * or a default set-up, and writes it back after changes. create() leads through setUp() to load(),
 * which decodes the records into device and application sources; commits then come in through
 * modelDidCommit(), which schedules a delayed store and refresh. Records that could not be read
 * are remembered with their place and put back by encode(), so a later store does not lose them.
 * Saving is barred until a load has succeeded, and file writes go through one serial queue.
 */
#include "ModelsList.h"

#include <algorithm>
#include <atomic>

#include "MWErrorWindow.h"
#include "ModelTreeHelpers.h"
#include "ModelsFiles.h"
#include "AUPresetFiles.h"
#include "QXModelBatch.h"
#include "QXSelection.h"
#include "ModifierFlagMonitor.h"
#include "SourceOptionsRegistry.h"
#include "StorableClassRegistry.h"
#include "StorableModelSync.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNAudioExclusions.h"
#include "TNAudioPolicy.h"
#include "TNDeviceModelSource.h"
#include "TNHotKeyManager.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "VolumeEnvironment.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/SystemLog.h"

using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Set at the end of setUp(), even when load() failed; m_successfullyLoaded is what tells whether
// the stored settings were taken in.
std::atomic<bool> s_initialized{false};

// The device settings that loading a file, or settling the device sources on their defaults, must
// leave alone; both build their load context from this one value.
const IgnoredSettings& deviceSettings()
{
    static const IgnoredSettings settings{IgnoredConfigSettings::systemOutputDevice, IgnoredConfigSettings::systemInputDevice,
        IgnoredConfigSettings::systemEffectsDevice};
    return settings;
}

void reportError(Error error)
{
    MWErrorWindow::shared()->registerError(std::move(error));
}

std::string recordLabel(const SyncFailure& failure)
{
    return (failure.type.empty() ? std::string("a record") : failure.type) + " " + (failure.uuid.empty() ? "without a uuid" : failure.uuid);
}

// Null when the record has no uuid or the uuid is not a string. The pointer leads into the record,
// so it must not outlive it.
const std::string* recordUUID(const Value& record)
{
    const Value* uuid = record.find("uuid");
    return uuid ? uuid->string() : nullptr;
}

} // namespace

void ModelsList::registerStorableClass()
{
    // The initialiser of a function's static runs once, even with several threads calling, so each
    // class is added to the registry a single time however many lists are made.
    static const bool registered = [] {
        StorableClassRegistry::shared().add({kStorableClassName, "", nullptr, [] { return kModelsListVersion; }});
        TNModelSource::registerStorableClasses();
        TNPreset::registerStorableClasses();
        StorableClassRegistry::shared().add({TNQuickConfig::kStorableClassName, TNPreset::kStorableClassName,
            [] { return TNQuickConfig::create(); }});
        StorableClassRegistry::shared().add({TNAppProfile::kStorableClassName, TNPreset::kStorableClassName,
            [] { return std::make_shared<TNAppProfile>(); }});
        return true;
    }();
    (void)registered;
}

// The pointer itself is on the heap and is never freed, so the list is not torn down among the
// other statics at exit, when objects it uses may already be gone.
const std::shared_ptr<ModelsList>& ModelsList::shared()
{
    static const auto* list = new std::shared_ptr<ModelsList>(create());  // Lives until the process ends.
    return *list;
}

bool ModelsList::initialized()
{
    return s_initialized;
}

// A weak reference, so that remembering the newest list does not keep it alive.
static std::weak_ptr<ModelsList>& lastMade()
{
    static std::weak_ptr<ModelsList>* made = new std::weak_ptr<ModelsList>();  // Lives until the process ends.
    return *made;
}

// Gives the list made last while it lives, otherwise the shared one, which is made on demand.
std::shared_ptr<ModelsList> ModelsList::current()
{
    if (auto list = lastMade().lock())
        return list;
    return shared();
}

// The contexts are taken by value, so the added quick-config context stays out of the caller's
// set. The output groups are encoded into the same dictionary, which makes the snapshot cover
// both.
Dictionary ModelsList::captureConfig(const std::shared_ptr<TNQuickConfig>& config, StorageContexts contexts) const
{
    contexts.insert(StorageContext::quickConfig(config));
    Dictionary snapshot = plist(contexts);
    TNOutputGroupList::shared()->encode(snapshot, contexts);
    return snapshot;
}

std::shared_ptr<ModelsList> ModelsList::create(std::shared_ptr<SourceList> sources)
{
    registerStorableClass();
    auto list = std::make_shared<ModelsList>();
    // Recorded before setUp() runs, so that code reached from the set-up which asks for current()
    // gets this list. Otherwise it would fall through to shared(), whose static may be in the
    // middle of being initialised by this very call.
    lastMade() = list;
    // Set-up is a separate step from construction because shared_from_this(), which
    // modelDidCommit() needs, works only once a shared_ptr owns the object.
    list->setUp(std::move(sources));
    return list;
}

void ModelsList::setUp(std::shared_ptr<SourceList> sources)
{
    (void)TNAudio::shared();
    // The volume controllers below the sources play the hot-key sounds and read the modifier keys through these.
    VolumeEnvironment::shared().playHotkeySound = [](const std::string& name) { playHotkeySound(name); };
    VolumeEnvironment::shared().modifiersPressed = [] { return ModifierFlagMonitor::shared().modifiersPressed.get(); };
    // Migration comes before load() so that files taken over are there to be read. A failure is
    // reported and the set-up goes on.
    if (Result<LegacyMigration> migrated = migrateLegacyFiles(); !migrated)
        reportError(Error{kModelsFileErrorDomain, 0, "The oldest settings files could not be taken over: " + migrated.error().message});
    m_sourceList = std::move(sources);
    m_quickConfigs = TNPresetGroupList::quickConfigs();
    std::vector<std::shared_ptr<TNModelSource>> first{TNModelSource::output(), TNModelSource::input(), TNModelSource::soundEffects()};
    for (const auto& special : TNAppModelSource::specialApps())
        first.push_back(special);
    // The built-in sources must be in the list before load(), since decodeSources() pairs stored
    // records with the device sources already there.
    m_sourceList->setSources(first);
    insertSubModel(m_sourceList, 0);
    insertSubModel(m_quickConfigs, 1);
    insertSubModel(TNOutputGroupList::shared(), 2);
    insertSubModel(TNHotKeyManager::shared(), 3);
    addCommitObserver(*this);
    // The sink holds a raw this; the weak token lets a delivery already queued on the main thread
    // see that the list is gone and do nothing.
    std::weak_ptr<int> alive = m_lifetime;
    m_cancellable.insert(TNAudioExclusions::shared().exclusionsPublisher()
            .receiveOn(platform::dispatch::Queue::main())
            .sink([this, alive](const TNAudioApplicationSet&) {
                if (alive.lock())
                    refreshSources();
            }));
    (void)load();
    s_initialized = true;
    SourceList::setRootInitialized(true);
}

// Stops the observer first, so no commit can schedule new work, then cancels what is still
// waiting.
ModelsList::~ModelsList()
{
    removeObserver(*this);
    if (m_pendingStore)
        m_pendingStore->cancel();
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
}

// Reads the models file, falls back to the default set-up when it is missing or unusable, and ends
// with a store when no versioned file is in place. A return before m_successfullyLoaded is set
// leaves store() doing nothing for this list, which protects whatever is on disk.
Result<void> ModelsList::load()
{
    // Taken before anything else is loaded. It decides at the end whether this start has to write
    // the versioned file, as after reading the older one.
    const bool versionedExisted = fileState(modelsFileURL()) != FileState::missing;
    if (Result<void> groups = TNOutputGroupList::shared()->loadFromDefaults(); !groups)
        return groups.error();
    (void)TNHotKeyManager::shared()->load();

    const std::filesystem::path path = modelsLoadURL();
    ModelsFileRead read = readModelsFile(path);
    bool versionedNow = versionedExisted;
    if (read.error) {
        std::string message = read.error->message;
        // Only the versioned file is set aside, because it is the one a store replaces. An
        // unusable older file stays where it is, and the new settings go into the versioned file
        // beside it.
        if (path == modelsFileURL()) {
            // Never written over: the user may still want what it holds.
            Result<std::filesystem::path> aside = setFileAside(path);
            message += aside ? "; it was kept as " + aside->string() : "; it could not be set aside (" + aside.error().message + ")";
            if (!aside) {
                // Left where it is, so no store may replace it in this process.
                reportError(Error{kModelsFileErrorDomain, 0, message + "; the settings will not be saved until it is moved."});
                return Error{kModelsFileErrorDomain, 0, message};
            }
            versionedNow = false;
        }
        message += ". Tonara starts with its default set-up.";
        reportError(Error{kModelsFileErrorDomain, 0, message});
        // An empty dictionary has no "models", which is what sends decode() to the default set-up.
        // A missing file takes the same way, as its root was never filled.
        read.root = Dictionary();
    }
    if (Result<void> decoded = decode(read.root, {LoadContext::load(deviceSettings())}); !decoded)
        return decoded.error();
    // Must come before the store below, which returns at once without writing while this is false.
    m_successfullyLoaded = true;
    SourceList::setRootLoaded(true);
    refreshSources();
    if (!versionedNow) {
        // Waits for the write, so a folder that cannot be written to is reported at start and not
        // at some later change.
        if (Result<void> stored = store(false); !stored) {
            reportError(Error{kModelsFileErrorDomain, 0, "The settings could not be saved: " + stored.error().message});
            return stored.error();
        }
    }
    return {};
}

// Reports each failed record and remembers it with its index in the file, so that encode() can put
// it back near its old place. The indices are the candidates to search; the match is by equal
// content, because a failure carries the record but not its position. Without a match, the number
// of records kept so far serves as the index.
void ModelsList::keepUnread(const std::vector<SyncFailure>& failures, const std::vector<size_t>& indices)
{
    for (const SyncFailure& failure : failures) {
        reportError(Error{kModelsFileErrorDomain, 0,
            "The stored source " + recordLabel(failure) + " could not be read (" + failure.error.message
                + "); it is kept as it was."});
        size_t index = m_keptRecords.size();
        for (size_t candidate : indices) {
            if (const Value* stored = candidate < m_fileRecords.size() ? &m_fileRecords[candidate] : nullptr;
                stored && *stored == failure.record) {
                index = candidate;
                break;
            }
        }
        m_keptRecords.emplace_back(index, failure.record);
    }
}

Result<void> ModelsList::decode(const Dictionary& record, const LoadContexts& contexts)
{
    const Value* models = record.find("models");
    const Array* records = models ? models->array() : nullptr;
    // An empty list passes, since std::all_of is true for no elements: a file with no records is
    // decoded as such and does not bring back the defaults. A missing list, or one with an element
    // that is no dictionary, does.
    if (records && std::all_of(records->begin(), records->end(), [](const Value& entry) { return entry.dictionary() != nullptr; }))
        return decodeSources(*records, contexts);
    applyDefaultSetUp();
    return {};
}

// Splits the records into those for devices and those for applications, syncs each group with the
// live sources, and puts the result in the list. Loading a file tolerates bad records and keeps
// them; any other context fails on the first one.
Result<void> ModelsList::decodeSources(const Array& records, const LoadContexts& contexts)
{
    const bool fromFile = contexts.contains(LoadContext::Kind::load);
    if (fromFile) {
        // The file's records are held for keepUnread() to look positions up in, and records kept
        // from an earlier load are dropped so they are not written twice.
        m_fileRecords = records.elements();
        m_keptRecords.clear();
    }
    // Indices of the records no device has claimed yet. What is left after the device loop is
    // treated as application sources.
    std::vector<size_t> remaining;
    for (size_t i = 0; i < records.size(); ++i)
        remaining.push_back(i);

    std::vector<std::shared_ptr<TNModelSource>> devices = m_sourceList->deviceSources();
    std::vector<Value> deviceRecords;
    std::vector<size_t> deviceIndices;
    // Each device ends up with exactly one record, its stored one or its own present state. For
    // devices X, Y, Z and records 0 (an app), 1 (Y), 2 (X): X takes 2, Y takes 1, Z supplies its
    // own, deviceIndices is 2, 1 and remaining is left with 0.
    for (const auto& device : devices) {
        auto match = std::find_if(remaining.begin(), remaining.end(), [&](size_t i) {
            const std::string* uuid = recordUUID(records[i]);
            return uuid && *uuid == device->uid();
        });
        if (match != remaining.end()) {
            deviceRecords.push_back(records[*match]);
            deviceIndices.push_back(*match);
            remaining.erase(match);
        } else {
            deviceRecords.push_back(device->plist({StorageContext::store()}));
        }
    }
    std::vector<std::shared_ptr<TNModelSource>> decodedDevices = devices;
    SyncReport deviceReport = syncModels(decodedDevices, deviceRecords, contexts);
    if (fromFile)
        keepUnread(deviceReport.failures, deviceIndices);
    // A device source stays in the list whatever its record held.
    for (const auto& device : devices) {
        if (std::find(decodedDevices.begin(), decodedDevices.end(), device) == decodedDevices.end())
            decodedDevices.push_back(device);
    }
    if (decodedDevices != devices)
        m_sourceList->setDeviceSources(decodedDevices);

    std::vector<Value> appRecords;
    for (size_t i : remaining)
        appRecords.push_back(records[i]);
    AppSourceList current = m_sourceList->applicationSources();
    // The sync works on a copy; the untouched list is needed below to find the sources that an
    // arrangement does not mention.
    AppSourceList decoded = current;
    SyncReport appReport = syncModels(decoded, appRecords, contexts);
    if (fromFile)
        keepUnread(appReport.failures, remaining);

    // A stored arrangement being applied is all or nothing: the caller puts back what was there.
    if (!fromFile) {
        for (const SyncReport* report : {&deviceReport, &appReport}) {
            if (!report->failures.empty()) {
                // Device sources may already have changed by now, so the list is refreshed before
                // the error goes back.
                refreshSources();
                const SyncFailure& failure = report->failures.front();
                return Error{failure.error.domain, failure.error.code, recordLabel(failure) + ": " + failure.error.message};
            }
        }
    }
    // A quick config need not mention every application present. Those it leaves out lose their
    // faved mark but stay in the list, and pruneSources() then decides about them with the rest.
    if (contexts.contains(LoadContext::Kind::quickConfig)) {
        for (const auto& source : current) {
            if (std::find(decoded.begin(), decoded.end(), source) != decoded.end())
                continue;
            source->setFaved(false);
            decoded.push_back(source);
        }
    }
    removeDuplicates(decoded, [&](AppSourceList list) { decoded = std::move(list); });
    // Renumbering is skipped when the list came out the same as before.
    if (decoded != m_sourceList->applicationSources())
        m_sourceList->renumberPositions(decoded);
    pruneSources();
    refreshSources();
    return {};
}

// Builds the set-up used when there are no stored records: the default applications found on this
// machine, plus the device sources, each brought to its default state.
void ModelsList::applyDefaultSetUp()
{
    // Encodes the source for the defaults context and decodes that back into it, then clears what
    // is handled separately: hot keys, the fallback capture mode and a running boost timer. If the
    // decode fails, the error is reported and the other steps are skipped for that source.
    auto settle = [](TNModelSource& source, const LoadContexts& contexts) {
        Result<void> decoded = source.decode(source.plist({StorageContext::defaults()}), contexts);
        if (!decoded) {
            reportError(decoded.error());
            return;
        }
        for (const auto& hotkey : source.registeredHotkeys())
            hotkey->clear();
        if (SourceOptionsRegistry::fallbackCaptureMode(source.uid(), false)) {
            SourceOptionsRegistry::setFallbackCaptureMode(false, source.uid());
            source.commitModel();
        }
        source.boostTimer()->cancel();
        source.commitModel();
    };
    AppSourceList apps;
    for (const std::string& bundleID : TNAudioPolicy::defaultApps()) {
        auto reference = MWApplicationReference::initWithFileRef(nullptr, bundleID, std::nullopt);
        // A default application whose reference cannot be made, or whose file does not verify, is
        // passed over, so the list does not start with entries for absent programs.
        if (!reference || !reference->verifyApplicationFile())
            continue;
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, true, true);
        settle(*source, {});
        apps.push_back(std::move(source));
    }
    m_sourceList->renumberPositions(apps);
    // Devices are settled under the load context with the ignored settings, so starting afresh
    // does not switch the system's chosen devices.
    for (const auto& device : m_sourceList->deviceSources())
        settle(*device, {LoadContext::load(deviceSettings())});
    refreshSources();
}

// Writes the device sources first, then the applications, as "models". Only the store context
// brings in the kept records and filters out what XML cannot hold.
void ModelsList::encode(Dictionary& record, const StorageContexts& contexts) const
{
    // For the defaults context alone there is no list to state, and any "models" already in the
    // record is taken out.
    if (contexts == StorageContexts{StorageContext::defaults()}) {
        record.remove(Value("models"));
        return;
    }
    std::vector<std::shared_ptr<TNModelSource>> order = m_sourceList->deviceSources();
    for (auto& source : m_sourceList->appSources())
        order.push_back(std::move(source));
    std::vector<Value> written;
    for (const auto& source : order) {
        // A stored record the source could not take stands for it, so its content survives.
        auto kept = std::find_if(m_keptRecords.begin(), m_keptRecords.end(), [&](const auto& entry) {
            const std::string* uuid = recordUUID(entry.second);
            return uuid && *uuid == source->uid();
        });
        if (kept == m_keptRecords.end())
            written.push_back(source->plist(contexts));
    }
    if (contexts.contains(StorageContext::Kind::store)) {
        // Puts each kept record back at its old index, limited to the present length. With A, B, C
        // written and one kept record, index 1 gives A, kept, B, C, while index 9 puts it at the
        // end. Without the limit the iterator could run past the end.
        for (const auto& [index, kept] : m_keptRecords)
            written.insert(written.begin() + static_cast<long>(std::min(index, written.size())), kept);
        // One record the file cannot hold must not cost the user every other change.
        std::erase_if(written, [&](const Value& candidate) {
            const std::string why = whyNotStorable(candidate);
            // The set remembers reasons already logged, so a record that stays unstorable does not
            // fill the log at each save.
            if (!why.empty() && m_unstorableReported.insert(why).second)
                platform::foundation::systemLog("Tonara: a source was kept out of the models file (" + why + ").");
            return !why.empty();
        });
    }
    record.set("models", Array(std::move(written)));
}

// Takes a snapshot of the settings on the calling thread and leaves the disk work to the write
// queue. With true it only queues the write and returns, so a failure goes to the log; with false
// it waits and returns the error.
Result<void> ModelsList::store(bool immediately)
{
    // Before a successful load the list does not reflect the file, and writing it would replace
    // the user's settings.
    if (!m_successfullyLoaded)
        return {};
    pruneSources();
    const Value models = plist({StorageContext::store()});
    std::optional<Value> presets;
    // While the presets file is held, presets stays empty and writeFiles() leaves that file alone.
    if (!TNPresetGroupList::presetsFileHeld())
        presets = TNPresetGroupList::presetsFileRecords();
    // The paths are taken here: the folder is the main thread's to read.
    const std::filesystem::path modelsPath = modelsFileURL();
    const std::filesystem::path presetsPath = presetsFileURL();
    if (immediately) {
        // The block copies the values and paths, because it may run after this call has returned.
        fileWriteQueue()->async([models, presets, modelsPath, presetsPath] {
            if (Result<void> written = writeFiles(models, presets, modelsPath, presetsPath); !written)
                platform::foundation::systemLog("Tonara: the settings could not be saved (" + written.error().message
                    + "); the next change writes them again.");
        });
    } else {
        // Capturing by reference is fine here, since sync() returns only after the block has run.
        // It must not be called from the write queue itself, which would wait for its own end.
        Result<void> written = fileWriteQueue()->sync([&] { return writeFiles(models, presets, modelsPath, presetsPath); });
        if (!written)
            return written.error();
    }
    TNOutputGroupList::shared()->saveToDefaults();
    TNHotKeyManager::shared()->save();
    return {};
}

// The models file goes first, and when it fails the presets file is not tried. The two are
// replaced one after the other, not as a unit.
Result<void> ModelsList::writeFiles(const Value& models, const std::optional<Value>& presets,
    const std::filesystem::path& modelsPath, const std::filesystem::path& presetsPath)
{
    if (Result<void> written = writeSettingsFile(modelsPath, models); !written)
        return written.error();
    if (!presets)
        return {};
    return writeSettingsFile(presetsPath, *presets);
}

// Being serial, it runs writes in the order they were queued, so an older snapshot cannot land on
// top of a newer one.
const std::shared_ptr<platform::dispatch::Queue>& ModelsList::fileWriteQueue()
{
    static const auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::createSerial("com.velmora.tonara.ModelsList.fileWrite"));  // Lives until the process ends.
    return *queue;
}

// Each commit cancels the waiting store and refresh and starts both delays again, so a run of
// quick changes, such as a slider being dragged, ends in one store once it pauses. The blocks hold
// the list weakly, so pending work does not keep it alive.
void ModelsList::modelDidCommit(QXModelBase&)
{
    std::weak_ptr<ModelsList> weak = std::static_pointer_cast<ModelsList>(shared_from_this());
    if (m_pendingStore)
        m_pendingStore->cancel();
    m_pendingStore = platform::dispatch::WorkItem::create([weak] {
        if (auto list = weak.lock()) {
            // Cleared before storing, so that a commit made during the store schedules a new item
            // and does not cancel the one now running.
            list->m_pendingStore = nullptr;
            (void)list->store(true);
        }
    });
    platform::dispatch::Queue::main()->after(kStoreDelay, m_pendingStore);
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
    m_pendingUpdate = platform::dispatch::WorkItem::create([weak] {
        if (auto list = weak.lock()) {
            list->m_pendingUpdate = nullptr;
            list->refreshSources();
            list->refreshConfigModified();
        }
    });
    platform::dispatch::Queue::main()->after(kRefreshDelay, m_pendingUpdate);
    // Inside a batch of model edits the refresh runs when the batch's deferred actions do, and the timed run then does nothing.
    (void)deferModelChangeAction([item = m_pendingUpdate] {
        if (item->isCancelled())
            return;
        item->perform();
        item->cancel();
    });
}

// Empty until the load has succeeded, so the filtered lists below never show the built-in sources
// in a half-loaded state.
std::vector<std::shared_ptr<TNModelSource>> ModelsList::loadedSources() const
{
    return m_successfullyLoaded ? m_sourceList->sources() : std::vector<std::shared_ptr<TNModelSource>>{};
}

std::vector<std::shared_ptr<TNModelSource>> ModelsList::menuBarSources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list = loadedSources();
    std::erase_if(list, [](const auto& source) { return !source->showInMenuBar(); });
    return list;
}

std::vector<std::shared_ptr<TNModelSource>> ModelsList::visibleSources() const
{
    std::vector<std::shared_ptr<TNModelSource>> list = loadedSources();
    std::erase_if(list, [](const auto& source) { return !source->visible(); });
    return list;
}

// Gathers the selected effects of all sources; the set drops an effect that turns up more than
// once.
std::set<std::shared_ptr<TNEffectModel>> ModelsList::selectedEffects() const
{
    std::set<std::shared_ptr<TNEffectModel>> effects;
    for (const auto& source : m_sourceList->sources()) {
        for (auto& effect : source->selectedEffects())
            effects.insert(std::move(effect));
    }
    return effects;
}

// A source counts as selected when its uid is in the list's selection or one of its current
// effects is selected, and it is returned only if it is also displayed. A hidden source with a
// selected effect is therefore left out.
std::set<std::shared_ptr<TNModelSource>> ModelsList::selectedModels() const
{
    const std::set<std::shared_ptr<TNEffectModel>> effects = selectedEffects();
    std::shared_ptr<QXSelection> selection = m_sourceList->selection();
    std::vector<std::shared_ptr<TNModelSource>> displayed = m_sourceList->displayedSources();
    std::set<std::shared_ptr<TNModelSource>> chosen;
    for (const auto& source : m_sourceList->sources()) {
        bool selected = false;
        // There may be no selection object; the effects alone then decide.
        if (selection) {
            const std::vector<std::string>& uids = selection->selectedUIDs();
            selected = std::find(uids.begin(), uids.end(), source->uid()) != uids.end();
        }
        if (!selected) {
            for (const auto& effect : source->currentEffects())
                selected = selected || effects.contains(effect);
        }
        if (selected && std::find(displayed.begin(), displayed.end(), source) != displayed.end())
            chosen.insert(source);
    }
    return chosen;
}
