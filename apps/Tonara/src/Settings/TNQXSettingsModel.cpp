// TNQXSettingsModel: the settings' keys, their owners, the exclusions' operations and the window rules.
#include "TNQXSettingsModel.h"

#include <map>
#include <tuple>

#include "MenuIcon+Styles.h"
#include "TNBringForwardHotkey.h"
#include "TNHotkey.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Observation/AnyValue.h"
#include "platform/Observation/NotificationCenter.h"

#include "CYPermissionsManager.h"
#include "MWAppThemeCenter.h"
#include "MWLoginItems.h"
#include "QXKeyValue.h"
#include "QXListDropRegistration.h"
#include "QXListDropSession.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXListView.h"
#include "SettingsPaneState.h"
#include "TNAudio.h"
#include "TNAudioMediaKeyListenerController.h"
#include "TNPreferences.h"
#include "TNVoiceOver.h"
#include "TNVolumePop.h"
#include "ThemeApplication.h"
#include "ThemeColours.h"

using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

constexpr int kHighPriority = 90;
constexpr double kAddedAnnouncementDelay = 0.7;
constexpr double kRemovedAnnouncementDelay = 0.1;
// These four bits are those of AppKit's event modifier flags.
constexpr uint64_t kShift = uint64_t(1) << 17;
constexpr uint64_t kControl = uint64_t(1) << 18;
constexpr uint64_t kOption = uint64_t(1) << 19;
constexpr uint64_t kCommand = uint64_t(1) << 20;
// Masking with these drops other bits such as Caps Lock, so a comparison sees just the four
// modifiers.
constexpr uint64_t kFourModifiers = kShift | kControl | kOption | kCommand;

// Made on first use, so owners can be installed before the model exists. The model's methods look
// here at the time of the call and keep no copy, so a later installation takes effect at once.
TNSettingsModelOwners& installedOwners()
{
    static TNSettingsModelOwners owners;
    return owners;
}

// A binding writes a truth value as the key's current kind; a number stands for one too.
std::optional<bool> truthOf(const AnyValue& value)
{
    if (const auto* flag = value.get<bool>())
        return *flag;
    if (const auto* number = value.get<int64_t>())
        return *number != 0;
    if (const auto* number = value.get<double>())
        return *number != 0;
    if (const auto* plist = value.get<Value>())
        return plist->boolValue();
    // Nothing, not false: the key's setter then refuses the value and the setting stays as it was.
    return std::nullopt;
}

std::optional<double> numberOf(const AnyValue& value)
{
    if (const auto* number = value.get<float>())
        return *number;
    if (const auto* number = value.get<double>())
        return *number;
    if (const auto* number = value.get<int64_t>())
        return double(*number);
    if (const auto* plist = value.get<Value>())
        return plist->doubleValue();
    return std::nullopt;
}

// Numbers and truth values are not turned into text; they give nothing, and the setter refuses
// them.
std::optional<std::string> textOf(const AnyValue& value)
{
    if (const auto* text = value.get<std::string>())
        return *text;
    if (const auto* plist = value.get<Value>())
        if (const auto* text = plist->string())
            return *text;
    return std::nullopt;
}

std::string mainBundleIdentifier()
{
    return platform::foundation::Bundle::mainBundle()->bundleIdentifier().value_or("");
}

// Sent ahead of the write by setters whose value lives outside this model. The model's own
// subscription answers with modelChanged, so those setters do not call it themselves.
void sendPreferencesWillChange()
{
    TNPreferences::shared()->objectWillChange.send(platform::combine::Void());
}

// The reference must not be null; addExclusion has checked it by then.
std::string addedAnnouncement(const TNAudioApplicationReference& reference)
{
    return reference->displayName().value_or("") + " added to Excluded Applications";
}

// Asks the engine's current set and not the rows, so an application added earlier in the same drop
// already counts as excluded.
bool isExcluded(const TNAudioApplicationReference& reference)
{
    return TNAudioExclusions::shared().exclusions().contains(reference);
}

