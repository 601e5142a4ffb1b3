// TNQXMainModel: the shared instance, the sections and their flags, the list heights, the width and the alert scan,
// and the delete trigger.
#include "TNQXMainModel.h"

#include <cmath>
#include <utility>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/ObservationTracking.h"

#include "AppActivity.h"
#include "MWUpdaterStatus.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNEffectEditorHost.h"
#include "TNEffectModel.h"
#include "TNModelChangeBatch.h"
#include "TNModelSource+Alerts.h"
#include "TNPreferences.h"
#include "TNQXMainPopoverState.h"
#include "TNQXPopoverUndoKeys.h"
#include "TNQXPreviewContent.h"
#include "TNQXSaveQuickConfigModel.h"
#include "TNQXSourceProjection.h"
#include "TNQXVoiceOverSourceExpansion.h"
#include "TNRunEnvironment.h"
#include "TNSourceAlertScan.h"
#include "TNVoiceOver.h"
#include "UserDefaults+TNShortcutsExpanded.h"
#include "WindowMode.h"
#include "QXKeyValue.h"
#include "QXSelection.h"

using platform::foundation::Value;

namespace {

// The presenter is kept beside the model, not just in it, so it can be attached before the model
// is made and outlasts a reset of the model.
struct Shared {
    std::shared_ptr<TNQXMainModel> model;
    std::optional<bool> previewOverride;
    std::weak_ptr<TNQXMainModelPresenter> presenter;
};

// Main thread; reached by queued work at exit, so never destroyed.
Shared& shared()
{
    static auto& state = *new Shared;
    return state;
}

void writePreference(StoredPreference<bool>& preference, bool value)
{
    // A preference that cannot be written keeps its old value; the popover goes on with the new one.
    (void)preference.set(value);
}

// An absent height is passed on as no value, the counterpart of storedListHeight answering
// nullopt.
void storeListHeight(const char* key, std::optional<CGFloat> height)
{
    auto defaults = platform::defaults::standardUserDefaults();
    if (!defaults)
        return;
    (void)defaults->setObject(key, height ? std::optional<Value>(Value(double(*height))) : std::nullopt);
}

} // namespace

bool TNQXMainModel::isPreviewMode()
{
    // An override of false counts too: it forces normal mode even when the environment says
    // preview. Only an unset override leaves the choice to the environment.
    if (shared().previewOverride)
        return *shared().previewOverride;
    return isRunningForPreviews();
}

void TNQXMainModel::setPreviewModeForTesting(std::optional<bool> preview)
{
    shared().previewOverride = preview;
}

// Makes the model on first use and returns the same one from then on, until a testing call
// replaces or drops it.
TNQXMainModel& TNQXMainModel::sharedForMarkup()
{
    if (!shared().model) {
        // A preview model gets no ModelsList, so ModelsList::shared() is not called on this path.
        // Methods that use m_models therefore test it for null first.
        if (isPreviewMode())
            shared().model = make(nullptr, true);
        else
            shared().model = make(ModelsList::shared());
        // Hands over a presenter that was attached before the model existed.
        shared().model->setPresenter(shared().presenter);
        // From now on effects leaving a chain close their editors.
        TNQXMainModelSetExists(true);
    }
    return *shared().model;
}

// Stored first for a model made later by sharedForMarkup, then given to the present one, so the
// order of attaching and creating does not matter.
void TNQXMainModel::attachPresenter(std::weak_ptr<TNQXMainModelPresenter> presenter)
{
    shared().presenter = presenter;
    if (shared().model)
        shared().model->setPresenter(std::move(presenter));
}

// Unlike sharedForMarkup this makes nothing: null until the first use and again after a reset.
TNQXMainModel* TNQXMainModel::sharedForMarkupIfAvailable()
{
    return shared().model.get();
}

// Drops the model alone; the preview override and the presenter stay for the next one.
void TNQXMainModel::resetSharedForTesting()
{
    shared().model.reset();
    TNQXMainModelSetExists(false);
}

