// TNApplicationPolicies: the addresses on the deployment's hosts, the permissions by system release, the help items
// and the usage summary read from the models file.
#include "TNApplicationPolicies.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "CYPermissionsManager.h"
#include "MWAppThemeCenter.h"
#include "MWApplicationReference.h"
#include "MWLoginItems.h"
#include "MWOperatingSystem.h"
#include "MWVoiceOver.h"
#include "ModelsFiles.h"
#include "ModelsList.h"
#include "TNAppController.h"
#include "TNAudioExclusions.h"
#include "TNAudioPolicy.h"
#include "TNPreferences.h"
#include "platform/Foundation/Bundle.h"
#include "platform/System/OperatingSystemVersion.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

namespace {

// These two names are compared with the "type" text of each effect stored in the models file, so
// they must stay equal to what is written there; an effect of another type is left out of both
// counts.
constexpr const char* kAudioUnitEffectType = "TNAudioUnitEffectModel";
constexpr const char* kEqualizerEffectType = "TNEqualizerEffectModel";
// An equaliser band at rest reads 0.5; one further from it than this (in single precision) was set by the user.
constexpr float kEqualizerRest = 0.5f;
constexpr float kEqualizerTolerance = 0.0001f;

// A host name, with a port when needed: letters, digits, dots, hyphens and one colon before digits.
bool isHost(std::string_view host)
{
    // The text is pasted straight between the scheme and the path, so anything that could change
    // the shape of the address, such as a slash, an "@" or a space, has to be turned down here.
    if (host.empty())
        return false;
    // Without a colon, find() gives npos and substr(0, npos) is the whole text, so the name check
    // below serves both forms.
    const size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            // The cast matters: passing a negative char to std::isalnum or std::isdigit is
            // undefined behaviour.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        }))
        return false;
    if (colon == std::string_view::npos)
        return true;
    // Splitting at the first colon leaves any later one in the port, where the digit test refuses
    // it: "host:8443" passes, while "host:" (empty port) and "host:1:2" (port "1:2") do not.
    const std::string_view port = host.substr(colon + 1);
    return !port.empty() && port.size() <= 5
        && std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Builds an https address from a host named in the bundle's information dictionary. A key that is
// absent, holds something other than a string or fails isHost() gives no address at all. The path
// must begin with a slash, as nothing is put between it and the host.
std::optional<URL> addressOn(const char* hostKey, std::string_view pathAndQuery)
{
    // The value lives in the bundle's list: the bundle is held while it is read.
    const std::shared_ptr<const platform::foundation::Bundle> bundle = platform::foundation::Bundle::mainBundle();
    const Value* host = bundle->objectForInfoDictionaryKey(hostKey);
    const std::string* text = host ? host->string() : nullptr;
    if (!text || !isHost(*text))
        return std::nullopt;
    return URL::fromString("https://" + *text + std::string(pathAndQuery));
}

// Follows a dotted path one dictionary key at a time: "appReference.bundleid" looks up
// "appReference", then "bundleid" inside what was found. A key that is not found ends the walk
// with null. The result points into the value passed in, so it must not outlive it.
const Value* atKeyPath(const Value& value, std::string_view path)
{
    const Value* current = &value;
    while (current) {
        const size_t dot = path.find('.');
        current = current->find(path.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    return current;
}

// Accepts null, so the result of a find() can be handed over unchecked; null and values that are
// not strings match nothing.
bool isString(const Value* value, std::string_view text)
{
    const std::string* found = value ? value->string() : nullptr;
    return found && *found == text;
}

// Whether an equaliser's settings were moved from rest; an effect with any setting that is no number is not read.
bool isCustomEqualizer(const Value& effect)
{
    const Value* settings = effect.find("nodeSettings");
    const Dictionary* values = settings ? settings->dictionary() : nullptr;
    if (!values)
        return false;
    bool moved = false;
    for (const auto& entry : *values) {
        const std::optional<double> number = entry.value.isNumber() ? entry.value.doubleValue() : std::nullopt;
        if (!number)
            return false;
        // A setting of 0.75 is 0.25 from rest and counts as moved, while 0.50005 does not. The
        // loop goes on after the first moved setting because a later one that is no number still
        // has to turn the answer to false. An empty dictionary gives false.
        moved = moved || std::fabs(static_cast<float>(*number) - kEqualizerRest) > kEqualizerTolerance;
    }
    return moved;
}

} // namespace

void TNApplicationPolicies::registerPoliciesClass()
{
    // The static makes the declaration happen once however often this is called. The class is
    // declared under the name of its base policies class, with a maker that builds a new object
    // for each request.
    static const bool registered = [] {
        platform::runtime::ClassRegistry::declareClass(kClassName, MWApplicationPolicies::kClassName)->setMaker([] {
            return std::make_shared<TNApplicationPolicies>();
        });
        return true;
    }();
    (void)registered;
}

std::optional<URL> TNApplicationPolicies::softwareUpdateURL() const
{
    return addressOn(TNWebServiceHostInfoKey, "/ping/versionCheck.cgi?format=sparkle&bundleid=com.velmora.tonara");
}

std::optional<URL> TNApplicationPolicies::developerNewsURL() const
{
    return addressOn(TNWebServiceHostInfoKey, "/ping/com.velmora.tonara/news.plist");
}

std::optional<URL> TNApplicationPolicies::releaseNotesURL() const
{
    return addressOn(TNWebSiteHostInfoKey, "/tonara/releasenotes.php");
}

std::optional<URL> TNApplicationPolicies::manualURL() const
{
    return addressOn(TNWebSiteHostInfoKey, "/support/manuals/fetch.php?bundleid=com.velmora.tonara");
}

std::optional<URL> TNApplicationPolicies::supportCenterURL() const
{
    return addressOn(TNWebSiteHostInfoKey, "/support/knowledgebase/?showCategory=Tonara");
}

std::optional<URL> TNApplicationPolicies::nonNotarizedPluginsKBArticle() const
{
    return addressOn(TNWebSiteHostInfoKey, "/support/ping/TN-audiounits-1015.php");
}

std::vector<std::shared_ptr<CYPermission>> TNApplicationPolicies::systemPermissions() const
{
    // These four are listed on every system, the later ones by release. The last argument rises
    // through the list and is fixed per entry, so a system that passes the second test below but
    // is older than 15.3 ends with 4 and 6, without a 5.
    std::vector<std::shared_ptr<CYPermission>> permissions {
        permissionOfType(6,
            "Tonara\u2019s audio handling functionality is powered by the ORB plugin, which must be installed to use Tonara.",
            true, 1),
        permissionOfType(1,
            "The ORB plugin needs system audio access to function. Tonara uses the ORB plugin to allow you to control "
            "any app\u2019s audio.",
            true, 2),
        permissionOfType(0,
            "The ORB plugin also needs microphone access to function. Tonara uses the ORB plugin to allow you to control "
            "any app\u2019s audio.",
            true, 3),
        permissionOfType(4,
            "Granting Accessibility access enables the \u201cSuper Volume Keys\u201d feature to function and to connect to "
            "AirPlay devices.",
            false, 4),
    };
    if (platform::system::OperatingSystemVersion::isAtLeast(15, 3))
        permissions.push_back(permissionOfType(7, "Granting Local Network access allows Tonara to discover AirPlay devices.", false, 5));
    if (MWOperatingSystemSupports1400()) {
        permissions.push_back(permissionOfType(5,
            "Granting Bluetooth access enables Tonara to connect to and use Bluetooth audio devices.", false, 6));
    }
    return permissions;
}

std::vector<std::shared_ptr<platform::appkit::MenuItem>> TNApplicationPolicies::helpMenuItems() const
{
    std::vector<std::shared_ptr<platform::appkit::MenuItem>> items = MWApplicationPolicies::helpMenuItems();
    for (const auto& item : items) {
        // The items are shared pointers, so the shortcut is cleared on the very objects the base
        // class returned; the items themselves stay in the menu.
        if (item && item->keyEquivalent == "?")
            item->keyEquivalent.clear();
    }
    return items;
}

Dictionary TNApplicationPolicies::userSurveyInfo() const
{
    Dictionary summary = MWApplicationPolicies::userSurveyInfo();
    const ModelsFileRead read = readModelsFile(modelsLoadURL());
    // With no readable models file the base class's summary goes back as it is, without any of the
    // entries set below.
    if (read.missing || read.error)
        return summary;
    if (TNAppController* controller = TNAppController::shared(); controller && controller->hasFinishedLaunching())
        (void)ModelsList::current()->store(false);

    summary.set("VO", Value(MWIsVoiceOverActive()));
    // The application makes no media-key controller yet: the volume keys act for nothing.
    summary.set("Keyboard Volume", Value(false));
    const std::optional<std::string> bundleID = platform::foundation::Bundle::mainBundle()->bundleIdentifier();
    // Without a bundle identifier the login items are not asked and the entry is false.
    summary.set("Launch at Login", Value(bundleID && MWIsBundleInLoginItemsWithMatchingIdentifier(*bundleID)));
    summary.set("Theme", Value(MWAppThemeCenter::sharedCenter().currentTheme()));
    summary.set("Menu Icon", StoredPreferenceForm<MenuIcon>::write(TNPreferences::shared()->menuIcon.get()));

    const Value* modelsValue = read.root.find("models");
    const Array* models = modelsValue ? modelsValue->array() : nullptr;
    bool boostInUse = false;
    bool customEqualizer = false;
    int64_t customEffects = 0;
    std::vector<std::string> defaults = TNAudioPolicy::defaultApps();
    std::set<std::string> notFound(defaults.begin(), defaults.end());
    Array added;
    // Both arms yield a temporary array, which the loop keeps alive until it ends; pointers taken
    // from a model are therefore good only inside the loop. No "models" array means no passes, and
    // every default application then counts as removed.
    for (const Value& model : models ? *models : Array()) {
        if (const Value* boost = model.find("boost"); boost && boost->boolean().value_or(false))
            boostInUse = true;
        const Value* effectsValue = atKeyPath(model, "effects");
        if (const Array* effects = effectsValue ? effectsValue->array() : nullptr) {
            int64_t count = 0;
            for (const Value& effect : *effects) {
                if (!effect.dictionary())
                    continue;
                const Value* type = effect.find("type");
                if (isString(type, kAudioUnitEffectType))
                    ++count;
                if (!customEqualizer && isString(type, kEqualizerEffectType))
                    customEqualizer = isCustomEqualizer(effect);
            }
            // The largest number in any one model, not a total: models with two and three audio
            // units give 3.
            customEffects = std::max(customEffects, count);
        }
        const Value* bundleValue = atKeyPath(model, "appReference.bundleid");
        const std::string* bundle = bundleValue ? bundleValue->string() : nullptr;
        if (!bundle)
            continue;
        // Only a stored false skips the model; an absent "faved" or one that is not a boolean
        // counts as faved. The boost and effects above have already been counted by then, so they
        // include models that are not faved.
        if (const Value* faved = model.find("faved"); faved && faved->boolean() == false)
            continue;
        // The search in defaults is needed because notFound shrinks: a second model for a default
        // application, already erased from the set, would otherwise be reported as added.
        if (!notFound.contains(*bundle) && std::find(defaults.begin(), defaults.end(), *bundle) == defaults.end())
            added.append(Value(*bundle));
        notFound.erase(*bundle);
    }
    summary.set("Deraz Uzode In Use", Value(boostInUse));
    summary.set("Custom Effects", Value(customEffects));
    summary.set("Custom EQ (Correct Polarity)", Value(customEqualizer));
    summary.set("Applications Added", Value(added));
    Array removed;
    // With defaults A, B and C, and models for A, for B with "faved" false, and for D, the loop
    // above adds D and erases only A, so B and C are reported here. Walking defaults rather than
    // the set keeps the order of the default list.
    for (const std::string& bundle : defaults) {
        if (notFound.contains(bundle))
            removed.append(Value(bundle));
    }
    summary.set("Applications Removed", Value(removed));

    Array excluded;
    for (const auto& reference : TNAudioExclusions::shared().exclusions()) {
        if (!reference)
            continue;
        // The display name is preferred, then the executable's name; an exclusion with neither is
        // left out of the list.
        if (reference->displayName())
            excluded.append(Value(*reference->displayName()));
        else if (reference->executableName())
            excluded.append(Value(*reference->executableName()));
    }
    summary.set("Excluded Applications", Value(excluded));
    return summary;
}
