// EntityIDRecords: the identifier records written as JSON objects in field order and read back from any order.
#include "EntityIDRecords.h"

#include <cmath>
#include <limits>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/Number.h"
#include "platform/Foundation/Value.h"

using platform::Error;
using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

// Turns each identifier record into a JSON object text and back. Encoding gathers the fields into
// a Dictionary and hands it to written(). Decoding goes the other way in fixed steps: readObject()
// parses the text, objectOf() insists on an object, Members fetches each field with its kind
// checked, and the first failure is returned instead of a record. A source is also nested inside
// an effect, so its two halves, membersOf() and sourceFrom(), are shared by both. Refusals raised
// here share one domain and code 1, so only the message tells them apart.
Error refused(std::string message)
{
    return Error {kEntityIDErrorDomain, 1, std::move(message)};
}

// The members of one JSON object, read by key with the kind each field needs.
class Members {
public:
    explicit Members(const Dictionary& members) : m_members(members) { }

    // Accepts three stored forms of a number, floating, unsigned and signed, and brings each to
    // int64_t only once it is known to fit. An absent key and a value of another kind give the
    // same error.
    Result<int64_t> integer(const char* key) const
    {
        const Value* value = m_members.find(key);
        const platform::foundation::Number* number = value ? value->number() : nullptr;
        if (!number)
            return missing(key, "an integer");
        // For example 2.0 gives 2, while 2.5 is refused because truncation changes it. The bound
        // 9.2e18 lies just under 2^63 (about 9.223e18), so the cast below cannot overflow, which
        // would be undefined behaviour; whole floating values from 9.2e18 up are refused even
        // where they would still fit.
        if (number->isFloatingPoint()) {
            const double real = number->doubleValue();
            // A whole number written with a fraction ("1.0") is still that integer.
            if (!std::isfinite(real) || real != std::trunc(real) || std::fabs(real) >= 9.2e18)
                return missing(key, "an integer");
            return static_cast<int64_t>(real);
        }
        // An unsigned value may exceed the signed range: 9223372036854775807 passes,
        // 9223372036854775808 is refused. The limit is cast to uint64_t so that both sides are
        // compared unsigned.
        if (number->isUnsigned() && number->uint64Value() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return missing(key, "an integer");
        return number->int64Value();
    }

    Result<std::string> string(const char* key) const
    {
        const Value* value = m_members.find(key);
        if (!value || !value->string())
            return missing(key, "a string");
        return *value->string();
    }

    Result<bool> boolean(const char* key) const
    {
        const Value* value = m_members.find(key);
        if (!value || !value->isBoolean())
            return missing(key, "a Boolean");
        return *value->boolean();
    }

    // Absent or null is none; anything else must be a string.
    Result<std::optional<std::string>> optionalString(const char* key) const
    {
        const Value* value = m_members.find(key);
        if (!value || value->isNull())
            return std::optional<std::string>();
        if (!value->string())
            return missing(key, "a string");
        // The result has two layers: the outer Result says whether the value was acceptable, the
        // inner optional whether there was one. An empty string counts as present.
        return std::optional<std::string>(*value->string());
    }

    // Gives the raw value for a member whose kind the readers above do not cover, namely an
    // effect's nested source object.
    const Value* find(const char* key) const { return m_members.find(key); }

private:
    // Key "name" with kind "a string" gives the message: "name" is not a string.
    static Error missing(const char* key, const char* kind) { return refused(std::string("\"") + key + "\" is not " + kind); }

    // Held by reference, so the dictionary must outlive this object. The decoders see to that by
    // keeping the parsed Value in a local of the same function.
    const Dictionary& m_members;
};

// Takes the dictionary by value so that callers can move it in. Failure to write is treated as a
// programming error by the check, not returned to the caller.
std::string written(Dictionary members)
{
    Result<std::string> text = JSON::write(Value(std::move(members)));
    // Only strings, Booleans and integers go in; a string that is not UTF-8 is
    // the one thing the writer refuses, and identifiers carry only our own texts.
    platform::check(text.ok(), "an identifier record is always JSON");
    return std::move(text).value();
}

// The pointer is borrowed from the value passed in and must not be used after that value is gone.
// Callers unwrap it with two stars, one for the Result and one for the pointer.
Result<const Dictionary*> objectOf(const Value& value)
{
    if (!value.dictionary())
        return refused("an identifier is a JSON object");
    return value.dictionary();
}

// The initializer list follows the record's field order, and bundleID is set afterwards because it
// is the last field and is left out when absent.
Dictionary membersOf(const SourceAppEntityID& id)
{
    Dictionary members {{"version", id.version}, {"sourceUUID", id.sourceUUID}, {"name", id.name}, {"isLegacy", id.isLegacy}};
    if (id.bundleID)
        members.set("bundleID", *id.bundleID);
    return members;
}

// Reads all fields first and then checks them in declared order, so with several bad fields the
// earliest is reported: an object holding just version and sourceUUID fails on "name", not on
// "isLegacy".
Result<SourceAppEntityID> sourceFrom(const Value& value)
{
    auto object = objectOf(value);
    if (!object)
        return object.error();
    const Members members(**object);
    auto version = members.integer("version");
    auto sourceUUID = members.string("sourceUUID");
    auto name = members.string("name");
    auto isLegacy = members.boolean("isLegacy");
    auto bundleID = members.optionalString("bundleID");
    if (!version)
        return version.error();
    if (!sourceUUID)
        return sourceUUID.error();
    if (!name)
        return name.error();
    // Tests whether the read failed, not the flag itself; a stored false passes here and is taken
    // out by the star below.
    if (!isLegacy)
        return isLegacy.error();
    // True just for a value of the wrong kind. An absent bundleID is a successful read of an empty
    // optional, and *bundleID below is that optional.
    if (!bundleID)
        return bundleID.error();
    // Filled by position, so the order must match the struct's declaration; swapping two
    // neighbouring strings would still compile.
    return SourceAppEntityID {*version, *sourceUUID, *name, *isLegacy, *bundleID};
}

// The parser's message is kept behind a prefix, but its error is replaced by one of this file's
// domain, so callers meet a single kind of error.
Result<Value> readObject(std::string_view text)
{
    Result<Value> value = JSON::read(text);
    if (!value)
        return refused("not JSON: " + value.error().message);
    return value;
}

} // namespace