void TNQXMainModel::setSharedForTesting(std::shared_ptr<TNQXMainModel> model)
{
    shared().model = std::move(model);
    // The flag follows the pointer, so setting null counts as having no model. The stored
    // presenter is not handed to the model here, as sharedForMarkup does.
    TNQXMainModelSetExists(shared().model != nullptr);
}

// Construction and start are separate steps because start takes weak_from_this, which is empty
// until a shared_ptr owns the model. A new set-up step that needs a weak reference belongs in
// start, not in the constructor.
std::shared_ptr<TNQXMainModel> TNQXMainModel::make(std::shared_ptr<ModelsList> models, bool preview)
{
    // Read before models is moved into the constructor call below.
    std::shared_ptr<SourceList> sources = models ? models->sourceList() : SourceList::create();
    // The preview's sample content lives in a list of its own: the stored arrangement is never touched.
    if (preview)
        fillPreviewContent(*sources);
    auto model = std::make_shared<TNQXMainModel>(PassKey(), std::move(models), std::move(sources), preview);
    model->start();
    return model;
}

TNQXMainModel::TNQXMainModel(PassKey, std::shared_ptr<ModelsList> models, std::shared_ptr<SourceList> sources, bool preview)
    : m_models(std::move(models)), m_sources(std::move(sources)), m_preview(preview)
{
    setRegisteringClass("TNQXMainModel");
    // The section keys hand their projections over as models: the lists' row key paths step through them.
    [[maybe_unused]] static const bool throughProjections = (QXRegisterKeyPathOwner<QXModelBase>(), true);
    const auto& preferences = TNPreferences::shared();
    // Sets the fields directly rather than through setSystemExpanded and its siblings, which would
    // write the values just read back to the preferences.
    m_systemExpanded.set(preferences->systemExpanded.get(), *this);
    m_applicationsExpanded.set(preferences->applicationsExpanded.get(), *this);
    m_excludedExpanded.set(preferences->excludedExpanded.get(), *this);
    WindowMode& mode = WindowMode::shared();
    // The applied values record what the rows were last laid out for; refreshRowsForWindowWidth
    // compares the window mode with them to find out what changed.
    m_appliedSourceWidth = mode.currentWidth();
    m_appliedWindowExpanded = mode.windowExpanded();
    m_appliedShowingAlerts = mode.showingAlerts();
    if (m_models)
        m_observedConfigLoadedFlag = m_models->configLoadedFlag();
    m_deviceListHeight.set(storedListHeight(kDeviceListHeightKey), *this);
    m_applicationListHeight.set(storedListHeight(kApplicationListHeightKey), *this);
    m_exclusionListHeight.set(storedListHeight(kExclusionListHeightKey), *this);
    registerKeys();
}

