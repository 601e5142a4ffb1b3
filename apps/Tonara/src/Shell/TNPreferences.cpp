// TNPreferences: the shared object, the wrappers' declaration, the hidden preferences and the sound-settings notice.
#include "TNPreferences.h"

#include "ApplicationColours.h"
#include "MWApplicationInfo.h"
#include "MWConditionalAlert.h"
#include "MWLoginItems.h"
#include "TNAudio.h"
#include "TNAudioMediaKeyListener.h"
#include "TNAudioTahoeSampleRate.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using platform::foundation::Value;

namespace {

constexpr const char* kPermissionsNeededExpandedKey = "permissionsNeededExpanded";
constexpr const char* kLaunchAtLoginSuppressedKey = "launchAtLoginSupressed";

std::string mainBundleIdentifier()
{
    return platform::foundation::Bundle::mainBundle()->bundleIdentifier().value_or("");
}

// The catalogue always carries the icon colours; a missing one would read as plain black rather than none.
platform::appkit::DynamicColor catalogueColour(std::string_view name)
{
    return applicationColourNamed(name).value_or(platform::appkit::DynamicColor(platform::graphics::Color::sRGB(0, 0, 0)));
}

// The class the application controller names, made as the shared object itself, so there is one either way.
const bool s_declared = [] {
    // Runs during static initialisation, but the maker given here calls shared() only when it is
    // invoked, so declaring the class does not itself build the preferences or look up their
    // colours.
    platform::runtime::ClassRegistry::declareClass(TNPreferences::kClassName, MWPreferences::kClassName)->setMaker([] {
        return std::static_pointer_cast<platform::runtime::RuntimeInstance>(TNPreferences::shared());
    });
    return true;
}();

} // namespace

std::optional<MenuIcon> StoredPreferenceForm<MenuIcon>::read(const Value& stored)
{
    const std::string* raw = stored.string();
    if (!raw)
        return std::nullopt;
    // Compares against write() for each style, so the spellings live in one place. "speaker"
    // matches on the second pass; "Speaker" or an unknown text matches none and gives nullopt. A
    // new style must be added to this list as well as to write(), or it would be stored but never
    // read back.
    for (MenuIcon icon : {MenuIcon::icon, MenuIcon::speaker, MenuIcon::device}) {
        if (*write(icon).string() == *raw)
            return icon;
    }
    return std::nullopt;
}

Value StoredPreferenceForm<MenuIcon>::write(MenuIcon value)
{
    switch (value) {
    case MenuIcon::icon:
        return Value("icon");
    case MenuIcon::speaker:
        return Value("speaker");
    case MenuIcon::device:
        return Value("device");
    }
    // Reached only by a value outside the enumerators, which is stored as the default style.
    return Value("icon");
}

const std::shared_ptr<TNPreferences>& TNPreferences::shared()
{
    // Never destroyed: preferences are read up to the process's end.
    static const auto& prefs = *new std::shared_ptr<TNPreferences>(std::make_shared<TNPreferences>());
    return prefs;
}

TNPreferences::TNPreferences()
    : m_settingPaneState(std::make_shared<SettingsPaneState>())
    , m_selectedColorDark(catalogueColour("menuIconDark"))
    , m_selectedColorLight(catalogueColour("menuIconLight"))
{
    (void)s_declared;
    // Each object registers its own keys, since the accessors are bound to this object's members.
    registerKeyPathAccessors();
    // The handler holds a bare this, so the returned token must not outlive the object. Delivery
    // on the main queue keeps the announcement on the thread the preferences are used from.
    m_soundSettingsObservation = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
        std::string(TNSoundSettingsChangedNotification), std::nullopt, platform::dispatch::Queue::main(),
        [this](const platform::notify::DistributedNotification&) { systemSoundSettingsChange(); });
}

// The observation goes first: no notice reaches a half-destroyed object. Main thread, as the handler is.
TNPreferences::~TNPreferences()
{
    m_soundSettingsObservation.reset();
}

void TNPreferences::setPriorityDeviceSheetPresented(bool presented)
{
    // Announced before the assignment: a subscriber reading during the send still gets the old
    // value. It is sent even when the value is unchanged, and the other setters of shared values
    // follow the same order.
    objectWillChange.send(platform::combine::Void());
    m_priorityDeviceSheetPresented = presented;
}

void TNPreferences::setPriorityDeviceSheetPane(PriorityDeviceSheetPane pane)
{
    objectWillChange.send(platform::combine::Void());
    m_priorityDeviceSheetPane = pane;
}

void TNPreferences::setSelectedColorDark(const platform::appkit::DynamicColor& colour)
{
    objectWillChange.send(platform::combine::Void());
    m_selectedColorDark = colour;
}

void TNPreferences::setSelectedColorLight(const platform::appkit::DynamicColor& colour)
{
    objectWillChange.send(platform::combine::Void());
    m_selectedColorLight = colour;
}

void TNPreferences::systemSoundSettingsChange()
{
    objectWillChange.send(platform::combine::Void());
}

