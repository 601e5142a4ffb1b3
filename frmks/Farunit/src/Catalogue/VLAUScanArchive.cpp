// VLAUScanArchive: the scanner's archive decoded securely and its records normalised.
#include "VLAUScanArchive.h"

#include "platform/Foundation/KeyedUnarchiver.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Turns the scanner's bytes into uniform dictionary records in two steps that share no state.
// Decoding bounds the input and vouches only for an array root built from the allowed classes;
// normalising then judges each element and copies the accepted fields into new records. A decoded
// element can still lack a usable uid, so normalise before relying on a field.
const Value* nonEmptyString(const Value& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value && value->string() && !value->string()->empty() ? value : nullptr;
}

} // namespace

platform::Result<Value> VLAUDecodeScanArchive(std::span<const uint8_t> bytes)
{
    // Checked before decoding, so oversized input is not parsed at all; exactly 64 MiB, 67,108,864
    // bytes, still passes.
    if (bytes.size() > kVLAUScanArchiveMaximumBytes)
        return platform::Error {"VLAudioUnitErrorDomain", 1, "the scanner's output is larger than allowed"};
    static const std::vector<std::string> allowed {"NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary",
        "NSString", "NSNumber"};
    auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(bytes, allowed);
    if (!root.ok())
        return root;
    if (!root.value().isArray())
        return platform::Error {"VLAudioUnitErrorDomain", 2, "the scanner's archive does not hold an array"};
    return root;
}

Value VLAUNormalizeScanRecords(const Value& elements)
{
    Array records;
    const Array* list = elements.array();
    if (!list)
        return Value(std::move(records));
    for (size_t i = 0; i < elements.count(); ++i) {
        const Value& element = *elements.at(i);
        if (element.string()) {
            if (!element.string()->empty())
                records.append(Value(Dictionary {{"uid", element}}));
            continue;
        }
        if (!element.dictionary())
            continue;
        const Value* uid = nonEmptyString(element, "uid");
        if (!uid)
            continue;
        Dictionary record;
        record.set("uid", *uid);
        if (const Value* vendor = nonEmptyString(element, "vendor"))
            record.set("vendor", *vendor);
        if (const Value* name = nonEmptyString(element, "name"))
            record.set("name", *name);
        // Presence is tested, not truth: a stored false is kept as false, while a value with no
        // boolean reading leaves the key out, so the two cases stay distinct.
        if (const Value* isV3 = element.find("isV3"); isV3 && isV3->boolValue())
            record.set("isV3", Value(*isV3->boolValue()));
        records.append(Value(std::move(record)));
    }
    return Value(std::move(records));
}
