/*
 * Turns the installed headphone profiles into sorted provider lists, and one profile's file into
 * headphone EQ settings. The catalogue is read on a background queue and delivered on the main
 * one; it must pass isHPEQCatalogue before it is grouped, as the grouping dereferences each level
 * unchecked. Profiles begin with empty settings until loadSettings finds, reads and converts their
 * file. The differing file forms are brought together in headphoneEQSettingsFromProfile, and
 * headphoneEQNodeBands shapes settings for the node.
 */
#include "TNHeadphoneEQCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "ApproximatelyEquatable.h"
#include "CPAutoEQNode.h"
#include "LocalizedStandardCompare.h"
#include "StorableModelError.h"
#include "TNPresetGroupList.h"
#include "WLHeadphoneEQFilterTypes.h"
#include "platform/Dispatch/Queue.h"

namespace fs = std::filesystem;
using platform::dispatch::Queue;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The node's codes of the older numeric filter types, by older code.
constexpr std::array<int, 8> kOlderTypeCodes {1, 6, 0, 7, 2, 3, 4, 5};

bool isDictionaryWithTextKeys(const Value& value)
{
    const Dictionary* dictionary = value.dictionary();
    return dictionary && std::all_of(dictionary->begin(), dictionary->end(), [](const auto& entry) { return entry.key.isString(); });
}

bool isDictionaryOf(const Value& value, const std::function<bool(const Value&)>& element)
{
    // The key check runs first and also proves that this is a dictionary, so the dereferences
    // after it hold. An empty dictionary passes.
    return isDictionaryWithTextKeys(value)
        && std::all_of(value.dictionary()->begin(), value.dictionary()->end(), [&](const auto& entry) { return element(entry.value); });
}