void TNQXMainModel::registerKeys()
{
    using platform::observation::AnyValue;
    // get answers null when the value holds another type, which becomes nullopt here and a refused
    // write below.
    auto flag = [](const AnyValue& value) -> std::optional<bool> {
        if (const bool* set = value.get<bool>())
            return *set;
        return std::nullopt;
    };
    // The Bool keys the markup writes: each through its setter, anything but a Boolean refused.
    auto writable = [this, flag](const char* key, std::function<bool()> get, std::function<void(bool)> set) {
        registerKey(key, [get] { return AnyValue(get()); },
            [set, flag](const AnyValue& value) {
                const std::optional<bool> written = flag(value);
                if (written)
                    set(*written);
                return written.has_value();
            },
            false);
    };
    writable("systemExpanded", [this] { return systemExpanded(); }, [this](bool value) { setSystemExpanded(value); });
    writable("applicationsExpanded", [this] { return applicationsExpanded(); }, [this](bool value) { setApplicationsExpanded(value); });
    writable("excludedExpanded", [this] { return excludedExpanded(); }, [this](bool value) { setExcludedExpanded(value); });
    writable("deleteSelectedSource", [this] { return deleteSelectedSource(); }, [this](bool value) { setDeleteSelectedSource(value); });
    writable("settingsMenuPresented", [this] { return settingsMenuPresented(); }, [this](bool value) { setSettingsMenuPresented(value); });
    writable("quickConfigManagerPresented", [this] { return quickConfigManagerPresented(); },
        [this](bool value) { setQuickConfigManagerPresented(value); });
    writable("saveQuickConfigPresented", [this] { return saveQuickConfigPresented(); },
        [this](bool value) { setSaveQuickConfigPresented(value); });
    writable("isPinned", [this] { return isPinned(); }, [this](bool value) { setIsPinned(value); });
    writable("windowExpanded", [this] { return windowExpanded(); }, [this](bool value) { setWindowExpanded(value); });
    // The names are put together here, so a search for a whole key does not find them. The two
    // loops give eight keys, from "applicationsHiddenAbove" and "applicationsHiddenAboveVisible"
    // to "excludedHiddenBelow" and "excludedHiddenBelowVisible".
    for (const bool excluded : {false, true}) {
        const std::string section = excluded ? "excluded" : "applications";
        for (const bool above : {true, false}) {
            const std::string hidden = section + (above ? "HiddenAbove" : "HiddenBelow");
            // As models: the tabs' icon strips repeat their item view over a list of models.
            registerKey(hidden, [this, excluded, above] {
                const std::vector<std::shared_ptr<TNModelSource>> sources = hiddenSources(excluded, above);
                return AnyValue(std::vector<std::shared_ptr<QXModelBase>>(sources.begin(), sources.end()));
            }, nullptr, false);
            registerKey(hidden + "Visible", [this, excluded, above] { return AnyValue(hiddenSourcesVisible(excluded, above)); },
                nullptr, false);
        }
    }
    // Reading one of the section keys builds its projection if need be. The key shares ownership
    // of it, so a reader may hold on to it.
    registerKey("systemSources", [this] { return AnyValue(std::static_pointer_cast<QXModelBase>(systemSources().shared_from_this())); },
        nullptr, false);
    registerKey("applicationSources",
        [this] { return AnyValue(std::static_pointer_cast<QXModelBase>(applicationSources().shared_from_this())); }, nullptr, false);
    registerKey("excludedSources",
        [this] { return AnyValue(std::static_pointer_cast<QXModelBase>(excludedSources().shared_from_this())); }, nullptr, false);
    registerKey("quickConfigSpinToken", [this] { return AnyValue(quickConfigSpinToken()); }, nullptr, false);
    registerKey("quickConfigSpinIsSave", [this] { return AnyValue(quickConfigSpinIsSave()); }, nullptr, false);
    registerKey("systemColumnTitlesVisible", [this] { return AnyValue(systemColumnTitlesVisible()); }, nullptr, false);
    registerKey("applicationsColumnTitlesVisible", [this] { return AnyValue(applicationsColumnTitlesVisible()); }, nullptr, false);
    registerKey("alertColumnVisible", [this] { return AnyValue(alertColumnVisible()); }, nullptr, false);
    registerKey("applicationsEmpty", [this] { return AnyValue(applicationsEmpty()); }, nullptr, false);
    registerKey("applicationsEmptyMessageVisible", [this] { return AnyValue(applicationsEmptyMessageVisible()); }, nullptr, false);
    registerKey("excludedVisible", [this] { return AnyValue(excludedVisible()); }, nullptr, false);
    registerKey("systemApplicationsResizeHandleVisible", [] { return AnyValue(true); }, nullptr, false);
    registerKey("updateAvailableVisible", [this] { return AnyValue(updateAvailableVisible()); }, nullptr, false);
    registerKey("titleOffsetX", [this] { return AnyValue(double(titleOffsetX())); }, nullptr, false);
    registerKey("saveQuickConfigModel",
        [] { return AnyValue(std::static_pointer_cast<QXModelBase>(TNQXSaveQuickConfigModel::sharedModel())); }, nullptr, false);
}