// Judges by the name alone and ignores case: "Player.APP" passes and "Player.app.zip" does not,
// its extension being ".zip".
bool hasAppExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // The cast matters: tolower is undefined for a negative char, which a byte of a non-ASCII name
    // can be.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return char(std::tolower(static_cast<unsigned char>(c)));
    });
    return extension == ".app";
}

} // namespace

const std::shared_ptr<TNQXSettingsModel>& TNQXSettingsModel::shared()
{
    // Lives for the process, as its window does.
    static const auto& model = *new std::shared_ptr<TNQXSettingsModel>([] {
        // The wiring waits until a shared pointer owns the model, because subscribe() calls
        // shared_from_this(), which throws inside a constructor. The rows are filled before the
        // subscriptions begin.
        auto made = std::make_shared<TNQXSettingsModel>();
        made->m_exclusions->setSuperModel(made);
        (void)QXScope::registerScopeForRoot(*made);
        made->syncExclusions();
        made->subscribe();
        return made;
    }());
    return model;
}

// Replaces all the owners together and announces nothing; bindings read the new ones at the next
// modelChanged.
void TNQXSettingsModel::setOwners(TNSettingsModelOwners owners)
{
    installedOwners() = std::move(owners);
}

const TNSettingsModelOwners& TNQXSettingsModel::owners()
{
    return installedOwners();
}

// The tab starts as the one kept in the pane state, so the window opens where it was left.
TNQXSettingsModel::TNQXSettingsModel()
    : m_exclusions(std::make_shared<TNQXExcludedApplicationsTree>())
    , m_selectedTab(rawValue(TNPreferences::shared()->settingPaneState()->selectedTab()))
{
    registerKeys();
}

TNQXSettingsModel::~TNQXSettingsModel()
{
    // The tokens are kept without their type and must be cast back before the centre can remove
    // them.
    for (const auto& observer : m_observers)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(
            std::static_pointer_cast<platform::observation::NotificationCenter::Observer>(observer));
}

// To be called once per model, since a second call would add a second set of observers. The
// closures hold the model weakly, so a subscription does not keep it alive.
void TNQXSettingsModel::subscribe()
{
    std::weak_ptr<TNQXSettingsModel> weak = std::static_pointer_cast<TNQXSettingsModel>(shared_from_this());
    auto changed = [weak](const auto&) {
        if (auto model = weak.lock())
            model->modelChanged();
    };
    m_cancellables.push_back(TNPreferences::shared()->objectWillChange.publisher().sink(changed));
    m_cancellables.push_back(MWAppThemeCenter::sharedCenter().objectWillChange().publisher().sink(changed));
    // Changes made elsewhere in the program reach the rows this way; the model's own operations
    // sync directly and do not wait for this delivery.
    m_cancellables.push_back(TNAudioExclusions::shared()
            .exclusionsPublisher()
            .receiveOn(platform::dispatch::Queue::main())
            .sink([weak](const TNAudioApplicationSet&) {
                // The set as it is now: a delivery queued behind later changes would bring back rows already gone.
                if (auto model = weak.lock())
                    model->syncExclusions();
            }));
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    // Posted on whichever thread saw the change; the model itself is the main thread's.
    m_observers.push_back(centre.addObserver(CYPermissionStatusChangedNotification, nullptr, nullptr, [weak](const auto&) {
        platform::dispatch::Queue::main()->async([weak] {
            if (auto model = weak.lock())
                model->modelChanged();
        });
    }));
    m_observers.push_back(centre.addObserver(kQXListDropTargetChangedNotification, nullptr, platform::dispatch::Queue::main(),
        [weak](const auto&) {
            auto model = weak.lock();
            if (!model)
                return;
            // Looks up the present target and takes nothing from the notification, so entering and
            // leaving the list share one path. No target, a target without a list, an unregistered
            // list or another context all count as not targeted.
            const auto& target = QXListDropSession::shared().currentTarget();
            bool targeted = false;
            if (target && target->listView)
                if (auto registration = QXListDropRegistration::registrationFor(*target->listView))
                    targeted = registration->context() == std::optional<std::string>(kExclusionsDropContext);
            model->setExclusionsDropTargeted(targeted);
        }));
}

