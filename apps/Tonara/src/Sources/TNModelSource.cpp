/*
 * Builds and tears down the model of one source, keeps its icon, controllers and expansion state,
 * and answers what its list row asks. Controllers set while the bootstrap flag is up are only
 * stored; finishBootstrap() lowers the flag and arms the observers, and later replacements arm
 * them anew and end in a redraw. Publisher callbacks here go through actWhileAlive(), which brings
 * them to the main thread and drops them once the lifetime token has ended. Icons pass from a
 * builder through two caches, kept in step by a reset and a revision counter. Height, fade and
 * volume identity are looked up by string key.
 */
#include "TNModelSource.h"

#include <cmath>
#include <cstdlib>

#include "MWVoiceOver.h"
#include "ModelUndoManager.h"
#include "SourceList.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "ModifierFlagMonitor.h"
#include "SourceOptionsRegistry.h"
#include "SourceRowGates.h"
#include "TNAppModelSource.h"
#include "TNPreferences.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

std::atomic<int64_t> TNModelSource::s_sources{0};

static constexpr const char* kMustBeImplemented = "Must be implemented by sub class";

static std::shared_ptr<DeviceSelectionController> initialDeviceSelection()
{
    // Under a test runner each new source gets a selection of its own, so tests never share the system one.
    if (std::getenv("XCTestConfigurationFilePath"))
        return DeviceSelectionController::create(DeviceList::applications(), false, nullptr);
    return DeviceSelectionController::systemOutput();
}

platform::combine::AnyCancellable installUndoObservation(TNModelSource& source)
{
    return startUndoTracking(source);
}

// Virtual calls made from a constructor reach only this class's versions. A subclass that
// overrides the observer setup therefore passes true and calls finishBootstrap() itself, or its
// overrides would not run in the first arming.
TNModelSource::TNModelSource(bool finishesOwnBootstrap)
    : m_deviceSelection(initialDeviceSelection())
{
    registerStorableClasses();
    for (const char* uid : {kBalanceNodeUID, kHeadphoneEQNodeUID, kEqualizer10NodeUID})
        supportedEffects.push_back(TNEffectDescriptor(uid));
    // A placeholder until setSourceImageBuilder() is called: reading the icon before that stops
    // the program instead of showing a wrong image.
    m_sourceImageBuilder = []() -> SourceImage { platform::fail("sourceImage accessed before initialization"); };

    m_boostTimer->active.publisher()
        .sink([this, lifetime = lifetimeToken()](const bool& active) {
            actWhileAlive(lifetime, this, [active](TNModelSource& source) { source.m_boost.set(active, source); });
        })
        .store(m_cancellable);
    s_sources.fetch_add(1);
    installUndoObservation(*this).store(m_cancellable);
    addChangeObserver(*this);
    if (!finishesOwnBootstrap)
        finishBootstrap();
}

TNModelSource::~TNModelSource()
{
    // The token goes first, so an action already waiting on the main queue finds it expired and
    // leaves the half-destroyed source alone.
    m_lifetime.reset();
    cancelDeviceSelectionTask();
    s_sources.fetch_sub(1);
    m_sourceImageBuilder = [] { return SourceImage::empty(kSourceSmallIconSize); };
    // Undo actions may be registered on the source or on its bridge. Both targets are cleared, as
    // the undo manager is shared and outlives the source.
    sharedModelUndoManager().removeAllActionsWithTarget(this);
    if (m_undoBridge)
        sharedModelUndoManager().removeAllActionsWithTarget(m_undoBridge.get());
    for (Cancellables* set : {&m_hotkeyCancellable, &m_deviceCancellable, &m_cancellable, &m_tapCancellable,
             &m_volumeControllerCancellable, &m_tapActivityCancellable}) {
        for (const auto& token : *set)
            token.cancel();
        set->clear();
    }
    for (const auto& token : m_registeredHotkeyObservers)
        token.cancel();
}

std::shared_ptr<HDXDevice> TNModelSource::sharedEffectHostDevice() const
{
    std::lock_guard lock(m_sharedEffectHostDeviceLock);
    return m_sharedEffectHostDevice;
}

void TNModelSource::setSharedEffectHostDevice(std::shared_ptr<HDXDevice> device)
{
    // The old device is released after the lock, so no device's destructor runs under it.
    std::unique_lock lock(m_sharedEffectHostDeviceLock);
    m_sharedEffectHostDevice.swap(device);
    lock.unlock();
}