std::optional<double> decimalNumber(const std::string& text)
{
    // Digits, signs, a point and exponents only: no white space, "inf", "nan" or hexadecimal.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    // Made once and kept, so a point is the decimal separator whatever locale the user has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double number = strtod_l(text.c_str(), &end, cLocale);
    // Rejects what the character check lets through: "1.5-2" stops at the second sign, a lone "+"
    // holds no number, and "1e999" overflows to infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

void moveKey(Dictionary& dictionary, const char* from, const char* to)
{
    if (const Value* value = dictionary.find(from)) {
        // Copied before the removal, which would take the value away from under the pointer. A
        // value already stored under the new key is replaced.
        Value moved = *value;
        dictionary.remove(Value(from));
        dictionary.set(Value(to), std::move(moved));
    }
}

bool isFalse(const Value* flag)
{
    // Only a boolean false counts; a numeric 0 or the text "false" does not switch a band off
    // here.
    return flag && flag->isBoolean() && !*flag->boolValue();
}

// One band of a profile file in the node's terms; none for a band that is switched off.
std::optional<Dictionary> convertedBand(Dictionary band, bool olderTypes)
{
    if (isFalse(band.find("enabled")) || isFalse(band.find("on")))
        return std::nullopt;
    if (std::optional<double> type = olderTypes ? hpeqNumber("type", band) : std::nullopt) {
        // A code of 2.9 is cut to 2 and looked up as kOlderTypeCodes[2], which is 0. A code
        // outside the table, such as 8, loses its "type" rather than passing for one of the node's
        // codes.
        const double code = std::trunc(*type);
        if (code >= 0 && code < double(kOlderTypeCodes.size()))
            band.set(Value("type"), Value(int64_t(kOlderTypeCodes[size_t(code)])));
        else
            band.remove(Value("type"));
    } else if (const Value* name = band.find("type"); name && name->string()) {
        const auto& types = WLHeadphoneEQFilterTypes();
        // An unknown type name stays in the band as text.
        if (auto known = types.find(*name->string()); known != types.end())
            band.set(Value("type"), Value(int64_t(known->second)));
    }
    if (std::optional<double> gain = hpeqNumber("gain", band))
        band.set(Value("gain"), Value(*gain));
    // "freq" is read second, so it wins over "fc" when both are there, and either one replaces a
    // stored "frequency".
    for (const char* key : {"fc", "freq"}) {
        if (std::optional<double> frequency = hpeqNumber(key, band))
            band.set(Value("frequency"), Value(*frequency));
    }
    if (std::optional<double> bandwidth = hpeqNumber("bw", band))
        band.set(Value("Q"), Value(*bandwidth));
    // Comes after "bw" on purpose of order: with "bw" 1.2 and "q" 0.7 the band ends with a "Q" of
    // 0.7.
    if (std::optional<double> q = hpeqNumber("q", band)) {
        band.remove(Value("q"));
        band.set(Value("Q"), Value(*q));
    }
    band.remove(Value("on"));
    band.remove(Value("enabled"));
    // A slope given as text becomes a number, a missing one becomes 0, and one that cannot be read
    // stays as stored.
    if (std::optional<double> slope = hpeqNumber("slope", band))
        band.set(Value("slope"), Value(*slope));
    else if (!band.contains("slope"))
        band.set(Value("slope"), Value(0.0));
    return band;
}

// A band kept as {"graphSettings", "isEnabled"} as the node's band; none when it is switched off.
std::optional<Value> unwrappedBand(const Value& band)
{
    const Dictionary* stored = band.dictionary();
    const Value* graphSettings = stored ? stored->find("graphSettings") : nullptr;
    // A band without a "graphSettings" dictionary is not wrapped and comes back as it is.
    if (!graphSettings || !graphSettings->isDictionary())
        return band;
    // Unlike isFalse, this takes a numeric 0 as off too. A missing flag, or one of another type,
    // leaves the band on.
    if (const Value* enabled = stored->find("isEnabled"); enabled && (enabled->isBoolean() || enabled->isNumber()) && enabled->doubleValue() == 0.0)
        return std::nullopt;
    return *graphSettings;
}

Array unwrappedBands(const Array& bands)
{
    Array kept;
    for (const Value& band : bands) {
        if (std::optional<Value> unwrapped = unwrappedBand(band))
            kept.append(std::move(*unwrapped));
    }
    return kept;
}

bool isArrayOfDictionaries(const Value* value)
{
    // An empty array passes, so a caller that needs bands must test for emptiness itself.
    return value && value->array() && std::all_of(value->array()->begin(), value->array()->end(), [](const Value& v) { return v.isDictionary(); });
}

void sortByName(auto& items, auto name)
{
    // The stable sort keeps the incoming order of names that compare equal, such as two that
    // differ only in case.
    std::stable_sort(items.begin(), items.end(),
        [&](const auto& a, const auto& b) { return localizedStandardCompareIgnoringCase(name(a), name(b)) < 0; });
}

} // namespace

std::shared_ptr<HPEQProfile> HPEQProfile::make(std::string name, std::string provider, std::string version, std::string url,
    Dictionary settings)
{
    auto profile = TNPreset::make<HPEQProfile>(std::move(name), std::move(settings));
    profile->setProvider(std::move(provider));
    profile->setVersion(std::move(version));
    profile->setURL(std::move(url));
    return profile;
}

platform::Result<void> HPEQProfile::loadSettings()
{
    // Clears first, so a failed load does not leave the settings of an earlier one. Converting an
    // empty dictionary gives just an empty "bands" list.
    setSettings(headphoneEQSettingsFromProfile(Dictionary()));
    const std::optional<fs::path> file = hpeqProfileFile(m_url);
    if (!file)
        return makeTextError("The headphone profile \"" + name() + "\" lies outside the profiles folder");
    std::optional<Value> contents = CPAutoEQNode::profileAtURL(*file);
    if (!contents || !isDictionaryWithTextKeys(*contents))
        return makeTextError("The headphone profile \"" + name() + "\" cannot be read");
    setSettings(headphoneEQSettingsFromProfile(*contents->dictionary()));
    return {};
}