void TNQXSettingsModel::registerKeys()
{
    setRegisteringClass("TNQXSettingsModel");
    // Without a write function the setter stays empty and the key can only be read. The setter's
    // result says whether the value could be understood, not whether anything changed.
    auto flag = [this](const char* key, std::function<bool()> read, std::function<void(bool)> write = nullptr) {
        Setter setter;
        if (write)
            setter = [write](const AnyValue& value) {
                const auto truth = truthOf(value);
                if (truth)
                    write(*truth);
                return truth.has_value();
            };
        registerKey(key, [read] { return AnyValue(read()); }, setter);
    };
    // The same contract for text: a colour name outside the list still returns true here, though
    // setAccentColorValue ignores it.
    auto text = [this](const char* key, std::function<std::string()> read, std::function<void(const std::string&)> write = nullptr) {
        Setter setter;
        if (write)
            setter = [write](const AnyValue& value) {
                const auto given = textOf(value);
                if (given)
                    write(*given);
                return given.has_value();
            };
        registerKey(key, [read] { return AnyValue(read()); }, setter);
    };

    text("selectedTab", [this] { return m_selectedTab; }, [this](const std::string& tab) { setSelectedTab(tab); });
    // Two keys per tab read the same condition. While a tab change passes through no tab, all six
    // are false, and that is what lets the old pane go first.
    for (const auto& [tab, keys] : {std::pair {kGeneralTab, std::pair {"generalTabSelected", "showGeneral"}},
             std::pair {kAudioTab, std::pair {"audioTabSelected", "showAudio"}},
             std::pair {kAppearanceTab, std::pair {"appearanceTabSelected", "showAppearance"}}}) {
        // A copy of its own for the closures, which outlive this loop and its temporary list.
        const std::string shown = tab;
        flag(keys.first, [this, shown] { return m_selectedTab == shown; });
        flag(keys.second, [this, shown] { return m_selectedTab == shown; });
    }

    flag("isInLoginItems", [this] { return isInLoginItems(); }, [this](bool on) { setIsInLoginItems(on); });
    flag("playFeedback", [this] { return playFeedback(); }, [this](bool on) { setPlayFeedback(on); });
    flag("superVolumeKeys", [this] { return superVolumeKeys(); }, [this](bool on) { setSuperVolumeKeys(on); });
    flag("accessibilityPermissionGranted", [this] { return accessibilityPermissionGranted(); });
    flag("accessibilityPermissionPromptVisible", [this] { return !accessibilityPermissionGranted(); });
    flag("superVolumeKeysDisabled", [this] { return !accessibilityPermissionGranted(); });
    flag("versionCheckingEnabled", [this] { return versionCheckingEnabled(); }, [this](bool on) { setVersionCheckingEnabled(on); });
    flag("testReleasesEnabled", [this] { return testReleasesEnabled(); }, [this](bool on) { setTestReleasesEnabled(on); });
    text("updateChannelValue", [this] { return updateChannelValue(); });

    // Read as a double but stored as one of three modes, so a value read back may differ from the
    // one written: 1.6 comes back as 2.
    registerKey("latencyValue", [this] { return AnyValue(double(latencyValue())); }, [this](const AnyValue& value) {
        const auto number = numberOf(value);
        if (number)
            setLatencyValue(float(*number));
        return number.has_value();
    });
    text("latencyLabel", [this] { return latencyLabel(); });
    // The list binds "exclusions.items".
    [[maybe_unused]] static const bool throughTree = (QXRegisterKeyPathOwner<TNQXExcludedApplicationsTree>(), true);
    registerKey("exclusions", [this] { return AnyValue(m_exclusions); });
    registerKey("hotkey", [] { return AnyValue(bringTonaraForwardHotkey()); });
    flag("exclusionsDropTargeted", [this] { return m_exclusionsDropTargeted; });
    flag("removeExclusionDisabled", [this] { return removeExclusionDisabled(); });
    flag("exclusionsEmpty", [this] { return m_exclusions->countOfSubModels() == 0; });

    text("accentColorValue", [this] { return accentColorValue(); }, [this](const std::string& name) { setAccentColorValue(name); });
    text("menuIconValue", [this] { return menuIconValue(); }, [this](const std::string& name) { setMenuIconValue(name); });
    text("menuIconImageName", [this] { return menuIconImageName(); });
    registerKey("accentSwatchImage",
        [] { return AnyValue(accentSwatchImage(TNPreferences::shared()->selectedAppColor.get(), CGSizeMake(16, 16))); });
    registerKey("menuIconImage", [] {
        auto image = ::menuIconImage(TNPreferences::shared()->menuIcon.get());
        return image ? AnyValue(Value(std::const_pointer_cast<platform::appkit::SymbolImage>(image))) : AnyValue();
    });
}