void TNModelSource::actWhileAlive(std::weak_ptr<int> lifetime, TNModelSource* source,
    std::function<void(TNModelSource&)> action)
{
    // The token is tested when the action runs, not when it is queued, so a source that ended in
    // between is skipped. The raw pointer is dereferenced only after that test. On the main thread
    // the action has finished before this returns.
    auto run = [lifetime = std::move(lifetime), source, action = std::move(action)] {
        // Sources end on the main thread, so a token alive here stays alive while the action runs.
        if (lifetime.lock())
            action(*source);
    };
    if (platform::dispatch::isMainThread())
        run();
    else
        platform::dispatch::Queue::main()->async(std::move(run));
}

// Fixed sources.

std::shared_ptr<TNModelSource> TNModelSource::makeFixedSource(const std::function<std::shared_ptr<TNModelSource>()>& make,
    const FixedSourceTraits& traits)
{
    std::shared_ptr<TNModelSource> source = make();
    // The source owns its builder, so a strong reference captured there would form a cycle and the
    // source would never be freed.
    std::weak_ptr<TNModelSource> weakSource = source;
    std::string imageName = traits.imageName;
    source->setSourceImageBuilder([weakSource, imageName] {
        std::shared_ptr<TNModelSource> strong = weakSource.lock();
        return strong ? imageForName(*strong, imageName) : SourceImage::empty(kSourceSmallIconSize);
    });
    source->sourceImageScale = traits.imageScale;
    if (!source->m_sourceImage) {
        // The icon is built on the main queue; the utility queue only passes the work along. If
        // something reads sourceImage() first, the cache is already filled and this does nothing.
        platform::dispatch::Queue::global(platform::dispatch::QoS::Utility)->async([weakSource] {
            platform::dispatch::Queue::main()->async([weakSource] {
                std::shared_ptr<TNModelSource> strong = weakSource.lock();
                if (strong && !strong->m_sourceImage)
                    strong->m_sourceImage = strong->m_sourceImageBuilder();
            });
        });
    }
    source->adoptUID(traits.uid.value_or(source->uid()));
    source->setName(traits.name);
    source->hasFave = traits.hasFave;
    source->hasBoost = traits.hasBoost;
    source->hostsFX = traits.hostsFX;
    source->canShowInMenuBar = traits.canShowInMenuBar;
    source->defaultEffects = traits.defaultEffects;
    source->defaultMeterActivationStrategy = traits.meterOption;
    TNEffectList chain;
    for (const auto& descriptor : traits.defaultEffects)
        chain.push_back(TNEffectModel::makeEffect(descriptor));
    source->clearDeferredEffects();
    source->setEffects(std::move(chain));
    if (traits.deviceSelection)
        source->setDeviceSelection(traits.deviceSelection);
    if (traits.volumeController)
        source->setVolumeController(traits.volumeController);
    source->setMeterActivationStrategy(traits.meterOption);
    // Does nothing for a source still bootstrapping, which finishBootstrap() then arms once. A
    // source that finished in its constructor is armed by both calls.
    source->setupObservers();
    source->finishBootstrap();
    return source;
}

SourceImage TNModelSource::imageForName(TNModelSource& source, const std::string& imageName)
{
    // Assets win over system symbols of the same name. Besides returning an image, each branch
    // replaces the source's icon provider; only the symbol branch sets symbolIconName, even when
    // no such symbol exists and the result is empty.
    if (std::optional<QXAsset> asset = QXAssets::imageForName(imageName, {})) {
        SourceImage image{*asset, std::nullopt, kSourceMediumIconSize, true};
        source.iconProvider.imageAt = [image](double size) { return image.rasterizedForScreens(size); };
        return image;
    }
    source.symbolIconName = imageName;
    source.iconProvider.imageAt = [imageName](double size) {
        if (auto symbol = platform::graphics::Image::systemSymbol(imageName))
            return SourceImage{std::nullopt, *symbol, size, true};
        return SourceImage::empty(size);
    };
    if (auto symbol = platform::graphics::Image::systemSymbol(imageName))
        return SourceImage{std::nullopt, *symbol, kSourceMediumIconSize, true};
    return SourceImage::empty(kSourceSmallIconSize);
}

// Icon.

