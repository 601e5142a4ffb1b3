// ModelsList: the root of everything the user arranges, and its models file.
#pragma once

// The contract:
// - create() builds the list: the oldest settings files migrated (an error
//   of that said in the error window), the device sources and the special
//   application sources, the sub-models in their fixed order (the source
//   list, the Vedid Uvazods' group, the output groups, the hot keys), the
//   commit and exclusion observers, then load(). shared() is the process's
//   one list; initialized() turns true once it was made.
// - load() reads the output groups, then the models file (the versioned one,
//   else the older one, never changed). A missing file is a first start:
//   the default set-up, then an immediate store. A file that is there but
//   cannot be used, whatever its damage (one element of "models" that is no
//   record included), is set aside under a dated name and said in the error
//   window, and the default set-up follows; nothing overwrites it. A source
//   record that cannot be applied, or comes from a newer version, is said in
//   the error window and kept: each store writes it back unchanged at its
//   place. A failed output-group load leaves the list not loaded, and a list
//   not loaded never stores. A first store that fails is said and leaves the
//   list loaded, so later stores try again.
// - Every commit in the tree schedules a store 2 s after the last one and a
//   refresh of the sources 16 ms after it. store(true) returns at once and
//   writes both files on fileWriteQueue(), logging a failure with its
//   reason; store(false) waits and answers the failure, and then neither
//   the output groups nor the hot keys are stored. The presets file is
//   written only after the models file was, and never while a damaged one
//   that could not be set aside is in its place. A source record the file
//   cannot hold (a name a program gave itself that XML cannot carry) is kept
//   out of the store, its reason logged once, and the rest is written.
// - Everything wrong with the settings found at the start (a damaged file
//   set aside, a file or folder in the way, a record kept unread) goes to
//   the error window with the path and the reason, once.
// Main thread, except the file writes.
//
//     auto models = ModelsList::create();
//     source->setFaved(true); source->commitModel();   // both files written 2 s later

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ModelsListMigration.h"
#include "QXModelObserver.h"
#include "QXModelTree.h"
#include "SourceList.h"
#include "StorableModel.h"
#include "TNModelSource.h"
#include "EntityIDRecords.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

class TNAppModelSource;
class TNPresetGroup;
class TNQuickConfig;

class ModelsList : public QXModelTree, public QXModelObserver, public StorableModel {
public:
    static constexpr const char* kStorableClassName = "ModelsList";
    static constexpr platform::dispatch::Duration kStoreDelay = std::chrono::seconds(2);
    static constexpr platform::dispatch::Duration kRefreshDelay = std::chrono::milliseconds(16);
    static void registerStorableClass();

    static const std::shared_ptr<ModelsList>& shared();
    // The list made last while it lives (a test's own), else shared().
    static std::shared_ptr<ModelsList> current();
    static bool initialized();
    // A list over `sources` (for tests, a list of their own).
    static std::shared_ptr<ModelsList> create(std::shared_ptr<SourceList> sources = SourceList::main());
    ModelsList() = default;
    ~ModelsList() override;

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    // The oldest settings files, turned once into the models and presets files (ModelsListMigration.h).
    static platform::Result<LegacyMigration> migrateLegacyFiles();
    static std::filesystem::path legacySourcesURL();
    static std::filesystem::path legacyCustomPresetsURL();
    // For tests: the migration's write of `path` fails with `error`.
    static void setLegacyWriteFailure(std::optional<std::pair<std::filesystem::path, platform::Error>> failure);

    platform::Result<void> load();
    // The arrangement as a Vedid Uvazod keeps it: the list's record and the output groups' keys.
    platform::foundation::Dictionary captureConfig(const std::shared_ptr<TNQuickConfig>& config, StorageContexts contexts) const;
    platform::Result<void> store(bool immediately);
    // No presets: the presets file stays as it is.
    static platform::Result<void> writeFiles(const platform::foundation::Value& models,
        const std::optional<platform::foundation::Value>& presets, const std::filesystem::path& modelsPath,
        const std::filesystem::path& presetsPath);
    static const std::shared_ptr<platform::dispatch::Queue>& fileWriteQueue();
    void modelDidCommit(QXModelBase& model) override;