// --- Tabs.

void TNQXSettingsModel::setStoredTab(const std::string& tab)
{
    // Writing the tab already shown announces nothing, which stops a binding's echo from starting
    // another round.
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    // Off the main thread the value changes without an announcement; bindings then see it at the
    // next modelChanged.
    if (platform::dispatch::isMainThread())
        modelChanged();
}

// The direct route, used by the key's setter: the tab changes in one step, without the pause at no
// tab that selectTab makes.
void TNQXSettingsModel::setSelectedTab(const std::string& tab)
{
    setStoredTab(tab);
    // Only a string the pane state recognises is stored; another one stays in the model and leaves
    // the stored tab alone.
    if (const auto known = selectedTabFromRawValue(m_selectedTab))
        TNPreferences::shared()->settingPaneState()->setSelectedTabAndStore(*known);
}

void TNQXSettingsModel::selectTab(const std::string& tab)
{
    // Without this, a click on the current tab would fade its pane out and in again.
    if (tab == m_selectedTab)
        return;
    // Every observer sees no tab before the new one, so the old pane goes first.
    setStoredTab("");
    // From Audio to General there are two announcements: first with no tab, so Audio's flags fall,
    // then with General, which is also the one stored.
    setSelectedTab(tab);
}

// --- General.

bool TNQXSettingsModel::isInLoginItems() const
{
    return MWIsBundleInLoginItemsWithMatchingIdentifier(mainBundleIdentifier());
}

void TNQXSettingsModel::setIsInLoginItems(bool wanted)
{
    // Compares with the system's present answer, so asking twice does not add the bundle twice.
    if (wanted == isInLoginItems())
        return;
    const auto bundle = platform::foundation::Bundle::mainBundle();
    const std::string identifier = mainBundleIdentifier();
    if (wanted)
        (void)MWAddBundleToLoginItems(identifier, bundle->bundlePath() / "Contents" / "MacOS" / "Tonara");
    else
        (void)MWRemoveBundleFromLoginItems(identifier);
    // The results of adding and removing are not looked at. The getter asks again, so after a
    // failure the checkbox goes back to the real state.
    modelChanged();
}

bool TNQXSettingsModel::playFeedback() const
{
    return TNVolumePop::volumePopEnabled();
}

void TNQXSettingsModel::setPlayFeedback(bool enabled)
{
    sendPreferencesWillChange();
    (void)TNVolumePop::setVolumePopEnabled(enabled);
}

// With no owner installed, or no controller yet, the setting reads as off.
bool TNQXSettingsModel::superVolumeKeys() const
{
    const auto& find = owners().mediaKeyController;
    const auto controller = find ? find() : nullptr;
    return controller && controller->enabled();
}

void TNQXSettingsModel::setSuperVolumeKeys(bool enabled)
{
    const auto& find = owners().mediaKeyController;
    const auto controller = find ? find() : nullptr;
    // With no controller there is nothing to write to, so the choice is dropped and no change is
    // announced.
    if (!controller)
        return;
    sendPreferencesWillChange();
    controller->setEnabled(enabled);
}

// A missing owner counts as not granted, so the prompt stays visible and the super volume keys
// setting stays disabled.
bool TNQXSettingsModel::accessibilityPermissionGranted() const
{
    const auto& granted = owners().accessibilityPermissionGranted;
    return granted && granted();
}