TNQXMainModel::~TNQXMainModel()
{
    // The list was given a plain reference to this model in start, so the model has to be taken
    // off before it goes.
    if (m_models)
        m_models->removeObserver(*this);
    if (m_commandNumberMonitor)
        platform::appkit::Event::removeMonitor(m_commandNumberMonitor);
}

// Does the work that needs a finished, owned model: a first alert scan, then the observers and the
// answers to the code below. Called once, by make.
void TNQXMainModel::start()
{
    (void)scanSourceAlerts();
    // Read again after the scan, which may have switched the alert column on or off. With the
    // constructor's values the next refresh would take that for a new change.
    m_appliedSourceWidth = WindowMode::shared().currentWidth();
    m_appliedShowingAlerts = WindowMode::shared().showingAlerts();
    if (!m_preview) {
        installCommandNumberMonitor();
        TNQXVoiceOverSourceExpansion::shared().start();
    }
    if (m_models)
        m_models->addChangeObserver(*this);

    // The callbacks hold the model weakly, so a subscription does not keep it alive, and a
    // callback that arrives after its end does nothing.
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    auto changed = [weak] {
        if (auto self = weak.lock())
            self->modelChanged();
    };
    m_cancellables.push_back(std::make_shared<platform::combine::AnyCancellable>(
        TNQXMainPopoverState::shared().pinnedChanges.publisher().sink([changed](bool) { changed(); })));
    observeWindowExpanded();
    if (auto defaults = platform::defaults::standardUserDefaults()) {
        // The new value itself is not used: the rows are told that they changed and left to read
        // it again.
        m_cancellables.push_back(defaults->observe(kTNShortcutsExpandedKey, platform::dispatch::Queue::main(),
            [weak](const Value*) {
                if (auto self = std::static_pointer_cast<TNQXMainModel>(weak.lock()))
                    self->refreshSourceRows();
            }));
    }
    // A changed updater status has no field here; announcing the model lets updateAvailableVisible
    // be read again.
    m_cancellables.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
        MWUpdaterStatusDidChangeNotification, nullptr, platform::dispatch::Queue::main(),
        [changed](const platform::observation::Notification&) { changed(); }));
    installAnswersBelow();
}

// These answers are installed outside the model and can outlast it, so each looks the model up
// when called and has a reply for when it is gone.
void TNQXMainModel::installAnswersBelow()
{
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    auto alive = [weak] { return std::static_pointer_cast<TNQXMainModel>(weak.lock()); };
    TNEffectEditorHost::install([alive](const std::shared_ptr<TNEffectModel>& effect) {
        auto self = alive();
        // Without a model the effect opens its own editor.
        return self ? self->openEffectEditorFor(effect) : effect->openEditor();
    });
    TNQXPopoverUndoKeys::install([alive](const platform::appkit::Event& event, platform::appkit::Window& window) {
        auto self = alive();
        // False leaves the key unhandled when there is no model.
        return self && self->handleUndoKey(event, window);
    });
    // Plain assignment: a model started later takes over the answer from an earlier one.
    TNQXSectionResizeActivityAnswer() = [alive](TNQXSectionResizePair pair) {
        auto self = alive();
        return self && self->sectionResizeHandleActive(pair);
    };
}

void TNQXMainModel::observeWindowExpanded()
{
    // WindowMode announces a mutation before it is made, so the new flag is read on the next turn; each reading
    // arms the next one.
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    std::shared_ptr<int> lifetime = m_lifetime;
    std::weak_ptr<int> alive = lifetime;
    platform::observation::withObservationTracking([] { (void)WindowMode::shared().windowExpanded(); },
        [weak, alive] {
            platform::dispatch::Queue::main()->async([weak, alive] {
                auto self = std::static_pointer_cast<TNQXMainModel>(weak.lock());
                // Either reference gone ends the chain: nothing is observed again and no refresh
                // follows.
                if (!self || !alive.lock())
                    return;
                // Arms the next observation before the refresh, so a change made while the rows
                // are refreshed is still noticed.
                self->observeWindowExpanded();
                self->refreshRowsForWindowWidth();
            });
        });
}