void TNModelSource::setSourceImageBuilder(std::function<SourceImage()> builder)
{
    m_sourceImageBuilder = std::move(builder);
    // The new revision makes iconImage() discard its row copy, and the reset makes sourceImage()
    // run the new builder. No change is sent from here, so a visible row redraws only through
    // refreshSourceImage() or another change.
    ++sourceImageRevision;
    m_sourceImage.reset();
}

SourceImage TNModelSource::sourceImage()
{
    if (!m_sourceImage)
        m_sourceImage = m_sourceImageBuilder();
    return *m_sourceImage;
}

SourceImage TNModelSource::sourceImageFor(double size)
{
    // Must come before symbolIconName is read: on a first read this runs the builder, and a fixed
    // source's builder is what sets that name.
    SourceImage image = sourceImage();
    if (symbolIconName) {
        // A symbol is drawn afresh at the requested size rather than scaled from the cached image.
        // A name without a symbol falls through to the cached image.
        if (auto symbol = platform::graphics::Image::systemSymbol(*symbolIconName))
            return SourceImage{std::nullopt, *symbol, size, true};
    }
    return image.rasterizedForScreens(size);
}

void TNModelSource::refreshSourceImage()
{
    ++sourceImageRevision;
    m_sourceImage.reset();
    modelChanged();
}

SourceImage TNModelSource::iconImage()
{
    // With a scale of 1.0 the edge is 28; with 1.2 it is 33.6, rounded to 34. Both sides of the
    // comparison below are rounded the same way, so comparing doubles exactly is enough.
    double edge = std::round(kRowIconEdge * sourceImageScale);
    if (!rowIconCache || rowIconCache->revision != sourceImageRevision || rowIconCache->edge != edge)
        rowIconCache = RowIconCache{sourceImageRevision, edge, sourceImageFor(edge)};
    return rowIconCache->image;
}

// Values with extra steps.

void TNModelSource::setIsExpanded(bool value)
{
    m_isExpanded.set(value, *this);
    // The drag flag can only be cleared here, never raised: if it was set it takes the row's new
    // state, and if it was not it stays false.
    if (expandedWhileDragging)
        expandedWhileDragging = isExpanded();
}

void TNModelSource::setDisableEffects(bool value)
{
    m_disableEffects.set(value, *this);
    refreshFXBadge();
}

void TNModelSource::setMeterActivationStrategy(std::string_view rawValue)
{
    if (std::optional<TNMeterActivationStrategy> strategy = TNMeterActivationStrategyFromRawValue(rawValue))
        setMeterActivationStrategy(*strategy);
}

void TNModelSource::setHoldsFirstResponder(bool value)
{
    // Setting the same value again sends no redraw.
    if (m_holdsFirstResponder == value)
        return;
    m_holdsFirstResponder = value;
    modelChanged();
}

// Controllers and observers.

void TNModelSource::setVolumeController(std::shared_ptr<VolumeController> controller)
{
    m_volumeController = std::move(controller);
    if (!m_isBootstrapping)
        armObservers();
}

void TNModelSource::setDeviceSelection(std::shared_ptr<DeviceSelectionController> selection)
{
    m_deviceSelection = std::move(selection);
    if (!m_isBootstrapping)
        armObservers();
}

void TNModelSource::setTapActivity(std::shared_ptr<TNAudioTapActivityTracker> tracker)
{
    m_tapActivity = std::move(tracker);
    if (!m_isBootstrapping)
        armObservers();
}

void TNModelSource::finishBootstrap()
{
    // Lowered before arming, so that a controller replaced while the observers are being set up is
    // armed too and not merely stored.
    m_isBootstrapping = false;
    armObservers();
}

void TNModelSource::setupObservers()
{
    if (m_isBootstrapping)
        return;
    armObservers();
}

// Rebuilds all three groups whichever controller changed, so a setup method must drop its old
// subscriptions before it makes new ones. The closing modelChanged() redraws the row from the new
// controllers' state.
void TNModelSource::armObservers()
{
    setupTapActivityObservers();
    setupVolumeControllerObservers();
    setupDeviceSelectionObservers();
    modelChanged();
}