void TNQXSettingsModel::showAccessibilityPermissions()
{
    if (const auto& show = owners().showAccessibilityPermissions)
        show();
}

bool TNQXSettingsModel::versionCheckingEnabled() const
{
    return TNPreferences::shared()->versionCheckEnabled();
}

void TNQXSettingsModel::setVersionCheckingEnabled(bool enabled)
{
    sendPreferencesWillChange();
    (void)TNPreferences::shared()->setVersionCheckEnabled(enabled);
}

bool TNQXSettingsModel::testReleasesEnabled() const
{
    return MWPreferences::sharedPrefs()->downloadTestUpdates();
}

void TNQXSettingsModel::setTestReleasesEnabled(bool enabled)
{
    (void)MWPreferences::sharedPrefs()->setObjectForKey(Value(enabled), MWPreferences::kWantsTestReleasesKey);
    // This value lives in MWPreferences and the setter sends no objectWillChange, so the model has
    // to announce it itself, after the write.
    modelChanged();
}

std::string TNQXSettingsModel::updateChannelValue() const
{
    return testReleasesEnabled() ? "Official and Test Releases" : "Official Releases";
}

// --- Audio.

float TNQXSettingsModel::latencyValue() const
{
    switch (TNAudio::shared()->latencyMode()) {
    case TNAudioLatencyMode::low:
        return 0;
    case TNAudioLatencyMode::medium:
        return 1;
    case TNAudioLatencyMode::high:
        return 2;
    }
    // Reached only by a value that is none of the three modes; it is shown as the middle one.
    return 1;
}

std::string TNQXSettingsModel::latencyLabel() const
{
    const float value = latencyValue();
    // Comparing floats exactly is sound here because latencyValue returns just the whole numbers
    // 0, 1 and 2.
    return value == 0 ? "Low" : value == 2 ? "High" : "Medium";
}

// Rounds to the nearest whole number, halves away from zero: 0.4 gives low, 0.5 and 1.4 give
// medium, 1.5 gives high. Whatever rounds to neither 0 nor 2 becomes medium, so 3 and -1 do as
// well.
TNAudioLatencyMode TNQXSettingsModel::latencyModeForSliderValue(float value)
{
    if (!std::isfinite(value))
        return TNAudioLatencyMode::medium;
    // The constant is the largest float below 0.5. Adding 0.5 itself to 0.49999997 would round up
    // to 1 in float arithmetic and turn low into medium. copysign makes negative values round the
    // same way, and -0 still equals 0.
    const float rounded = std::trunc(value + std::copysign(0.49999997f, value));
    if (rounded == 0)
        return TNAudioLatencyMode::low;
    if (rounded == 2)
        return TNAudioLatencyMode::high;
    return TNAudioLatencyMode::medium;
}

void TNQXSettingsModel::setLatencyValue(float value)
{
    const TNAudioLatencyMode mode = latencyModeForSliderValue(value);
    sendPreferencesWillChange();
    TNAudio::shared()->setLatencyMode(mode);
}

// Repeating it does no harm: the queued delivery that follows a direct call finds a row for each
// reference and makes no new ones.
void TNQXSettingsModel::syncExclusions()
{
    m_exclusions->syncWith(TNAudioExclusions::shared().exclusions());
    // The pane's list and its empty note read the rows through this model's key paths.
    modelChanged();
}

void TNQXSettingsModel::addExclusion(const TNAudioApplicationReference& reference)
{
    // A null reference or one already excluded ends here, so a repeated drop neither adds a row
    // nor speaks.
    if (!reference || isExcluded(reference))
        return;
    TNAudioExclusions::shared().insert(reference);
    // Synced at once and not through the queued delivery, so the new row is in the list before
    // VoiceOver names it.
    syncExclusions();
    TNAnnounceForVoiceOver(addedAnnouncement(reference), kHighPriority, kAddedAnnouncementDelay);
}

bool TNQXSettingsModel::removeExclusionDisabled() const
{
    const auto selection = this->selection();
    if (!selection)
        return true;
    const auto rows = m_exclusions->rows();
    // A selected uid that belongs to no row of this list does not enable the button.
    return std::none_of(rows.begin(), rows.end(), [&](const auto& row) { return selection->isSelectedUID(row->uid()); });
}

