// TNPreset: the preset record, its reading, the approximate comparison and the plain apply.
#include "TNPreset.h"

#include <atomic>
#include <mutex>

#include "ApproximatelyEquatable.h"
#include "StorableClassRegistry.h"
#include "TNPresetSubclasses.h"
#include "platform/Foundation/PropertyList.h"

using platform::Result;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

// Turns a preset into a stored record and back, compares its settings with an effect's, copies
// them into an effect, and hands out its manager row. Registration ties each subclass to this
// class by name, so a stored class name can be made into the right object. encode() and
// decodePlist() mirror each other key by key, and a record that fails to parse leaves the old
// settings in place. The row maker is process-wide state, installed from above and read whenever a
// preset has no kept row.
void TNPreset::registerStorableClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StorableClassRegistry& registry = StorableClassRegistry::shared();
        registry.add({kStorableClassName, "", [] { return std::make_shared<TNPreset>(); }, [] { return int64_t(1); }});
        registry.add({TNFactoryPreset::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNFactoryPreset>(); }, nullptr});
        registry.add({TNAUPreset::kStorableClassName, kStorableClassName, [] { return std::make_shared<TNAUPreset>(); },
            nullptr});
        registry.add({TN10BandEQPreset::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TN10BandEQPreset>(); }, nullptr});
        registry.add({TNLegacyPreset::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNLegacyPreset>(); }, nullptr});
    });
}

namespace {

// A plain function pointer, so an atomic can hold it without a lock; null until a manager installs
// its maker.
std::atomic<TNPreset::PresetManagerFaceMaker> s_presetManagerFaceMaker{nullptr};

} // namespace

TNPreset::TNPreset()
{
    setRegisteringClass("TNPreset");
    registerKey("presetManagerFace", [this] { return platform::observation::AnyValue(presetManagerFace()); }, nullptr, false);
}

// The kept row wins. A newly made row is not stored here: the maker has to call
// setCachedPresetManagerFace(), or each read would make another.
std::shared_ptr<TNQXPresetManagerRowModel> TNPreset::presetManagerFace()
{
    if (m_cachedPresetManagerFace)
        return m_cachedPresetManagerFace;
    // Locking the weak pointer gives null, not an exception, while no shared_ptr owns the preset,
    // as during construction.
    auto self = std::dynamic_pointer_cast<TNPreset>(weak_from_this().lock());
    const PresetManagerFaceMaker maker = s_presetManagerFaceMaker.load();
    return self && maker ? maker(self) : nullptr;
}

void TNPreset::setPresetManagerFaceMaker(PresetManagerFaceMaker maker)
{
    s_presetManagerFaceMaker.store(maker);
}

std::string TNPreset::description() const
{
    return "<" + className() + ">:" + name() + "," + uuid();
}

bool TNPreset::isEqualToSettings(const Dictionary& settings, bool printingChanges) const
{
    // The flag lives outside this method, so it is cleared right after the comparison; left set,
    // it would still be on for later ones.
    ApproximatelyEquatablePrintDifferences = printingChanges;
    bool equal = approximatelyEqual(m_settings, settings);
    ApproximatelyEquatablePrintDifferences = false;
    return equal;
}

Result<void> TNPreset::applySettings(Dictionary& settings) const
{
    // Replaces the whole dictionary and merges nothing: a key only the effect had is gone
    // afterwards.
    settings = m_settings;
    return {};
}

void TNPreset::encode(Dictionary& record, const StorageContexts& contexts) const
{
    record.set("name", Value(name()));
    record.set("settings", Value(m_settings));
    if (std::optional<std::string> icon = iconName())
        record.set("iconName", Value(*icon));
    // Under a modified check the lock is always written as false, so two presets that differ only
    // in it give equal records.
    record.set("locked", Value(contexts.contains(StorageContext::Kind::isModifiedCheck) ? false : locked()));
    if (std::optional<URL> url = fileURL())
        record.set("fileURL", Value(dataOfURL(*url)));
}

Result<void> TNPreset::decode(const Dictionary& record, const LoadContexts&)
{
    return decodePlist(record);
}

Result<void> TNPreset::decodePlist(const Dictionary& record)
{
    if (const Value* newName = record.find("name"); newName && newName->isString())
        setName(*newName->string());

    // Work on a copy, so that a failed parse below returns with m_settings unchanged.
    Dictionary settings = m_settings;
    if (const Value* taken = record.find("settings"); taken && taken->isDictionary())
        settings = *taken->dictionary();
    // Unwraps one level: settings of {"settings": data} become the dictionary the data holds. When
    // the data parses to something other than a dictionary, the outer settings stay.
    if (const Value* archived = settings.find("settings"); archived && archived->isData()) {
        Result<Value> parsed = platform::foundation::PropertyList::read(*archived->data());
        if (!parsed)
            return parsed.error();
        if (const Dictionary* inner = parsed->dictionary())
            settings = *inner;
    }
    settings.remove(Value("leadout"));
    m_settings = std::move(settings);

    // encode() leaves the key out when there is no icon, so its absence clears the icon, while a
    // value of the wrong kind keeps the current one.
    if (const Value* icon = record.find("iconName")) {
        if (icon->isString())
            setIconName(*icon->string());
    } else {
        setIconName(std::nullopt);
    }
    if (const Value* flag = record.find("locked"); flag && flag->isBoolean())
        setLocked(*flag->boolean());
    if (const Value* url = record.find("fileURL"); url && url->isData())
        setFileURL(urlOfData(*url->data()));
    // Reached only after a successful read, so a failed one keeps the previous launch record.
    m_launchPlist = record;
    return {};
}

// The result points into the given value and lives no longer than it does. An empty dictionary
// passes, and one key that is no text rejects the whole.
const Dictionary* textKeyedDictionary(const Value* value)
{
    const Dictionary* dictionary = value ? value->dictionary() : nullptr;
    if (!dictionary)
        return nullptr;
    for (const Dictionary::Entry& entry : *dictionary) {
        if (!entry.key.isString())
            return nullptr;
    }
    return dictionary;
}

Data dataOfURL(const URL& url)
{
    return Data::fromString(url.absoluteString());
}

std::optional<URL> urlOfData(const Data& data)
{
    return URL::fromString(data.asStringView());
}