void TNModelSource::setupTapActivityObservers()
{
    for (const auto& token : m_tapActivityCancellable)
        token.cancel();
    m_tapActivityCancellable.clear();
    // Without a tracker the old subscriptions are still gone, and isActive() then depends on the
    // device selection alone.
    if (!m_tapActivity)
        return;
    // The published value is ignored; the redraw makes readers ask isActive() again.
    m_tapActivity->isActivePublisher()
        .sink([this, lifetime = lifetimeToken()](const bool&) {
            actWhileAlive(lifetime, this, [](TNModelSource& source) { source.modelChanged(); });
        })
        .store(m_tapActivityCancellable);
}

// Computed states.

bool TNModelSource::isActive() const
{
    // selectedDeviceIsActive is itself a callable that may be unset, hence the test before the
    // call. An inactive device does not settle the answer: tap activity alone is enough.
    if (m_deviceSelection && m_deviceSelection->selectedDeviceIsActive && m_deviceSelection->selectedDeviceIsActive())
        return true;
    return m_tapActivity && m_tapActivity->isActive();
}

bool TNModelSource::hasDevices() const
{
    // The conditional yields a temporary pointer, which this reference keeps alive until the
    // method returns.
    const std::shared_ptr<DeviceList>& list = m_deviceSelection ? m_deviceSelection->deviceList() : nullptr;
    // Only an input list can answer no, when its menu would be empty. Without a selection or a
    // list, or with an output list, the answer is true.
    if (list && list->inputList())
        return !list->devicesForMenu().empty();
    return true;
}

bool TNModelSource::hotkeysExpanded() const
{
    return TNPreferences::shared()->shortcutsExpanded.get();
}

void TNModelSource::setHotkeysExpanded(bool value)
{
    TNPreferences& prefs = *TNPreferences::shared();
    if (prefs.shortcutsExpanded.get() == value)
        return;
    // A failed write leaves the section as it was; the redraw shows that.
    (void)prefs.shortcutsExpanded.set(value);
    modelChanged();
}

bool TNModelSource::forceStereoMixdownMode() const
{
    return SourceOptionsRegistry::fallbackCaptureMode(uid(), false);
}

void TNModelSource::setForceStereoMixdownMode(bool value)
{
    if (forceStereoMixdownMode() == value)
        return;
    // The option is stored in the registry under the source's uid and is no wrapped value, so
    // nothing is sent on its own and the commit has to be made here.
    SourceOptionsRegistry::setFallbackCaptureMode(value, uid());
    commitModel();
}

void TNModelSource::setUserSetExpanded(bool value)
{
    // Read before the change, since only a row that goes from closed to open closes the others.
    bool wasExpanded = isExpanded();
    m_isExpanded.set(value, *this);
    if (expandedWhileDragging)
        expandedWhileDragging = isExpanded();
    // Strong references gathered before any row is closed, so a change sent by one of them cannot
    // end another that is still waiting.
    std::vector<std::shared_ptr<TNModelSource>> others;
    if (SourceList::rootLoaded()) {
        for (auto& source : SourceList::main()->sources()) {
            if (source.get() != this && source->isExpanded())
                others.push_back(std::move(source));
        }
    }
    if (!value || wasExpanded)
        return;
    // With A and B open, opening C closes both; with the Option key down all three stay open.
    // While VoiceOver is active the key is ignored and the others close regardless.
    if (!MWIsVoiceOverActive() && ModifierFlagMonitor::shared().optionKeyDown())
        return;
    for (const auto& other : others) {
        // Writes the value directly, not through the virtual setUserSetExpanded(), so closing
        // these rows does not start another search for open ones.
        other->m_isExpanded.set(false, *other);
        other->expandedWhileDragging = false;
    }
}

TNMeterActivationStrategy TNModelSource::effectiveMeterActivationStrategy() const
{
    return effectiveActivationStrategy(meterActivationStrategy(), m_deviceSelection ? m_deviceSelection->selectedDevice() : nullptr);
}

bool TNModelSource::drawsSelected() const
{
    return const_cast<TNModelSource*>(this)->hasSelectedEffects() || m_holdsFirstResponder;
}

bool TNModelSource::rowDrawsSelected() const
{
    if (drawsSelected())
        return true;
    // A row selected in the tree counts here but not in drawsSelected(), which looks only at
    // selected effects and the first responder.
    std::shared_ptr<QXSelection> tree = selection();
    return tree && tree->isSelectedUID(uid());
}

// The row keys.