void TNQXSettingsModel::removeSelectedExclusion()
{
    const auto selection = this->selection();
    if (!selection)
        return;
    // The rows are gathered before the engine's set changes, and holding them here keeps their
    // names and references usable for the announcement.
    std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> removed;
    for (const auto& row : m_exclusions->rows())
        if (selection->isSelectedUID(row->uid()))
            removed.push_back(row);
    if (removed.empty())
        return;
    std::vector<std::string> names;
    for (const auto& row : removed) {
        TNAudioExclusions::shared().remove(row->reference());
        names.push_back(row->name());
    }
    // Cleared as a whole before the sync, so nothing stays selected after a removal.
    selection->clear();
    syncExclusions();
    // One announcement covers all the removed applications, however many were selected.
    TNAnnounceForVoiceOver("Removed " + TNAnnouncementSubject(names, "applications") + " from Excluded Applications",
        kHighPriority, kRemovedAnnouncementDelay);
}

// Yields the applications a dropped item stands for. One that carries an application gives just
// that, and its file paths are not looked at; otherwise each path is tried and unsuitable ones are
// skipped, so the result may be empty.
std::vector<TNAudioApplicationReference> TNQXSettingsModel::applicationsOfDroppedItem(const DroppedItem& item)
{
    // Both levels need a check: the item may carry no application, and the one it carries may be
    // null.
    if (item.application && *item.application)
        return {*item.application};
    std::vector<TNAudioApplicationReference> references;
    for (const auto& path : item.filePaths) {
        // The cheap test on the name comes first, so other files never have a reference made for
        // them.
        if (!hasAppExtension(path))
            continue;
        auto reference = MWApplicationReference::initWithPath(path);
        // A bundle that is no application, or whose identifier cannot be read, would be stored as a bogus exclusion.
        if (!reference || !reference->verifyApplicationFile() || !reference->verifyApplicationBundleID())
            continue;
        references.push_back(std::move(reference));
    }
    return references;
}

// These rows only carry references and are not put into the tree; the exclusion happens when the
// drop hands them to the insert or move method. The same application given twice yields two rows
// here, and addExclusion ignores the second.
std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> TNQXSettingsModel::importExclusionsFrom(
    const std::vector<DroppedItem>& items)
{
    std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> rows;
    for (const auto& item : items)
        for (const auto& reference : applicationsOfDroppedItem(item))
            if (!isExcluded(reference))
                rows.push_back(TNQXExcludedApplicationRowModel::initWithReference(reference));
    return rows;
}

// Goes through addExclusion one by one, so each new application gets its own announcement.
void TNQXSettingsModel::addDroppedReferences(const std::vector<TNAudioApplicationReference>& references)
{
    for (const auto& reference : references)
        addExclusion(reference);
}

namespace {

// Dropped models that are not exclusion rows are passed over.
std::vector<TNAudioApplicationReference> referencesOfDroppedModels(const std::vector<std::shared_ptr<QXModelBase>>& items)
{
    std::vector<TNAudioApplicationReference> references;
    for (const auto& item : items)
        if (const auto row = std::dynamic_pointer_cast<TNQXExcludedApplicationRowModel>(item))
            references.push_back(row->reference());
    return references;
}

} // namespace

// The destination is ignored because the list is ordered by name. Moving a row within its own list
// therefore changes nothing: its application is already excluded.
void TNQXSettingsModel::qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items,
    const std::shared_ptr<QXModelBase>&, long, const std::optional<std::string>&)
{
    addDroppedReferences(referencesOfDroppedModels(items));
}

void TNQXSettingsModel::qxInsertForDrop(
    const std::vector<std::shared_ptr<QXModelBase>>& items, long, const std::optional<std::string>& context)
{
    // A drop meant for a list with another context is not an exclusion and is left alone.
    if (context != std::optional<std::string>(kExclusionsDropContext))
        return;
    addDroppedReferences(referencesOfDroppedModels(items));
}