    bool successfullyLoaded() const { return m_successfullyLoaded; }
    const std::shared_ptr<SourceList>& sourceList() const { return m_sourceList; }
    std::vector<std::shared_ptr<TNModelSource>> menuBarSources() const;
    std::vector<std::shared_ptr<TNModelSource>> visibleSources() const;
    std::set<std::shared_ptr<TNEffectModel>> selectedEffects() const;
    std::set<std::shared_ptr<TNModelSource>> selectedModels() const;
    // Source records kept unread, each with the index it had among the file's records.
    const std::vector<std::pair<size_t, platform::foundation::Value>>& keptRecords() const { return m_keptRecords; }

    // Sources coming and going: subscriptions, hot keys, pruning.
    void refreshSources();
    void pruneSources();
    using AppSourceList = std::vector<std::shared_ptr<TNAppModelSource>>;
    void removeDuplicates(const AppSourceList& sources, const std::function<void(AppSourceList)>& replace);
    void updateSourceShortcuts();
    std::shared_ptr<TNModelSource> source(const std::string& uuid) const;
    // The first source with the identifier's uid, or an application source with its bundle identifier when it
    // names one; else one with its name, when it has one.
    std::shared_ptr<TNModelSource> source(const std::optional<SourceAppEntityID>& identifier) const;
    static std::string duplicateKey(const TNAppModelSource& source);
    static int duplicateScore(TNAppModelSource& source);

    // Vedid Uvazods: made from the arrangement, applied in one undo step, and whether the arrangement still matches
    // the one applied last (refreshes put off until 1 s after an application).
    static constexpr platform::dispatch::Duration kModifiedHold = std::chrono::seconds(1);
    std::shared_ptr<TNQuickConfig> makeQuickConfig(const std::string& name, bool empty);
    platform::Result<void> applyQuickConfig(const std::shared_ptr<TNQuickConfig>& config, LoadContexts contexts);
    void refreshConfigModified();
    const std::optional<std::string>& lastSelectedConfigID() const { return m_lastSelectedConfigID; }
    int64_t configLoadedFlag() const { return m_configLoadedFlag; }
    bool lastSelectedConfigIsModified() const { return m_lastSelectedConfigIsModified; }

    // Until the next refresh: whether a refresh or a store is scheduled.
    bool storePending() const { return m_pendingStore != nullptr; }

private:
    void setUp(std::shared_ptr<SourceList> sources);
    platform::Result<void> decodeSources(const platform::foundation::Array& records, const LoadContexts& contexts);
    void applyDefaultSetUp();
    void keepUnread(const std::vector<struct SyncFailure>& failures, const std::vector<size_t>& indices);
    std::shared_ptr<TNModelSource> sourceOrNone(const std::function<bool(const TNModelSource&)>& match) const;
    std::vector<std::shared_ptr<TNModelSource>> loadedSources() const;

    std::shared_ptr<SourceList> m_sourceList;
    std::shared_ptr<TNPresetGroup> m_quickConfigs;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingStore;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingUpdate;
    bool m_successfullyLoaded = false;
    std::unordered_set<platform::combine::AnyCancellable> m_cancellable;
    std::unordered_map<const TNModelSource*, platform::combine::AnyCancellable> m_modelSubscriptions;
    std::unordered_map<const TNModelSource*, std::shared_ptr<void>> m_shortcutCancellable;
    std::vector<std::pair<size_t, platform::foundation::Value>> m_keptRecords;
    std::vector<platform::foundation::Value> m_fileRecords;  // The source records as the file held them.
    mutable std::set<std::string> m_unstorableReported;  // Why records were kept out of the store, each logged once.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::optional<std::string> m_lastSelectedConfigID;
    int64_t m_configLoadedFlag = 0;
    bool m_lastSelectedConfigIsModified = false;
    bool m_skipNextModifiedRefresh = false;
    platform::dispatch::TimePoint m_modifiedRefreshHeldUntil{};
    std::shared_ptr<platform::dispatch::WorkItem> m_heldModifiedRefresh;

    platform::foundation::Dictionary arrangement() const;
    platform::Result<void> restoreArrangement(const platform::foundation::Dictionary& arrangement);
    // One undo step, named so, of what every source and the output groups changed since their baselines.
    void captureArrangementStep(const std::string& name);
};

inline constexpr const char* kHotkeySoundEffectsKey = "hotkeySoundEffects";
// Plays "<name>.mp3" of the sound folder on a global queue while the standard
// defaults' "hotkeySoundEffects" is on (asked before the look-up and again
// before playing); a missing sound is only a debug message.
void playHotkeySound(const std::string& name);
// Where the sounds lie; none until the shell or a test says.
void setHotkeySoundFolder(std::filesystem::path folder);