bool HPEQProfile::isEqualToSettings(const Dictionary& settings, bool printingChanges) const
{
    // The import flags say where a profile came from, not how it sounds. Both spellings are
    // dropped, since the conversion renames "custom" to "customProfile".
    auto withoutImportFlags = [](Dictionary compared) {
        compared.remove(Value("custom"));
        compared.remove(Value("customProfile"));
        return compared;
    };
    ApproximatelyEquatablePrintDifferences = printingChanges;
    const bool equal = approximatelyEqual(withoutImportFlags(this->settings()), withoutImportFlags(settings));
    // The flag is global, so it is switched off again before returning; otherwise later
    // comparisons elsewhere would print as well.
    ApproximatelyEquatablePrintDifferences = false;
    return equal;
}

std::vector<HPEQProvider> HPEQProvider::providers(const Dictionary& catalogue)
{
    std::vector<HPEQProvider> providers;
    for (const auto& [providerName, versions] : catalogue) {
        HPEQProvider provider {QXModelBase::makeUID(), *providerName.string(), {}};
        for (const auto& [versionName, headphones] : *versions.dictionary()) {
            HPEQVersion version {QXModelBase::makeUID(), *versionName.string(), provider.id, {}};
            for (const auto& [headphoneName, record] : *headphones.dictionary()) {
                const Value* url = record.dictionary()->find("url");
                // The profile is given the identifiers just made, not the names, so its links hold
                // only within this grouping. A record without a text "url" gets an empty one.
                version.headphoneModels.push_back(HPEQProfile::make(*headphoneName.string(), provider.id, version.id,
                    url && url->string() ? *url->string() : std::string(), Dictionary()));
            }
            provider.versions.push_back(std::move(version));
        }
        providers.push_back(std::move(provider));
    }
    return providers;
}