platform::observation::AnyValue TNModelSource::valueForUndefinedKey(const std::string& key) const
{
    // Row values only read the source, but a few keep its icon cache or decode its deferred effects.
    return SourceRowKeys::value(const_cast<TNModelSource&>(*this), key);
}

bool TNModelSource::setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key)
{
    return SourceRowKeys::setValue(*this, key, value);
}

CGFloat TNModelSource::qxListItemHeight() const
{
    const platform::observation::AnyValue height = valueForUndefinedKey("qxListItemHeight");
    const double* points = height.get<double>();
    // When the key yields no double the result is -1, which stands for the list's default height.
    return points ? *points : -1;
}

std::optional<TNVolumeFade> TNModelSource::runningVolumeFade() const
{
    const platform::observation::AnyValue fade = valueForUndefinedKey("volumeFade");
    const TNVolumeFade* running = fade.get<TNVolumeFade>();
    // Copied into the result, so the caller does not depend on the local value the pointer came
    // from.
    return running ? std::optional<TNVolumeFade>(*running) : std::nullopt;
}

std::optional<VolumeIdentity> TNModelSource::volumeIdentity() const
{
    const platform::observation::AnyValue identity = valueForUndefinedKey("volumeIdentity");
    const VolumeIdentity* target = identity.get<VolumeIdentity>();
    return target ? std::optional<VolumeIdentity>(*target) : std::nullopt;
}

std::vector<std::string> TNModelSource::styles() const
{
    std::vector<std::string> names = QXModelTree::styles();
    // The row's own expansion: the scope's expansion state is not kept for sources.
    if (isExpanded())
        names.push_back("rowExpanded");
    // "selected" brings "parentSelected" with it, but not the reverse: a row selected only in the
    // tree gets just "parentSelected". An open row that holds the first responder gets
    // "rowExpanded", "selected" and "parentSelected" after the inherited names.
    bool selected = drawsSelected();
    if (selected)
        names.push_back("selected");
    std::shared_ptr<QXSelection> tree = selection();
    if (selected || (tree && tree->isSelectedUID(uid())))
        names.push_back("parentSelected");
    return names;
}

bool TNModelSource::meterShouldBeEnabled() const
{
    // Goes through the virtual hook, so a subclass that provides only shouldEnableMeter() is
    // answered correctly here as well.
    return shouldEnableMeter();
}

bool TNModelSource::shouldEnableMeter() const
{
    platform::fail(kMustBeImplemented);
}

bool TNModelSource::shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const
{
    platform::fail(kMustBeImplemented);
}

// Faces.

const std::shared_ptr<TNQXRowsFace>& TNModelSource::hotkeys()
{
    // shared_from_this() needs a shared pointer that already owns the source, so the first read
    // has to come after construction.
    if (!m_hotkeys)
        m_hotkeys = std::make_shared<TNQXRowsFace>(shared_from_this());
    return m_hotkeys;
}

const std::shared_ptr<TNQXSourceRowFace>& TNModelSource::rowFace()
{
    if (!m_rowFace)
        m_rowFace = std::make_shared<TNQXSourceRowFace>(shared_from_this());
    return m_rowFace;
}

// The tree.

void TNModelSource::willRemoveFromSuperModel()
{
    if (std::shared_ptr<QXSelection> tree = selection()) {
        tree->removeUID(uid());
        // Effects still deferred are decoded first, so that their uids leave the selection too.
        // Off the main thread they are not loaded, and only the uids in the current copy of the
        // chain are removed.
        if (platform::dispatch::isMainThread())
            loadDeferredEffects();
        for (const auto& effect : currentEffects())
            tree->removeUID(effect->uid());
    }
    QXModelTree::willRemoveFromSuperModel();
}

std::optional<TNQXReorderPosition> TNModelSource::reorderPosition() const
{
    auto list = std::dynamic_pointer_cast<SourceList>(superModel());
    if (!list || !dynamic_cast<const TNAppModelSource*>(this))
        return std::nullopt;
    if (!isExcluded())
        return TNQXReorderPosition::of(this, list->shownAppSources());
    std::vector<std::shared_ptr<TNAppModelSource>> excluded = list->activeAppSources();
    // Filters the local vector, so the position counts excluded sources only: third among the
    // active sources but first of the excluded ones means first.
    std::erase_if(excluded, [](const auto& source) { return !source->isExcluded(); });
    return TNQXReorderPosition::of(this, excluded);
}