std::shared_ptr<QXSelection> TNQXMainModel::selection() const
{
    return m_sources->selection();
}

// Built on first use and then kept, so the markup keys and the methods here work on one projection
// per section. The three sections are separate views of the same source list, m_sources.
TNQXSourceProjection& TNQXMainModel::systemSources()
{
    if (!m_systemSources)
        m_systemSources = std::make_shared<TNQXSourceProjection>(m_sources, TNQXSourceProjection::kDevicesSection);
    return *m_systemSources;
}

TNQXSourceProjection& TNQXMainModel::applicationSources()
{
    if (!m_applicationSources)
        m_applicationSources = std::make_shared<TNQXSourceProjection>(m_sources, TNQXSourceProjection::kApplicationsSection);
    return *m_applicationSources;
}

TNQXSourceProjection& TNQXMainModel::excludedSources()
{
    if (!m_excludedSources)
        m_excludedSources = std::make_shared<TNQXSourceProjection>(m_sources, TNQXSourceProjection::kExcludedSection);
    return *m_excludedSources;
}

std::array<TNQXSourceProjection*, 3> TNQXMainModel::sections()
{
    // Builds those projections that do not exist yet, so a caller gets no null pointer.
    return {&systemSources(), &applicationSources(), &excludedSources()};
}

// The field is what the running popover reads; the preference is for the next model, whose
// constructor reads it. The field is set first, so observers see the new value whether or not the
// write succeeds.
void TNQXMainModel::setSystemExpanded(bool expanded)
{
    m_systemExpanded.set(expanded, *this);
    writePreference(TNPreferences::shared()->systemExpanded, expanded);
}

void TNQXMainModel::setApplicationsExpanded(bool expanded)
{
    m_applicationsExpanded.set(expanded, *this);
    writePreference(TNPreferences::shared()->applicationsExpanded, expanded);
}

void TNQXMainModel::setExcludedExpanded(bool expanded)
{
    m_excludedExpanded.set(expanded, *this);
    writePreference(TNPreferences::shared()->excludedExpanded, expanded);
}

std::optional<CGFloat> TNQXMainModel::storedListHeight(const char* key)
{
    auto defaults = platform::defaults::standardUserDefaults();
    std::optional<Value> stored = defaults ? defaults->objectForKey(key) : std::nullopt;
    // Text or another non-number in the defaults reads as no stored height.
    if (!stored || !stored->isNumber())
        return std::nullopt;
    const std::optional<double> height = stored->doubleValue();
    // Refuses what cannot be a height: 0, -20, NaN and infinity all give nullopt, and the list
    // goes without a stored height.
    if (!height || !std::isfinite(*height) || *height <= 0)
        return std::nullopt;
    return CGFloat(*height);
}

// Nullopt is a valid argument and means that the list has no height of its own.
void TNQXMainModel::setDeviceListHeight(std::optional<CGFloat> height)
{
    m_deviceListHeight.set(height, *this);
    storeListHeight(kDeviceListHeightKey, height);
}

void TNQXMainModel::setApplicationListHeight(std::optional<CGFloat> height)
{
    m_applicationListHeight.set(height, *this);
    storeListHeight(kApplicationListHeightKey, height);
}

void TNQXMainModel::setExclusionListHeight(std::optional<CGFloat> height)
{
    m_exclusionListHeight.set(height, *this);
    storeListHeight(kExclusionListHeightKey, height);
}

// Needs both an open section and the expanded window; a closed section shows no titles even in the
// wide window.
bool TNQXMainModel::systemColumnTitlesVisible() const
{
    return systemExpanded() && WindowMode::shared().windowExpanded();
}

