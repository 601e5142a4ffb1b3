// TNModelSource: the model of one row of the main source list, with its effect chain, hot keys and drop checks.
#pragma once

// An abstract base: the application sources and the device sources fill in
// the hooks. Everything runs on the main thread except currentEffects(),
// which answers a locked copy of the chain elsewhere, and the counters.
// While bootstrapping, replacing a controller only stores it and
// setupObservers() does nothing; finishBootstrap() arms the observers.
// Subscriptions that publishers may serve from another thread hold the
// source through a lifetime token and act on the main queue, so a source
// destroyed on the main thread is never reached afterwards.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "QXListDropProtocols.h"
#include "QXListModelProtocols.h"
#include "QXModelObserver.h"
#include "QXModelTree.h"
#include "QXModelUpdating.h"
#include "QXPopupMenuPresenting.h"
#include "SourceImage.h"
#include "SourceRowFaces.h"
#include "SourceRowKeys.h"
#include "SourceUndoObservation.h"
#include "StorableModel.h"
#include "StorageContext.h"
#include "UndoBridge.h"
#include "TNAudioFeatureTimer.h"
#include "TNAudioTapActivityTracker.h"
#include "TNEffectHost.h"
#include "TNEffectModel.h"
#include "TNVolumeOverdriveEffectModel.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNHotkey.h"
#include "TNQXReorderable.h"
#include "TNSourceMeterNode.h"
#include "TNMeterActivationStrategy.h"
#include "TNTahoeCompatibilityModeFlags.h"
#include "TNVolumeFade.h"
#include "VolumeController.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Value.h"

class HDXDevice;

