/*
 * Brings headphone EQ settings of several shapes into one. upgradedHeadphoneEQSettings is strict:
 * it renames and converts older keys and answers an error for what it cannot convert.
 * headphoneEQBands is lenient: it copies the keys it knows and silently drops values that do not
 * fit. The builder does not know the older key names, so older settings must be upgraded before
 * they are built.
 */
#include "TNHeadphoneEQServices.h"

#include "StorableModelError.h"
#include "WLHeadphoneEQNode.h"
#include "WLParametricBand.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

const std::string* textAt(const Dictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value ? value->string() : nullptr;
}

// At most ten acceptable band forms; none for anything else.
std::optional<Array> acceptableBands(const Value* bands)
{
    if (!bands || !bands->array() || bands->array()->size() > kMaxHeadphoneEQBands)
        return std::nullopt;
    // One unacceptable band rejects the whole list, as dropping it alone would change the curve
    // unnoticed. An empty list is accepted.
    for (const Value& band : *bands->array()) {
        if (!WLParametricBand::isAcceptablePlist(band))
            return std::nullopt;
    }
    return *bands->array();
}

Dictionary builtSettings(const Dictionary& settings)
{
    Dictionary built;
    if (std::optional<Array> bands = acceptableBands(settings.find("bands")))
        built.set(Value("bands"), Value(std::move(*bands)));
    for (const char* key : {"providerName", "profileName"}) {
        // A name that is too long is left out, not shortened.
        if (const std::string* text = textAt(settings, key); text && text->size() <= WLHeadphoneEQNode::kMaxNameLength)
            built.set(Value(key), Value(*text));
    }
    if (const Value* custom = settings.find("customProfile"); custom && custom->isBoolean())
        built.set(Value("customProfile"), *custom);
    return built;
}

// The older band form: "frequency", "gain", "q" and "type" as numbers.
platform::Result<Value> upgradedBand(const Value& band)
{
    const Dictionary* older = band.dictionary();
    if (!older)
        return makeTextError(kHeadphoneEQUpgradeError);
    Dictionary current;
    static constexpr std::pair<const char*, const char*> kRenames[] = {
        {"type", "type"}, {"frequency", "frequency"}, {"gain", "gain"}, {"q", "Q"}, {"Q", "Q"}, {"slope", "slope"}};
    // Keys outside the table are dropped. "Q" comes after "q", so when a band has both, the value
    // under "Q" wins: {"q": 1, "Q": 2} gives 2.
    for (const auto& [from, to] : kRenames) {
        if (const Value* value = older->find(from))
            current.set(Value(to), *value);
    }
    // The check knows only the current key names, so it has to follow the renaming.
    if (!WLParametricBand::isAcceptablePlist(Value(current)))
        return makeTextError(kHeadphoneEQUpgradeError);
    return Value(std::move(current));
}

} // namespace

void HPEQProfile::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNPreset::encode(record, contexts);
    record.set(Value("url"), Value(m_url));
    record.set(Value("provider"), Value(m_provider));
    record.set(Value("version"), Value(m_version));
}

platform::Result<void> HPEQProfile::decode(const Dictionary& record, const LoadContexts& contexts)
{
    if (auto decoded = TNPreset::decode(record, contexts); !decoded)
        return decoded;
    const std::pair<const char*, std::string*> fields[] = {{"url", &m_url}, {"provider", &m_provider}, {"version", &m_version}};
    for (auto [key, field] : fields) {
        // A missing or non-string entry leaves the member's earlier value and is no error.
        if (const std::string* text = textAt(record, key))
            *field = *text;
    }
    return {};
}

Dictionary headphoneEQBands(const Dictionary& settings)
{
    const Value* graph = settings.find("graphNode");
    if (!graph || !graph->dictionary())
        return builtSettings(settings);
    // A node archive: its graph node keeps its identity and its kind's keys, the rest as built.
    Dictionary graphNode = builtSettings(*graph->dictionary());
    // The builder may have copied this flag; it is not kept inside a graph node.
    graphNode.remove(Value("customProfile"));
    for (const char* key : {"class", "uid", "bypass", "channelCount", "parameters"}) {
        if (const Value* kept = graph->dictionary()->find(key))
            graphNode.set(Value(key), *kept);
    }
    // Everything in the archive outside "graphNode" passes through unchanged.
    Dictionary archive = settings;
    archive.set(Value("graphNode"), Value(std::move(graphNode)));
    return archive;
}

platform::Result<Dictionary> upgradedHeadphoneEQSettings(const Dictionary& settings)
{
    // "bands" occurs in old and current forms alike, so it marks current settings only when no
    // older key stands beside it: {"bands", "providerName"} returns as it is, while {"bands",
    // "preamp"} is converted.
    if (settings.contains("graphNode") || (settings.contains("bands") && !settings.contains("preamp")
                                              && !settings.contains("provider") && !settings.contains("name")))
        return settings;
    // Only the wrapped dictionary counts; keys beside "profileSettings" are lost.
    if (const Value* wrapped = settings.find("profileSettings")) {
        const Dictionary* inner = wrapped->dictionary();
        // One level only: an older form never nested deeper.
        if (!inner || inner->contains("profileSettings"))
            return makeTextError(kHeadphoneEQUpgradeError);
        return upgradedHeadphoneEQSettings(*inner);
    }
    // Settings with none of the known keys, an empty dictionary among them, are no older form and
    // return unchanged.
    if (!settings.contains("provider") && !settings.contains("name") && !settings.contains("preamp") && !settings.contains("bands"))
        return settings;
    Dictionary current;
    const Value* bands = settings.find("bands");
    if (bands && !bands->array())
        return makeTextError(kHeadphoneEQUpgradeError);
    Array upgraded;
    // The older preamp is a gain over the whole band: a low shelf at the top of the range carries it.
    if (const Value* preamp = settings.find("preamp")) {
        // A boolean is refused explicitly, so that it cannot be read as a gain.
        std::optional<double> gain = preamp->isNumber() && !preamp->isBoolean() ? preamp->doubleValue() : std::nullopt;
        if (!gain)
            return makeTextError(kHeadphoneEQUpgradeError);
        // A zero preamp changes nothing and takes no band. Any other takes one of the ten: a
        // preamp of -6 with nine bands just fits, with ten it makes eleven and is refused below.
        if (*gain != 0)
            upgraded.append(Value(Dictionary{{"type", int64_t(6)}, {"frequency", WLParametricBand::kMaxFrequency},
                {"gain", *gain}, {"Q", 0.707}}));
    }
    if (bands) {
        for (const Value& band : *bands->array()) {
            auto made = upgradedBand(band);
            if (!made)
                return made.error();
            upgraded.append(std::move(*made));
        }
    }
    if (upgraded.size() > kMaxHeadphoneEQBands)
        return makeTextError(kHeadphoneEQUpgradeError);
    // "bands" is set even when empty. The result then counts as current, and upgrading it again
    // returns it unchanged.
    current.set(Value("bands"), Value(std::move(upgraded)));
    static constexpr std::pair<const char*, const char*> kNames[] = {{"provider", "providerName"}, {"name", "profileName"}};
    for (const auto& [from, to] : kNames) {
        if (const Value* value = settings.find(from)) {
            // The builder would drop a name of the wrong kind; here it fails the whole upgrade.
            if (!value->string())
                return makeTextError(kHeadphoneEQUpgradeError);
            current.set(Value(to), *value);
        }
    }
    return current;
}