std::string encodeEntityID(const SourceAppEntityID& id)
{
    return written(membersOf(id));
}

std::string encodeEntityID(const EffectAppEntityID& id)
{
    Dictionary members {{"version", id.version}, {"effectUUID", id.effectUUID}, {"name", id.name}, {"sourceUUID", id.sourceUUID}};
    // Set between sourceUUID and presetGroupName to keep the declared field order, which is why
    // the last two members are not in the initializer list above. The nested source is written as
    // an object, not as a string of JSON.
    if (id.sourceEnityID)
        members.set("sourceEnityID", membersOf(*id.sourceEnityID));
    members.set("presetGroupName", id.presetGroupName);
    members.set("descriptorUID", id.descriptorUID);
    return written(std::move(members));
}

std::string encodeEntityID(const DeviceAppEntityID& id)
{
    return written(Dictionary {{"version", id.version}, {"reference", id.reference}, {"name", id.name}, {"isLegacy", id.isLegacy}});
}

std::string encodeEntityID(const PresetAppEntityID& id)
{
    return written(Dictionary {{"version", id.version}, {"presetUUID", id.presetUUID}, {"groupUID", id.groupUID}, {"name", id.name},
        {"isLegacy", id.isLegacy}});
}

std::string encodeEntityID(const EffectParameterEntityID& id)
{
    return written(Dictionary {{"version", id.version}, {"effectUUID", id.effectUUID}, {"parameter", id.parameter}});
}

template<>
Result<SourceAppEntityID> decodeEntityID<SourceAppEntityID>(std::string_view text)
{
    auto value = readObject(text);
    if (!value)
        return value.error();
    return sourceFrom(*value);
}