bool TNPreferences::shouldSuggestLaunchAtLogin() const
{
    // The first launch after an update makes no offer, even if the application has been launched
    // 20 times before.
    if (!MWApplicationInfo::applicationInfo()->hasThisVersionLaunchedBefore())
        return false;
    // A launch count of 1 is refused and 2 passes, provided the bundle is not a login item. The
    // answer then rests on the user's response to the offer, kept under the alert's key.
    if (MWIsBundleInLoginItemsWithMatchingIdentifier(mainBundleIdentifier()) || launchCount() <= 1)
        return false;
    return MWConditionalAlertIsShown(kLaunchAtLoginSuppressedKey);
}

std::optional<MWPreferences::HiddenPreferences> TNPreferences::hiddenPreferences() const
{
    std::optional<HiddenPreferences> base = MWPreferences::hiddenPreferences();
    // Asked once, so that clearing the stored value here and leaving the switch out further down
    // cannot disagree.
    const bool needsWorkaround = TNAudioNeedsTahoeSampleRateWorkaround();
    if (!needsWorkaround) {
        // Left on from a system that needed it, the switch would change rates where nothing asks for it.
        (void)platform::defaults::standardUserDefaults()->removeObject(TNAudioTahoeSampleRateCompatibilityModeKey);
    }
    // Comes after the clearing on purpose: a stale workaround value has to go even when there is
    // no list to show.
    if (!base)
        return std::nullopt;
    HiddenPreferences list;
    for (const auto& preference : *base) {
        // Null entries are dropped along with the framework's menu-icon switch, so the list holds
        // only usable preferences.
        if (preference && preference->key() != MWPreferencesTahoeMenuIconsAllowedKey)
            list.push_back(preference);
    }
    const std::string domain = mainBundleIdentifier();
    auto add = [&](std::string_view key, bool defaultValue, const char* description) {
        list.push_back(std::make_shared<MWHiddenBoolPreference>(std::string(key), domain, defaultValue, description));
    };
    // The key and default repeat those of the debugAudioUnits member, as the last two entries do
    // for theirs. They must stay equal, or the switch and the code reading the preference would
    // differ while nothing is stored.
    add("debugAudioUnits", false, "Debug Audio Units");
    add(TNAudioPrioritySuperVolumeKeysPreferenceKey, false, "Aggressive Super Volume Keys");
    add(TNAudioBluetoothAutoSwitchCompatibilityModeKey, false, "Alternate Bluetooth auto-switching");
    // On by default, unlike the others: a system that needs the workaround has it until the user
    // turns it off.
    if (needsWorkaround)
        add(TNAudioTahoeSampleRateCompatibilityModeKey, true, "Fix sample rates on Tahoe");
    add("hotkeySoundEffects", false, "Audio indicators for mic muting");
    add("showFallbackCaptureMode", false, "Show fallback capture mode");
    return list;
}

Mirror TNPreferences::customMirror() const
{
    // Pairs each wrapper's address with its property name behind an underscore. The wrappers are
    // built without a key and are handed this object to resolve one, so a new wrapper needs an
    // entry here. The addresses are good only while this object lives.
    return Mirror({
        {"_inputDevicesExpanded", &m_inputDevicesExpanded},
        {"_outputDevicesExpanded", &m_outputDevicesExpanded},
        {"_dualDevicesExpanded", &m_dualDevicesExpanded},
        {"_airplayDevicesExpanded", &m_airplayDevicesExpanded},
        {"_airplayGroupsExpanded", &m_airplayGroupsExpanded},
        {"_priorityOutputs", &m_priorityOutputs},
        {"_priorityInputs", &m_priorityInputs},
        {"_prioritySFX", &m_prioritySFX},
        {"_airplayDevicesShowing", &m_airplayDevicesShowing},
    });
}

bool deviceSectionExpanded(int section)
{
    const std::shared_ptr<TNPreferences>& prefs = TNPreferences::shared();
    switch (section) {
    case 0:
        return prefs->inputDevicesExpanded();
    case 1:
        return prefs->outputDevicesExpanded();
    case 2:
        return prefs->dualDevicesExpanded();
    case 3:
        return prefs->airplayDevicesExpanded();
    case 4: {
        std::optional<Value> stored = platform::defaults::standardUserDefaults()->objectForKey(kPermissionsNeededExpandedKey);
        // Three cases meet here: no stored value, a stored value that is not a Boolean, and a
        // Boolean. Only a stored false collapses the section.
        return (stored ? stored->boolean() : std::nullopt).value_or(true);
    }
    default:
        return true;
    }
}

void setDeviceSectionExpanded(int section, bool expanded)
{
    // A write the defaults refuse leaves the old value, which the next read shows.
    const std::shared_ptr<TNPreferences>& prefs = TNPreferences::shared();
    switch (section) {
    case 0:
        (void)prefs->setInputDevicesExpanded(expanded);
        break;
    case 1:
        (void)prefs->setOutputDevicesExpanded(expanded);
        break;
    case 2:
        (void)prefs->setDualDevicesExpanded(expanded);
        break;
    case 3:
        (void)prefs->setAirplayDevicesExpanded(expanded);
        break;
    // This section has no wrapper, so the value goes straight to the defaults under the same key
    // deviceSectionExpanded() reads, and no objectWillChange is sent from here.
    case 4:
        (void)platform::defaults::standardUserDefaults()->setObject(kPermissionsNeededExpandedKey, Value(expanded));
        break;
    default:
        break;
    }
}