// Its record: the keys of TNModelSourceStorage.cpp under "type", "uuid" and
// "version" (2). A decode applies what the record holds at once, except a
// stored volume of a device source, which the device-selection task carries
// over once the device selection settled.
class TNModelSource : public QXModelTree,
                      public QXModelObserver,
                      public QXListDropOwner,
                      public StorableModel,
                      public UndoableModel,
                      public TNEffectHost,
                      public TNQXReorderable,
                      public QXPopupMenuPresenting,
                      public QXFirstResponderHolding,
                      public QXTypeSelectable,
                      public QXListItemHeightProviding,
                      public TNVolumeFadeProviding {
public:
    static constexpr const char* kStorableClassName = "TNModelSource";
    // Registers the source classes with the storable registry (application sources included), once per
    // process; whoever reads source records first calls it.
    static void registerStorableClasses();

    using Cancellables = std::unordered_set<platform::combine::AnyCancellable>;
    using HotkeyMap = std::map<TNHotkeyType, std::shared_ptr<TNHotkey>>;
    // The wall date read through platform/Dispatch, so that a test World moves it with its virtual clock.
    struct Clock {
        using time_point = std::chrono::system_clock::time_point;
        using duration = time_point::duration;
        static time_point now() { return platform::dispatch::wallNow(); }
    };

    static constexpr double collapsedHeight = 40.0;
    static constexpr int64_t kModelVersion = 2;
    static constexpr double kRowIconEdge = 28.0;

    // Live source objects: +1 when an initialiser completes, -1 in the destructor. Any thread.
    static int64_t sources() { return s_sources.load(); }
    static void setSources(int64_t count) { s_sources.store(count); }

    // The four fixed sources, each made on first use and kept for the process's life
    // (the sound-effects source is no effect chain, hence its longer name).
    static const std::shared_ptr<TNModelSource>& none();
    static const std::shared_ptr<TNModelSource>& output();
    static const std::shared_ptr<TNModelSource>& input();
    static const std::shared_ptr<TNModelSource>& soundEffects();

    struct FixedSourceTraits {
        std::optional<std::string> uid;
        std::string imageName;
        std::string name;
        double imageScale = 1.0;
        bool hasFave = false;
        bool hasBoost = false;
        bool hostsFX = true;
        bool canShowInMenuBar = true;
        std::vector<std::shared_ptr<PXNodeDescriptor>> defaultEffects;
        std::shared_ptr<VolumeController> volumeController;
        TNMeterActivationStrategy meterOption = TNMeterActivationStrategy::alwaysActive;
        std::shared_ptr<DeviceSelectionController> deviceSelection;
    };
    // Sets a source that `make` created up as a fixed source.
    static std::shared_ptr<TNModelSource> makeFixedSource(const std::function<std::shared_ptr<TNModelSource>()>& make,
        const FixedSourceTraits& traits);

    // `finishesOwnBootstrap`: the subclass runs finishBootstrap() at the end of its own initialiser.
    explicit TNModelSource(bool finishesOwnBootstrap = false);
    ~TNModelSource() override;

    std::string className() const override { return "TNModelSource"; }
    std::string description() const { return className() + ":" + name(); }
    std::optional<std::string> qxTypeSelectLabel() const override { return name(); }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    std::string id() const { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }

    // Kinds, for the row gates and the drop checks.
    virtual bool isAppSource() const { return false; }
    virtual bool isInputSource() const { return false; }

    // Wrapped values: a real change on the main thread sends modelChanged().
    std::string name() const { return m_name.get(); }
    void setName(std::string name) { m_name.set(std::move(name), *this); }
    bool faved() const { return m_faved.get(); }
    void setFaved(bool value) { m_faved.set(value, *this); }
    double position() const { return m_position.get(); }
    void setPosition(double value) { m_position.set(value, *this); }
    bool boost() const { return m_boost.get(); }
    void setBoost(bool value) { m_boost.set(value, *this); }
    bool menuBar() const { return m_menuBar.get(); }
    void setMenuBar(bool value) { m_menuBar.set(value, *this); }
    bool isExcluded() const { return m_isExcluded.get(); }
    void setIsExcluded(bool value) { m_isExcluded.set(value, *this); }
    bool menuPresented() const override { return m_menuPresented.get(); }
    void setMenuPresented(bool value) override { m_menuPresented.set(value, *this); }
    bool isExpanded() const { return m_isExpanded.get(); }
    void setIsExpanded(bool value);
    bool disableEffects() const override { return m_disableEffects.get(); }
    void setDisableEffects(bool value);
    bool deleteSelectedEffect() const { return m_deleteSelectedEffect.get(); }
    void setDeleteSelectedEffect(bool value);
    TNMeterActivationStrategy meterActivationStrategy() const { return m_meterActivationStrategy.get(); }
    void setMeterActivationStrategy(TNMeterActivationStrategy value) { m_meterActivationStrategy.set(value, *this); }
    // The stored text forms; any other text is no strategy and changes nothing.
    void setMeterActivationStrategy(std::string_view rawValue);

    // Plain values.
    bool isBootstrapping() const { return m_isBootstrapping; }
    const std::shared_ptr<TNAudioFeatureTimer>& boostTimer() const { return m_boostTimer; }
    bool hasFave = false;
    bool hasBoost = false;
    bool hostsFX = true;
    bool canShowInMenuBar = true;
    bool showFXBadge() const { return m_showFXBadge; }
    bool expandedWhileDragging = false;
    // The device whose graph hosts the effects under their own unit identities. Graph control's
    // queue writes it while the main thread reads it, so both go through its lock. Any thread.
    std::shared_ptr<HDXDevice> sharedEffectHostDevice() const;
    void setSharedEffectHostDevice(std::shared_ptr<HDXDevice> device);
    std::vector<std::shared_ptr<PXNodeDescriptor>> defaultEffects;
    std::vector<std::shared_ptr<PXNodeDescriptor>> supportedEffects;
    TNMeterActivationStrategy defaultMeterActivationStrategy = TNMeterActivationStrategy::alwaysActive;
    TNTahoeCompatibilityModeFlags tahoeCompatibilityModeFlags;
    bool effectsShowRowSelected = false;
    bool effectsShowBypassed = false;
    std::optional<double> loadingVolume;
    std::optional<bool> loadingMute;
    bool volumeUpdatePending = false;
    Clock::time_point lastHotkeyTrigger = Clock::time_point::min();

    bool holdsFirstResponder() const override { return m_holdsFirstResponder; }
    void setHoldsFirstResponder(bool value) override;

    // Controllers; replacing one re-arms the observers unless bootstrapping.
    virtual std::shared_ptr<VolumeController> volumeController() const { return m_volumeController; }
    virtual void setVolumeController(std::shared_ptr<VolumeController> controller);
    const std::shared_ptr<DeviceSelectionController>& deviceSelection() const { return m_deviceSelection; }
    void setDeviceSelection(std::shared_ptr<DeviceSelectionController> selection);
    const std::shared_ptr<TNAudioTapActivityTracker>& tapActivity() const { return m_tapActivity; }
    void setTapActivity(std::shared_ptr<TNAudioTapActivityTracker> tracker);
    // The row's level meter; none until the row's meter is first prepared (prepareMeter, above graph control).
    const std::shared_ptr<TNSourceMeterNode>& meterNode() const { return m_meterNode; }
    void setMeterNode(std::shared_ptr<TNSourceMeterNode> meter) { m_meterNode = std::move(meter); }

    // Icon.
    void setSourceImageBuilder(std::function<SourceImage()> builder);
    SourceImage sourceImage();
    virtual SourceImage sourceImageFor(double size);
    void refreshSourceImage();
    int64_t sourceImageRevision = 0;
    double sourceImageScale = 1.0;
    std::optional<std::string> symbolIconName;
    std::optional<SourceImage> cachedSourceImage() const { return m_sourceImage; }
    ModelIconProvider iconProvider;
    struct RowIconCache {
        int64_t revision = 0;
        double edge = 0;
        SourceImage image;
    };
    std::optional<RowIconCache> rowIconCache;
    // The row's icon: redrawn when the revision or the edge (28 × scale, rounded) changed.
    SourceImage iconImage();

    // Computed states.
    virtual bool visible() const { return true; }
    virtual bool movable() const { return true; }
    virtual bool showInMenuBar() const { return menuBar() && !isExcluded(); }
    virtual bool isActive() const;
    virtual bool controlsDisabled() const { return m_controlsDisabled; }
    void setControlsDisabled(bool value) { m_controlsDisabled = value; }
    virtual bool hasDevices() const;
    bool hotkeysExpanded() const;
    virtual void setHotkeysExpanded(bool value);
    bool forceStereoMixdownMode() const;
    virtual void setForceStereoMixdownMode(bool value);
    virtual bool stereoMixDownMode() const { return forceStereoMixdownMode(); }
    virtual bool userSetExpanded() const { return isExpanded(); }
    virtual void setUserSetExpanded(bool value);
    virtual TNMeterActivationStrategy effectiveMeterActivationStrategy() const;
    virtual std::vector<TNMeterActivationStrategy> offeredMeterActivationStrategies() const { return {}; }
    bool drawsSelected() const;
    bool rowDrawsSelected() const override;
    std::vector<std::string> styles() const override;

    // The row's height and its slider's fade, as the row keys (SourceRowKeys) answer them: the list's
    // default height and no fade until they are installed.
    CGFloat qxListItemHeight() const override;
    std::optional<TNVolumeFade> runningVolumeFade() const override;
    std::optional<VolumeIdentity> volumeIdentity() const override;

    // Hooks every concrete class provides.
    virtual bool meterShouldBeEnabled() const;
    virtual bool shouldEnableMeter() const;
    virtual bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const;

    // Faces, made on first read.
    const std::shared_ptr<TNQXRowsFace>& hotkeys();
    void setHotkeys(std::shared_ptr<TNQXRowsFace> face) { m_hotkeys = std::move(face); }
    const std::shared_ptr<TNQXSourceRowFace>& rowFace();
    void setRowFace(std::shared_ptr<TNQXSourceRowFace> face) { m_rowFace = std::move(face); }

    // Life cycle.
    void finishBootstrap();
    void setupObservers();
    void setupTapActivityObservers();
    // Observers and commits (TNModelSourceObservers.cpp): changes of the volume controller, the device
    // selection and its device become redraws and commits, always on the main queue and never for a gone source.
    virtual void setupVolumeControllerObservers();
    virtual void setupDeviceSelectionObservers();
    void refreshObservedState() { modelChanged(); }
    // The longest a dragged volume waits between two commits.
    static constexpr platform::dispatch::Duration kVolumeCommitInterval = std::chrono::milliseconds(100);
    void willRemoveFromSuperModel() override;
    void modelDidChange(QXModelBase& model) override;
    const std::shared_ptr<SourceUndoBridge>& sourceUndoBridge() const { return m_undoBridge; }
    // Only an application source in a source list has one: among the list's excluded
    // sources when it is excluded, else among its shown ones.
    std::optional<TNQXReorderPosition> reorderPosition() const override;
    std::string reorderName() const override { return name(); }
    platform::undo::UndoManager* undoManager() const override;
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_undoBridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override
    {
        m_undoBridge = std::dynamic_pointer_cast<SourceUndoBridge>(std::move(bridge));
    }

    // Storage (TNModelSourceStorage.cpp). Main thread.
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    // A load from the models file and an applied arrangement alike leave the
    // settings their contexts ignore as they are: the volume and mute, the
    // effect chain, the boost, the expanded row (and a subclass's own).
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;
    void copyIgnoredSettings(const IgnoredSettings& ignored, platform::foundation::Dictionary& record,
        const platform::foundation::Dictionary& reference) const override;
    void applyIgnored(const IgnoredSettings& ignored, platform::foundation::Dictionary& record,
        const platform::foundation::Dictionary& reference) const
    {
        copyIgnoredSettings(ignored, record, reference);
    }
    std::optional<std::string> undoActionName(const platform::foundation::Dictionary& from,
        const platform::foundation::Dictionary& to) const override;
    // Whether the source is at its default settings, hot keys and stored options included.
    bool settingsUnchanged();
    // Applies the default record; errors other than a cancellation go to the error window.
    void resetToDefaults(const LoadContexts& contexts);
    // Sets the stored volume (faded over `smoothing` seconds unless `immediately`) and mute.
    void applyVolumeAndMute(const platform::foundation::Dictionary& record, double smoothing, bool immediately);
    // The task that carries a stored volume over once the device selection settled; at most one.
    const std::optional<platform::concurrency::Task<void>>& deviceSelectionTask() const { return m_deviceSelectionTask; }
    void cancelDeviceSelectionTask();
    const std::string& deviceSelectionTaskID() const { return m_deviceSelectionTaskID; }
    virtual bool isDeviceSource() const { return false; }

    // Effect chain.
    TNEffectList currentEffects() const override;
    TNEffectList effects();
    TNEffectList loadedEffects() const { return currentEffects(); }
    // Drops effects still deferred, then sets the chain.
    void setEffects(TNEffectList effects) override;
    // The chain setter proper: deferred effects stay (and are loaded first on the main thread).
    void setEffectsKeepingDeferred(TNEffectList effects);
    void clearDeferredEffects() { m_deferredEffects.reset(); }
    struct DeferredEffects {
        std::vector<platform::foundation::Value> plists;
        LoadContexts contexts;
    };
    bool hasDeferredEffects() const { return m_deferredEffects.has_value(); }
    const std::optional<DeferredEffects>& deferredEffects() const { return m_deferredEffects; }
    void setDeferredEffects(std::optional<DeferredEffects> deferred) { m_deferredEffects = std::move(deferred); }
    virtual bool shouldDeferEffects(const std::vector<platform::foundation::Value>& plists,
        const platform::foundation::Dictionary& record, const LoadContexts& contexts) const;
    void loadDeferredEffects() override;
    std::shared_ptr<TNEffectModel> loadDeferredEffectWithUuid(const std::string& uid);
    // Effect records that failed to load; kept so that the next store writes them back.
    const std::vector<platform::foundation::Value>& unloadableEffectRecords() const { return m_unloadableEffectRecords; }
    TNEffectList visibleEffects();
    TNEffectList selectedEffects();
    bool hasSelectedEffects();
    bool nudgeEffects(const TNEffectList& effects, bool up);
    TNEffectList moveDroppedEffects(const TNEffectList& effects, long index);
    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from,
        long index, const std::optional<std::string>& context) override;
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::optional<std::string>& context) override;
    void refreshFXBadge() override;
    void pullVolumeWithin(std::optional<double> ceiling) override;
    void updateTapModel() { refreshFXBadge(); }

    // Hot keys.
    virtual std::vector<TNHotkeyType> hotkeyTypes() const;
    HotkeyMap registeredHotkeysMap() const { return m_registeredHotkeysMap.get(); }
    void setRegisteredHotkeysMap(HotkeyMap map);
    std::vector<std::shared_ptr<TNHotkey>> registeredHotkeys() const;
    bool hasRegisteredHotkey() const { return !registeredHotkeys().empty(); }
    void syncHotkeyRows();

    // Drops.
    TNEffectList acceptedEffects(const TNEffectList& effects) const;
    TNEffectList resolveDroppedEffects(const TNEffectList& effects) const;
    bool validateDrop(const TNEffectList& effects);
    std::optional<TNEffectList> validateDroppedItems(const TNEffectList& effects);
    TNEffectList copyDroppedEffects(const TNEffectList& effects) const;
    TNEffectList transformDrop(const TNEffectList& effects) const;