void HPEQProvider::sortByPreferredOrder(std::vector<HPEQProvider>& providers)
{
    auto rank = [](const HPEQProvider& provider) {
        // The names are compared by content, as provider.name is a std::string. "Quiet Bench"
        // ranks 1; a name not listed ranks 6, the array's size, so unlisted providers tie and the
        // stable sort keeps their order.
        return std::find(kPreferredOrder.begin(), kPreferredOrder.end(), provider.name) - kPreferredOrder.begin();
    };
    std::stable_sort(providers.begin(), providers.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

void HPEQProvider::sortForBrowsing(std::vector<HPEQProvider>& providers)
{
    sortByPreferredOrder(providers);
    for (HPEQProvider& provider : providers) {
        sortByName(provider.versions, [](const HPEQVersion& version) -> const std::string& { return version.name; });
        for (HPEQVersion& version : provider.versions)
            sortByName(version.headphoneModels, [](const std::shared_ptr<HPEQProfile>& profile) { return profile->name(); });
    }
}

bool isHPEQCatalogue(const Value& catalogue)
{
    // Checks providers, versions and headphones, then each record as a dictionary with text keys.
    // What "url" holds is not checked, which is why the grouping tests it.
    return isDictionaryOf(catalogue, [](const Value& versions) {
        return isDictionaryOf(versions, [](const Value& headphones) { return isDictionaryOf(headphones, isDictionaryWithTextKeys); });
    });
}

void retrieveHPEQCatalogue(HPEQCatalogueCompletion completion)
{
    // Fetched before the work is queued, so the folder is looked up on the caller's thread.
    const fs::path supportFolder = TNPresetGroupList::settingsFolder();
    Queue::global()->async([supportFolder, completion = std::move(completion)] {
        // The callback holds completion by reference, so it relies on being called before
        // retrieveProfilesFromDirectory returns.
        CPAutoEQNode::retrieveProfilesFromDirectory(supportFolder, [&](std::optional<Value> catalogue, std::optional<platform::Error> error) {
            // This error remains when the listing gives neither a usable catalogue nor an error of
            // its own.
            platform::Result<Value> result = makeTextError("Unknown error");
            // Only the top level is checked here, so a receiver still needs isHPEQCatalogue before
            // grouping.
            if (catalogue && isDictionaryWithTextKeys(*catalogue))
                result = std::move(*catalogue);
            else if (error)
                result = std::move(*error);
            Queue::main()->async([completion, result = std::move(result)] { completion(result); });
        });
    });
}

fs::path hpeqProfilesFolder()
{
    return TNPresetGroupList::settingsFolder() / CPAutoEQNode::kProfilesFolder;
}

std::optional<fs::path> hpeqProfileFile(const std::string& url)
{
    const fs::path relative(url);
    // A rooted path would replace the profiles folder in the join below instead of extending it.
    if (relative.has_root_path())
        return std::nullopt;
    // Compares whole path parts: "a/../b" is refused, while "a..b" is an ordinary name and passes.
    for (const fs::path& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    return hpeqProfilesFolder() / relative;
}

std::optional<double> hpeqNumber(const char* key, const Dictionary& dictionary)
{
    const Value* value = dictionary.find(key);
    if (!value)
        return std::nullopt;
    if (value->isNumber() || value->isBoolean())
        return value->doubleValue();
    if (const std::string* text = value->string())
        return decimalNumber(*text);
    return std::nullopt;
}

Dictionary headphoneEQSettingsFromProfile(const Dictionary& profile)
{
    Dictionary settings = profile;
    // A "profileSettings" that is not a dictionary gives empty settings; the outer keys are not
    // used in its place.
    if (const Value* wrapped = profile.find("profileSettings"))
        settings = wrapped->dictionary() ? *wrapped->dictionary() : Dictionary();
    if (settings.contains("graphNode"))
        return settings;
    // Must be worked out before the renaming below, which takes these very keys away.
    const bool olderTypes = settings.contains("provider") || settings.contains("name") || settings.contains("preamp");
    Array bands;
    // One entry that is not a dictionary with text keys discards the whole list, and the result
    // then has empty "bands".
    if (const Value* stored = settings.find("bands");
        stored && stored->array() && std::all_of(stored->array()->begin(), stored->array()->end(), isDictionaryWithTextKeys)) {
        for (const Value& band : *stored->array()) {
            if (std::optional<Dictionary> converted = convertedBand(*band.dictionary(), olderTypes))
                bands.append(Value(std::move(*converted)));
        }
    }
    settings.set(Value("bands"), Value(std::move(bands)));
    // A "preamp" of "-6.2" becomes the number -6.2 under "preampDBGain"; text that is not a number
    // stays under "preamp".
    if (std::optional<double> preamp = hpeqNumber("preamp", settings)) {
        settings.remove(Value("preamp"));
        settings.set(Value("preampDBGain"), Value(*preamp));
    }
    moveKey(settings, "provider", "providerName");
    moveKey(settings, "name", "profileName");
    // A "custom" that holds text or anything else but a number or boolean keeps its key.
    if (const Value* custom = settings.find("custom"); custom && (custom->isNumber() || custom->isBoolean()))
        moveKey(settings, "custom", "customProfile");
    settings.remove(Value("bypassed"));
    settings.remove(Value("nsClass"));
    return settings;
}

Dictionary headphoneEQNodeBands(const Dictionary& settings)
{
    Dictionary result = settings;
    // Points into the settings passed in, not into the copy, so the changes to result below do not
    // disturb it.
    const Value* own = settings.find("bands");
    if (const Value* graph = settings.find("graphNode"); graph && graph->dictionary()) {
        const Dictionary& graphNode = *graph->dictionary();
        const Value* graphBands = graphNode.find("bands");
        // The settings' own bands win unless they are missing, empty or no array.
        if (!(own && own->array() && !own->array()->empty()) && isArrayOfDictionaries(graphBands) && !graphBands->array()->empty()) {
            own = graphBands;
            for (const char* key : {"providerName", "profileName"}) {
                // The graph node's names only fill gaps; a name the settings already have is kept.
                if (const Value* name = graphNode.find(key); name && !result.contains(key))
                    result.set(Value(key), *name);
            }
        }
        // A profile in node form is no node archive: the node would take "graphNode" for its own.
        result.remove(Value("graphNode"));
    }
    // If any entry is not a dictionary, the bands stay as the settings had them.
    if (isArrayOfDictionaries(own))
        result.set(Value("bands"), Value(unwrappedBands(*own->array())));
    return result;
}