bool TNQXMainModel::applicationsColumnTitlesVisible() const
{
    return applicationsExpanded() && WindowMode::shared().windowExpanded();
}

bool TNQXMainModel::alertColumnVisible() const
{
    return WindowMode::shared().showingAlerts();
}

// Not const, because asking may build the projection.
bool TNQXMainModel::applicationsEmpty()
{
    return applicationSources().isEmpty();
}

bool TNQXMainModel::applicationsEmptyMessageVisible()
{
    return applicationsEmpty() && applicationsExpanded();
}

// An empty excluded section is left out altogether, while an empty applications section can show a
// message instead.
bool TNQXMainModel::excludedVisible()
{
    return !excludedSources().isEmpty();
}

bool TNQXMainModel::isPinned() const
{
    return TNQXMainPopoverState::shared().isPinned();
}

// The state belongs to the popover, so the presenter is asked to change it. Without a presenter
// nothing happens, and isPinned keeps its old answer.
void TNQXMainModel::setIsPinned(bool pinned)
{
    auto shown = presenter();
    if (!shown)
        return;
    shown->mainModelSetPinned(*this, pinned);
    modelChanged();
}

bool TNQXMainModel::windowExpanded() const
{
    return WindowMode::shared().windowExpanded();
}

void TNQXMainModel::setWindowExpanded(bool expanded)
{
    // Writing the same value again must not repeat the spoken announcement.
    if (expanded == WindowMode::shared().windowExpanded())
        return;
    // Set before the two calls below, which both read the flag back from WindowMode. The change
    // also sets off observeWindowExpanded, whose refresh on the next turn finds the width already
    // applied and stops early.
    WindowMode::shared().setWindowExpanded(expanded);
    refreshRowsForWindowWidth();
    announceWindowMode();
}

void TNQXMainModel::announceWindowMode() const
{
    TNAnnounceForVoiceOver(WindowMode::shared().windowExpanded() ? "Expanded" : "Compact",
        platform::appkit::kAccessibilityPriorityHigh, kCommandAnnouncementDelay);
}

// Brings the rows in line with the window mode. It is called directly by setWindowExpanded and,
// for changes made elsewhere, by observeWindowExpanded, so it has to bear being run twice for one
// change.
void TNQXMainModel::refreshRowsForWindowWidth()
{
    WindowMode& mode = WindowMode::shared();
    const CGFloat width = mode.currentWidth();
    // Announced before the width is compared, so that keys which depend on the mode are read again
    // even when the width stays the same.
    modelChanged();
    if (width == m_appliedSourceWidth)
        return;
    // Recorded before the presenter is called: a nested call then sees no difference and returns.
    m_appliedSourceWidth = width;
    if (mode.windowExpanded() == m_appliedWindowExpanded) {
        // Only the alert column came or went: the transition starts from the width without it.
        mode.alertTransitionBaseWidth = mode.windowExpanded() ? WindowMode::expandedWidth : WindowMode::narrowWidth;
    } else {
        // The window changed between narrow and expanded, so there is no alert-only transition and
        // a base width left from an earlier one is dropped.
        m_appliedWindowExpanded = mode.windowExpanded();
        mode.alertTransitionBaseWidth.reset();
    }
    if (auto shown = presenter())
        shown->mainModelWillRefreshRowsForWindowWidth(*this);
    // Rows are told only when the alert column came or went. For a change between narrow and
    // expanded alone, the presenter's two calls are all that happens here.
    if (mode.showingAlerts() != m_appliedShowingAlerts) {
        m_appliedShowingAlerts = mode.showingAlerts();
        TNPerformModelChangeBatch([this] { refreshSourceRows(); });
    }
    // The presenter is asked for again instead of being kept across the refresh, during which it
    // may have gone away.
    if (auto shown = presenter())
        shown->mainModelDidRefreshRowsForWindowWidth(*this);
}