protected:
    // The row keys markup binds to by name, beyond the keys the source registers itself.
    platform::observation::AnyValue valueForUndefinedKey(const std::string& key) const override;
    bool setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key) override;

    Cancellables& volumeControllerCancellable() { return m_volumeControllerCancellable; }
    // Each key takes the reference record's value, or goes when the reference lacks it.
    static void takeKeysFrom(platform::foundation::Dictionary& record, const platform::foundation::Dictionary& reference,
        std::initializer_list<const char*> keys);
    // Taken when a subscription is made, never read from the publishing thread later.
    std::weak_ptr<int> lifetimeToken() const { return m_lifetime; }
    // Runs `action` with the source on the main queue (inline when already there) while its token lives.
    static void actWhileAlive(std::weak_ptr<int> lifetime, TNModelSource* source, std::function<void(TNModelSource&)> action);

private:
    static platform::concurrency::Async<void> runDeviceSelectionTask(std::weak_ptr<TNModelSource> source, std::string taskID,
        LoadContexts contexts, platform::foundation::Dictionary record, double smoothing);
    static void finishDeviceSelectionTask(const std::weak_ptr<TNModelSource>& source, const std::string& taskID);
    platform::Result<void> decodeEffects(platform::foundation::Dictionary& record, const LoadContexts& contexts);

    void armObservers();
    platform::combine::AnyCancellable makeAlertObservers();
    static SourceImage imageForName(TNModelSource& source, const std::string& imageName);

    static std::atomic<int64_t> s_sources;

    // A token whose end tells subscriptions that the source is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    bool m_isBootstrapping = true;
    std::shared_ptr<TNAudioFeatureTimer> m_boostTimer = TNAudioFeatureTimer::create();
    std::shared_ptr<TNAudioTapActivityTracker> m_tapActivity = TNAudioTapActivityTracker::create(TNAudioTapActivityTracker::defaultTimeout);
    std::shared_ptr<TNSourceMeterNode> m_meterNode;
    std::function<SourceImage()> m_sourceImageBuilder;
    std::optional<SourceImage> m_sourceImage;
    Cancellables m_hotkeyCancellable, m_deviceCancellable, m_cancellable, m_tapCancellable,
        m_volumeControllerCancellable, m_tapActivityCancellable;
    std::shared_ptr<VolumeController> m_volumeController = std::make_shared<VolumeController>();
    std::shared_ptr<DeviceSelectionController> m_deviceSelection;
    QXModelUpdating<std::string> m_name{std::string()};
    QXModelUpdating<bool> m_faved{false};
    QXModelUpdating<double> m_position{-1.0};
    QXModelUpdating<bool> m_boost{false};
    QXModelUpdating<bool> m_menuBar{false};
    QXModelUpdating<bool> m_isExcluded{false};
    bool m_controlsDisabled = false;
    QXModelUpdating<bool> m_disableEffects{false};
    mutable std::mutex m_sharedEffectHostDeviceLock;
    std::shared_ptr<HDXDevice> m_sharedEffectHostDevice;  // Guarded by m_sharedEffectHostDeviceLock.
    mutable std::mutex m_effectsSnapshotLock;
    TNEffectList m_effectsSnapshot;  // Guarded by m_effectsSnapshotLock.
    std::optional<DeferredEffects> m_deferredEffects;
    std::vector<platform::foundation::Value> m_unloadableEffectRecords;
    std::shared_ptr<TNQXRowsFace> m_hotkeys;
    std::shared_ptr<TNQXSourceRowFace> m_rowFace;
    QXModelUpdating<bool> m_deleteSelectedEffect{false};
    bool m_holdsFirstResponder = false;
    bool m_showFXBadge = false;
    QXModelUpdating<TNMeterActivationStrategy> m_meterActivationStrategy{TNMeterActivationStrategy::alwaysActive};
    QXModelUpdating<bool> m_menuPresented{false};
    QXModelUpdating<bool> m_isExpanded{false};
    QXModelUpdating<HotkeyMap> m_registeredHotkeysMap{HotkeyMap{}};
    std::vector<platform::combine::AnyCancellable> m_registeredHotkeyObservers;
    std::shared_ptr<SourceUndoBridge> m_undoBridge;
    std::optional<platform::concurrency::Task<void>> m_deviceSelectionTask;
    std::string m_deviceSelectionTaskID;
};