// The order on screen, which is the tree's, whatever context is given.
std::vector<std::shared_ptr<QXModelBase>> TNQXSettingsModel::qxSelectionOrderForListWithContext(
    const std::optional<std::string>&) const
{
    const auto& models = m_exclusions->subModels();
    return {models.begin(), models.end()};
}

void TNQXSettingsModel::setExclusionsDropTargeted(bool targeted)
{
    // The drop notification can come repeatedly while the target stays the same; only a real
    // change is announced.
    if (targeted == m_exclusionsDropTargeted)
        return;
    m_exclusionsDropTargeted = targeted;
    if (platform::dispatch::isMainThread())
        modelChanged();
}

// Keeps the menu and its delegate alive until the next call replaces them. Assigning the menu
// first releases this model's hold on the old menu before its hold on the old delegate.
void TNQXSettingsModel::retainExclusionMenu(std::shared_ptr<CPKAudioSourceMenu> menu, std::shared_ptr<AppPopupViewMenuDelegate> delegate)
{
    m_exclusionSourceMenu = std::move(menu);
    m_exclusionMenuDelegate = std::move(delegate);
}

// --- Appearance.

const std::vector<std::string>& TNQXSettingsModel::accentColorNames()
{
    // The position in this list is the number stored in the preferences, 0 being "Match System".
    // Reordering the names would give stored choices another meaning.
    static const std::vector<std::string> names {
        "Match System", "Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green", "Graphite"};
    return names;
}

std::string TNQXSettingsModel::accentColorValue() const
{
    // A stored number outside the list reads as "Match System" instead of running past its end.
    const int64_t index = TNPreferences::shared()->selectedAppColor.get();
    return index >= 0 && size_t(index) < accentColorNames().size() ? accentColorNames()[size_t(index)] : accentColorNames()[0];
}

void TNQXSettingsModel::setAccentColorValue(const std::string& name)
{
    const auto& names = accentColorNames();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return;
    // If storing fails the method stops, so the theme does not show a colour the preferences do
    // not hold.
    if (!TNPreferences::shared()->selectedAppColor.set(int64_t(found - names.begin())).ok())
        return;
    // The theme is changed before the announcement, so that observers reading it find the new
    // colour.
    ThemeApplication::applySelectedAppColor();
    modelChanged();
}

// Takes the same stored number as accentColorNames, so the colour options must follow the order of
// the names. A number outside the options gives the system accent.
platform::graphics::Color TNQXSettingsModel::accentSwatchColor(int64_t index)
{
    const auto& options = appColorOptions();
    if (index >= 0 && size_t(index) < options.size())
        return options[size_t(index)].color();
    return systemAccentAppColor();
}

void TNQXSettingsModel::drawAccentSwatchWithIndex(int64_t index, platform::graphics::DrawingContext& context, CGRect rect)
{
    context.save();
    context.setFillColor(accentSwatchColor(index));
    context.beginPath();
    context.addEllipse(rect);
    context.fillPath();
    context.setStrokeColor(platform::graphics::Color::sRGB(0, 0, 0, 0.25));
    context.setLineWidth(1);
    context.beginPath();
    context.addEllipse(CGRectInset(rect, 0.5, 0.5));
    context.strokePath();
    context.restore();
}

const std::vector<std::string>& TNQXSettingsModel::menuIconNames()
{
    // Built from kAllMenuIcons, so a title and its style share one position; setMenuIconValue
    // relies on that to get back from the text to the style.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> titles;
        for (const MenuIcon style : kAllMenuIcons)
            titles.push_back(menuIconTitle(style));
        return titles;
    }();
    return names;
}

std::string TNQXSettingsModel::menuIconValue() const
{
    // Uses the style's own number as the position, so the enumeration must count from 0 in the
    // order of kAllMenuIcons.
    return menuIconNames()[size_t(TNPreferences::shared()->menuIcon.get())];
}