template<>
Result<EffectAppEntityID> decodeEntityID<EffectAppEntityID>(std::string_view text)
{
    auto value = readObject(text);
    if (!value)
        return value.error();
    auto object = objectOf(*value);
    if (!object)
        return object.error();
    const Members members(**object);
    auto version = members.integer("version");
    auto effectUUID = members.string("effectUUID");
    auto name = members.string("name");
    auto sourceUUID = members.string("sourceUUID");
    auto presetGroupName = members.string("presetGroupName");
    auto descriptorUID = members.string("descriptorUID");
    if (!version)
        return version.error();
    if (!effectUUID)
        return effectUUID.error();
    if (!name)
        return name.error();
    if (!sourceUUID)
        return sourceUUID.error();
    if (!presetGroupName)
        return presetGroupName.error();
    if (!descriptorUID)
        return descriptorUID.error();
    std::optional<SourceAppEntityID> source;
    // Absent and null both mean no source, but any other value must be a complete source record: a
    // number here, or an object without its name, refuses the whole effect. This comes after the
    // required fields, so a bad descriptorUID is reported first.
    if (const Value* nested = members.find("sourceEnityID"); nested && !nested->isNull()) {
        auto decoded = sourceFrom(*nested);
        if (!decoded)
            return decoded.error();
        source = *decoded;
    }
    return EffectAppEntityID {*version, *effectUUID, *name, *sourceUUID, source, *presetGroupName, *descriptorUID};
}

template<>
Result<DeviceAppEntityID> decodeEntityID<DeviceAppEntityID>(std::string_view text)
{
    auto value = readObject(text);
    if (!value)
        return value.error();
    auto object = objectOf(*value);
    if (!object)
        return object.error();
    const Members members(**object);
    auto version = members.integer("version");
    auto reference = members.string("reference");
    auto name = members.string("name");
    auto isLegacy = members.boolean("isLegacy");
    if (!version)
        return version.error();
    if (!reference)
        return reference.error();
    if (!name)
        return name.error();
    if (!isLegacy)
        return isLegacy.error();
    return DeviceAppEntityID {*version, *reference, *name, *isLegacy};
}

template<>
Result<PresetAppEntityID> decodeEntityID<PresetAppEntityID>(std::string_view text)
{
    auto value = readObject(text);
    if (!value)
        return value.error();
    auto object = objectOf(*value);
    if (!object)
        return object.error();
    const Members members(**object);
    auto version = members.integer("version");
    auto presetUUID = members.string("presetUUID");
    auto groupUID = members.string("groupUID");
    auto name = members.string("name");
    auto isLegacy = members.boolean("isLegacy");
    if (!version)
        return version.error();
    if (!presetUUID)
        return presetUUID.error();
    if (!groupUID)
        return groupUID.error();
    if (!name)
        return name.error();
    if (!isLegacy)
        return isLegacy.error();
    return PresetAppEntityID {*version, *presetUUID, *groupUID, *name, *isLegacy};
}

template<>
Result<EffectParameterEntityID> decodeEntityID<EffectParameterEntityID>(std::string_view text)
{
    auto value = readObject(text);
    if (!value)
        return value.error();
    auto object = objectOf(*value);
    if (!object)
        return object.error();
    const Members members(**object);
    auto version = members.integer("version");
    auto effectUUID = members.string("effectUUID");
    auto parameter = members.string("parameter");
    if (!version)
        return version.error();
    if (!effectUUID)
        return effectUUID.error();
    if (!parameter)
        return parameter.error();
    return EffectParameterEntityID {*version, *effectUUID, *parameter};
}

template<>
const char* entityIDTypeName<SourceAppEntityID>()
{
    return "SourceAppEntityID";
}
template<>
const char* entityIDTypeName<EffectAppEntityID>()
{
    return "EffectAppEntityID";
}
template<>
const char* entityIDTypeName<DeviceAppEntityID>()
{
    return "DeviceAppEntityID";
}
template<>
const char* entityIDTypeName<PresetAppEntityID>()
{
    return "PresetAppEntityID";
}
template<>
const char* entityIDTypeName<EffectParameterEntityID>()
{
    return "EffectParameterEntityID";
}
// Names a plain string used as the identifier type; unlike the records above it has no encoder or
// decoder here.
template<>
const char* entityIDTypeName<std::string>()
{
    return "String";
}