// Tells the rows of all three sections, closed ones included.
void TNQXMainModel::refreshSourceRows()
{
    for (TNQXSourceProjection* section : sections()) {
        // A copy: a row's observers may change the section while it is told.
        const std::vector<std::shared_ptr<QXModelBase>> rows = section->rows();
        for (const auto& row : rows)
            row->modelChanged();
    }
}

// True at the first reason found, so the later checks are skipped. The scan object comes from the
// caller and is the same one for each source of a pass.
bool TNQXMainModel::sourceShowsAlert(TNModelSource& source, TNSourceAlertScan& scan) const
{
    if (source.controlsDisabled() || showScreenCaptureAlert(source))
        return true;
    if (showMuteWarning(source, &scan))
        return true;
    if (showExclusiveAlert(source, &scan) || !source.tahoeCompatibilityModeFlags.isEmpty())
        return true;
    return showUnsupportedDeviceAlert(source);
}

// Returns whether the alert column's state changed, not whether an alert is showing: with the
// column already on and an alert still present the answer is false.
bool TNQXMainModel::scanSourceAlerts()
{
    TNSourceAlertScan scan;
    bool showing = false;
    // In a preview, or before the configuration has loaded, no source is looked at and the column
    // is switched off.
    if (m_models && m_models->successfullyLoaded()) {
        for (const auto& source : m_sources->sources()) {
            // Hidden and excluded sources cannot bring up the column, whatever their state.
            if (!source->visible() || source->isExcluded())
                continue;
            if (sourceShowsAlert(*source, scan)) {
                // One alert is enough for the column, so the remaining sources are not checked.
                showing = true;
                break;
            }
        }
    }
    WindowMode& mode = WindowMode::shared();
    if (mode.showingAlerts() == showing)
        return false;
    mode.setShowingAlerts(showing);
    return true;
}

// A trigger in the form of a Bool key: the markup writes true to delete and finds it false again
// afterwards. Writing false just stores it.
void TNQXMainModel::setDeleteSelectedSource(bool value)
{
    m_deleteSelectedSource.set(value, *this);
    if (!value)
        return;
    // Reset before the deletion, so that observers told about the shrinking lists do not find the
    // trigger still set, and so that the next true is a change again.
    m_deleteSelectedSource.set(false, *this);
    deleteSelectedSources();
}

// Works in two steps: each selected application loses the marks that this method clears, then
// pruneSources goes over the list once.
void TNQXMainModel::deleteSelectedSources()
{
    if (!m_models)
        return;
    // A copy that shares ownership, so the loop is not disturbed if the changes below alter the
    // selection, and the sources live until the end of the method.
    const std::set<std::shared_ptr<TNModelSource>> selected = m_models->selectedModels();
    if (selected.empty())
        return;
    for (const auto& source : selected) {
        // Sources that are not applications are passed over, but the final clear deselects them
        // too.
        auto application = std::dynamic_pointer_cast<TNAppModelSource>(source);
        if (!application)
            continue;
        // For an excluded application deleting means ending the exclusion; its faved and menu bar
        // marks are left as they are.
        if (application->isExcluded()) {
            // Without an appRef there is nothing to look up in the exclusions, but the source's
            // own flag is still cleared.
            if (application->appRef())
                TNAudioExclusions::shared().remove(application->appRef());
            application->setIsExcluded(false);
        } else {
            application->setFaved(false);
            application->setMenuBar(false);
        }
    }
    // Runs after the loop, when the marks of the whole selection are settled.
    m_models->pruneSources();
    if (auto chosen = selection())
        chosen->clear();
}

// Hands out the stored function itself, so the caller can assign it as well as call it. It starts
// out empty.
std::function<bool()>& TNQXMainModel::updateAvailableProbe()
{
    static auto& probe = *new std::function<bool()>;  // Read by views at exit, so never destroyed.
    return probe;
}

bool TNQXMainModel::updateAvailableVisible() const
{
    const auto& probe = updateAvailableProbe();
    // An unset probe means no update is shown.
    return probe && probe();
}