void TNQXSettingsModel::setMenuIconValue(const std::string& text)
{
    const auto& names = menuIconNames();
    const auto found = std::find(names.begin(), names.end(), text);
    // An unknown title is ignored, and the stored style stays.
    if (found == names.end())
        return;
    (void)TNPreferences::shared()->menuIcon.set(kAllMenuIcons[size_t(found - names.begin())]);
    modelChanged();
}

std::string TNQXSettingsModel::menuIconImageName() const
{
    switch (TNPreferences::shared()->menuIcon.get()) {
    case MenuIcon::icon:
        return "menubar-icon";
    case MenuIcon::speaker:
        return "speaker.wave.3.fill";
    case MenuIcon::device:
        return "device";
    }
    return "menubar-icon";
}

std::optional<platform::graphics::Image> TNQXSettingsModel::accentSwatchImage(int64_t index, CGSize size)
{
    // Images are kept for the life of the process, one for each pair of index and size, so
    // redrawing a menu does not draw its swatches again.
    static auto* made = new std::map<std::tuple<int64_t, CGFloat, CGFloat>, platform::graphics::Image>();
    const auto key = std::tuple(index, size.width, size.height);
    if (const auto found = made->find(key); found != made->end())
        return found->second;
    auto image = platform::graphics::Image::drawn(size, false, [index](platform::graphics::DrawingContext& context, CGRect rect) {
        // The inset leaves a margin of half a unit round the swatch: at 16 by 16 the circle is 15
        // across.
        drawAccentSwatchWithIndex(index, context, CGRectInset(rect, 0.5, 0.5));
        return true;
    });
    // A failed drawing is not kept, so the next call tries again.
    if (!image.ok())
        return std::nullopt;
    return made->emplace(key, image.value()).first->second;
}

// --- Window rules.

bool TNQXSettingsModel::handleWindowKeyEquivalent(uint16_t keyCode, uint64_t modifierFlags)
{
    // Command must be the sole one of the four modifiers: Command-Delete passes,
    // Command-Shift-Delete does not, and Caps Lock makes no difference.
    if ((modifierFlags & kFourModifiers) != kCommand || (keyCode != kDeleteKeyCode && keyCode != kForwardDeleteKeyCode))
        return false;
    removeSelectedExclusion();
    // Reported as handled even when no row was selected, so the key goes no further.
    return true;
}

double TNQXSettingsModel::windowAnimationResizeTime(bool animationsOff, uint64_t modifiersHeld)
{
    if (animationsOff)
        return 0;
    // Shift held alone makes the resize four times as long; together with Control, Option or
    // Command the usual time applies.
    return (modifiersHeld & kFourModifiers) == kShift ? 0.6 : 0.15;
}

// Tracks which windows are visible while System Settings is frontmost and tells the owner when the
// first such window appears and when the last one goes. With two windows, the first to qualify
// reports true, the second nothing; as they leave, nothing and then false.
void TNQXSettingsModel::windowStateDidChange(const std::shared_ptr<platform::appkit::Window>& window, bool isVisible,
    const std::optional<std::string>& frontmostBundleID)
{
    const bool beside = isVisible && frontmostBundleID == std::optional<std::string>(kSystemSettingsBundleIdentifier);
    if (window) {
        if (beside)
            m_besideSystemSettings.insert(window);
        else
            m_besideSystemSettings.erase(window);
    }
    // A window destroyed while in the set may never report again, so dead entries are swept on
    // each call, also when the window passed is null. Otherwise the mode could stay on for good.
    std::erase_if(m_besideSystemSettings, [](const auto& held) { return held.expired(); });
    const bool wanted = !m_besideSystemSettings.empty();
    if (wanted == m_inSettingsMode)
        return;
    // Recorded before the callback, so a call that comes back in from the owner compares with the
    // new state.
    m_inSettingsMode = wanted;
    if (const auto& tell = owners().besideSystemSettings)
        tell(wanted);
}

size_t TNQXSettingsModel::windowsBesideSystemSettings() const
{
    size_t count = 0;
    // A window can die between two state changes, before the sweep has removed it, so expired
    // entries are not counted.
    for (const auto& held : m_besideSystemSettings)
        count += held.expired() ? 0 : 1;
    return count;
}
