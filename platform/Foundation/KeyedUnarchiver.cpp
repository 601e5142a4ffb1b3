// platform::foundation::KeyedUnarchiver: a bounded, memoised walk over the $objects table.
#include "platform/Foundation/KeyedUnarchiver.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/PlistNode.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Strings.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace platform::foundation {
namespace {

enum class ClassKind { Dictionary, Array, Set, OrderedSet, String, Number, Data, Date, Null, URL, Error };

struct KnownClass {
    std::string_view name;
    ClassKind kind;
    // The class and its superclasses up to NSObject, as this reader implements them.
    std::vector<std::string_view> lineage;
};

const std::vector<KnownClass>& knownClasses()
{
    // Never destroyed: queues still decode messages while the process exits.
    static const auto& classes = *new const std::vector<KnownClass> {
        {"NSDictionary", ClassKind::Dictionary, {"NSDictionary", "NSObject"}},
        {"NSMutableDictionary", ClassKind::Dictionary, {"NSMutableDictionary", "NSDictionary", "NSObject"}},
        {"NSArray", ClassKind::Array, {"NSArray", "NSObject"}},
        {"NSMutableArray", ClassKind::Array, {"NSMutableArray", "NSArray", "NSObject"}},
        {"NSSet", ClassKind::Set, {"NSSet", "NSObject"}},
        {"NSMutableSet", ClassKind::Set, {"NSMutableSet", "NSSet", "NSObject"}},
        {"NSOrderedSet", ClassKind::OrderedSet, {"NSOrderedSet", "NSObject"}},
        {"NSMutableOrderedSet", ClassKind::OrderedSet, {"NSMutableOrderedSet", "NSOrderedSet", "NSObject"}},
        {"NSString", ClassKind::String, {"NSString", "NSObject"}},
        {"NSMutableString", ClassKind::String, {"NSMutableString", "NSString", "NSObject"}},
        {"NSNumber", ClassKind::Number, {"NSNumber", "NSValue", "NSObject"}},
        {"NSData", ClassKind::Data, {"NSData", "NSObject"}},
        {"NSMutableData", ClassKind::Data, {"NSMutableData", "NSData", "NSObject"}},
        {"NSDate", ClassKind::Date, {"NSDate", "NSObject"}},
        {"NSNull", ClassKind::Null, {"NSNull", "NSObject"}},
        {"NSURL", ClassKind::URL, {"NSURL", "NSObject"}},
        {"NSError", ClassKind::Error, {"NSError", "NSObject"}},
    };
    return classes;
}

const KnownClass* knownClass(std::string_view name)
{
    for (const KnownClass& known : knownClasses()) {
        if (known.name == name)
            return &known;
    }
    return nullptr;
}

Error corrupt(std::string message)
{
    return Error {kCocoaErrorDomain, kCoderReadCorruptError, "The archive is corrupt: " + std::move(message)};
}

// A reference: a UID node, or in XML archives the dictionary {"CF$UID": n}
// that stands for one (libplist reads it back as a plain dictionary).
std::optional<uint64_t> uidOf(plist_t node)
{
    if (!node)
        return std::nullopt;
    uint64_t uid = 0;
    if (plist_get_node_type(node) == PLIST_UID) {
        plist_get_uid_val(node, &uid);
        return uid;
    }
    if (plist_get_node_type(node) != PLIST_DICT || plist_dict_get_size(node) != 1)
        return std::nullopt;
    plist_t number = plist_dict_get_item(node, "CF$UID");
    if (!number || plist_get_node_type(number) != PLIST_UINT)
        return std::nullopt;
    plist_get_uint_val(number, &uid);
    return uid;
}

std::optional<std::string> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return std::string(text ? text : "", text ? length : 0);
}

class ArchiveReader {
public:
    ArchiveReader(plist_t objects, const std::vector<std::string>& allowed)
        : m_objects(objects)
        , m_count(plist_array_get_size(objects))
        , m_allowed(allowed)
        , m_decoded(m_count)
        , m_inProgress(m_count, false)
    {
    }

    // The object a reference names; uid 0 ("$null") is refused here, since
    // every place that calls this needs an object.
    Result<Value> decode(uint64_t uid, size_t depth)
    {
        if (uid == 0)
            return corrupt("a collection or field refers to $null");
        if (uid >= m_count)
            return corrupt("reference " + std::to_string(uid) + " is beyond the " + std::to_string(m_count) + " objects");
        if (m_decoded[uid])
            return *m_decoded[uid];
        if (m_inProgress[uid])
            return corrupt("object " + std::to_string(uid) + " contains itself");
        if (depth > kMaxNestingDepth)
            return corrupt("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        m_inProgress[uid] = true;
        auto value = decodeObject(plist_array_get_item(m_objects, static_cast<uint32_t>(uid)), depth);
        m_inProgress[uid] = false;
        if (value)
            m_decoded[uid] = *value;
        return value;
    }

private:
    Result<void> checkAllowed(const KnownClass& known)
    {
        for (std::string_view name : known.lineage) {
            if (std::find(m_allowed.begin(), m_allowed.end(), name) != m_allowed.end())
                return {};
        }
        std::string list;
        for (const std::string& name : m_allowed)
            list += (list.empty() ? "" : ", ") + name;
        return Error {kCocoaErrorDomain, kCoderReadCorruptError,
            "value of unexpected class '" + std::string(known.name) + "'; allowed classes are '{(" + list + ")}'"};
    }

    Result<Value> decodeObject(plist_t node, size_t depth)
    {
        if (!node)
            return corrupt("missing object");
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
        case PLIST_BOOLEAN:
        case PLIST_UINT:
        case PLIST_REAL:
        case PLIST_DATA: {
            auto type = plist_get_node_type(node);
            const char* name = type == PLIST_STRING ? "NSString" : type == PLIST_DATA ? "NSData" : "NSNumber";
            if (auto allowed = checkAllowed(*knownClass(name)); !allowed)
                return allowed.error();
            return PropertyList::fromNode(node);
        }
        case PLIST_DICT:
            return decodeInstance(node, depth);
        default:
            return corrupt("an object is neither a value nor an instance");
        }
    }

    Result<const KnownClass*> classOf(plist_t instance)
    {
        auto classUID = uidOf(plist_dict_get_item(instance, "$class"));
        if (!classUID || *classUID == 0 || *classUID >= m_count)
            return corrupt("an instance has no valid $class");
        plist_t entry = plist_array_get_item(m_objects, static_cast<uint32_t>(*classUID));
        if (!entry || plist_get_node_type(entry) != PLIST_DICT)
            return corrupt("a class entry is not a dictionary");
        auto name = stringOf(plist_dict_get_item(entry, "$classname"));
        if (!name)
            return corrupt("a class entry has no $classname");
        const KnownClass* known = knownClass(*name);
        if (!known)
            return Error {kCocoaErrorDomain, kCoderReadCorruptError, "cannot decode object of class (" + *name + ")"};
        if (auto allowed = checkAllowed(*known); !allowed)
            return allowed.error();
        return known;
    }

    Result<std::vector<Value>> decodeList(plist_t instance, const char* key, size_t depth)
    {
        plist_t list = plist_dict_get_item(instance, key);
        if (!list || plist_get_node_type(list) != PLIST_ARRAY)
            return corrupt(std::string(key) + " is missing or not an array");
        std::vector<Value> values;
        uint32_t count = plist_array_get_size(list);
        for (uint32_t i = 0; i < count; ++i) {
            auto uid = uidOf(plist_array_get_item(list, i));
            if (!uid)
                return corrupt(std::string(key) + " holds something other than a reference");
            auto value = decode(*uid, depth + 1);
            if (!value)
                return value.error();
            values.push_back(std::move(*value));
        }
        return values;
    }

    // A field that is a reference to a string, or (as NSMutableString and
    // older archives write it) the string itself.
    Result<std::string> decodeStringField(plist_t instance, const char* key, size_t depth)
    {
        plist_t field = plist_dict_get_item(instance, key);
        if (auto direct = stringOf(field)) {
            if (!isValidUTF8(*direct))
                return corrupt(std::string(key) + " is not valid UTF-8");
            return *direct;
        }
        auto uid = uidOf(field);
        if (!uid)
            return corrupt(std::string(key) + " is missing");
        auto value = decode(*uid, depth + 1);
        if (!value)
            return value.error();
        if (!value->isString())
            return corrupt(std::string(key) + " is not a string");
        return *value->string();
    }

    Result<Value> decodeInstance(plist_t instance, size_t depth)
    {
        auto known = classOf(instance);
        if (!known)
            return known.error();
        switch ((*known)->kind) {
        case ClassKind::Dictionary: {
            auto keys = decodeList(instance, "NS.keys", depth);
            if (!keys)
                return keys.error();
            auto objects = decodeList(instance, "NS.objects", depth);
            if (!objects)
                return objects.error();
            if (keys->size() != objects->size())
                return corrupt("NS.keys and NS.objects differ in length");
            Dictionary dictionary;
            for (size_t i = 0; i < keys->size(); ++i)
                dictionary.set(std::move((*keys)[i]), std::move((*objects)[i]));
            return Value(std::move(dictionary));
        }
        case ClassKind::Array: {
            auto objects = decodeList(instance, "NS.objects", depth);
            if (!objects)
                return objects.error();
            return Value(Array(std::move(*objects)));
        }
        case ClassKind::Set: {
            auto objects = decodeList(instance, "NS.objects", depth);
            if (!objects)
                return objects.error();
            return Value(Set(*objects));
        }
        case ClassKind::OrderedSet: {
            auto objects = decodeList(instance, "NS.objects", depth);
            if (!objects)
                return objects.error();
            return Value(OrderedSet(*objects));
        }
        case ClassKind::String: {
            auto text = decodeStringField(instance, "NS.string", depth);
            if (!text)
                return text.error();
            return Value(std::move(*text));
        }
        case ClassKind::Data: {
            plist_t field = plist_dict_get_item(instance, "NS.data");
            if (field && plist_get_node_type(field) == PLIST_DATA)
                return PropertyList::fromNode(field);
            return corrupt("NS.data is missing");
        }
        case ClassKind::Number:
            return corrupt("numbers are archived as values, not instances");
        case ClassKind::Date: {
            plist_t field = plist_dict_get_item(instance, "NS.time");
            double seconds = 0;
            if (field && plist_get_node_type(field) == PLIST_REAL) {
                plist_get_real_val(field, &seconds);
            } else if (field && plist_get_node_type(field) == PLIST_UINT) {
                uint64_t raw = 0;
                plist_get_uint_val(field, &raw);
                seconds = static_cast<double>(static_cast<int64_t>(raw));
            } else {
                return corrupt("NS.time is missing");
            }
            return Value(Date {seconds});
        }
        case ClassKind::Null:
            return Value();
        case ClassKind::URL: {
            auto base = uidOf(plist_dict_get_item(instance, "NS.base"));
            if (base && *base != 0)
                return corrupt("URLs relative to a base URL are not supported");
            auto text = decodeStringField(instance, "NS.relative", depth);
            if (!text)
                return text.error();
            auto url = URL::fromString(*text);
            if (!url)
                return corrupt("NS.relative is not a valid URL");
            return Value(std::move(*url));
        }
        case ClassKind::Error: {
            auto domain = decodeStringField(instance, "NSDomain", depth);
            if (!domain)
                return domain.error();
            plist_t codeNode = plist_dict_get_item(instance, "NSCode");
            if (!codeNode || plist_get_node_type(codeNode) != PLIST_UINT)
                return corrupt("NSCode is missing");
            uint64_t code = 0;
            plist_get_uint_val(codeNode, &code);
            Value userInfo;
            if (auto uid = uidOf(plist_dict_get_item(instance, "NSUserInfo")); uid && *uid != 0) {
                auto decoded = decode(*uid, depth + 1);
                if (!decoded)
                    return decoded.error();
                if (!decoded->isDictionary())
                    return corrupt("NSUserInfo is not a dictionary");
                userInfo = std::move(*decoded);
            }
            return Value(ErrorValue(std::move(*domain), static_cast<int64_t>(code), std::move(userInfo)));
        }
        }
        return corrupt("unknown class kind");
    }

    plist_t m_objects;
    uint32_t m_count;
    const std::vector<std::string>& m_allowed;
    std::vector<std::optional<Value>> m_decoded;
    std::vector<bool> m_inProgress;
};

} // namespace

Result<Value> KeyedUnarchiver::unarchivedValue(std::span<const uint8_t> bytes,
    const std::vector<std::string>& allowedClasses)
{
    auto root = parsePlist(bytes);
    if (!root)
        return corrupt(root.error().message);
    plist_t archive = root->get();
    if (plist_get_node_type(archive) != PLIST_DICT)
        return corrupt("the top level is not a dictionary");
    auto archiver = stringOf(plist_dict_get_item(archive, "$archiver"));
    if (!archiver || *archiver != "NSKeyedArchiver")
        return corrupt("$archiver is not NSKeyedArchiver");
    plist_t version = plist_dict_get_item(archive, "$version");
    uint64_t versionNumber = 0;
    if (!version || plist_get_node_type(version) != PLIST_UINT)
        return corrupt("$version is missing");
    plist_get_uint_val(version, &versionNumber);
    if (versionNumber != 100000)
        return corrupt("$version " + std::to_string(versionNumber) + " is not 100000");
    plist_t objects = plist_dict_get_item(archive, "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || plist_array_get_size(objects) == 0)
        return corrupt("$objects is missing or empty");
    auto first = stringOf(plist_array_get_item(objects, 0));
    if (!first || *first != "$null")
        return corrupt("$objects does not begin with $null");
    plist_t top = plist_dict_get_item(archive, "$top");
    if (!top || plist_get_node_type(top) != PLIST_DICT)
        return corrupt("$top is missing");
    auto rootUID = uidOf(plist_dict_get_item(top, "root"));
    if (!rootUID || *rootUID == 0)
        return Error {kCocoaErrorDomain, kCoderValueNotFoundError, "The archive has no root object"};
    ArchiveReader reader(objects, allowedClasses);
    return reader.decode(*rootUID, 0);
}

const std::vector<std::string>& KeyedUnarchiver::propertyListClasses()
{
    // Never destroyed: queues still decode messages while the process exits.
    static const auto& classes = *new const std::vector<std::string> {
        "NSArray", "NSData", "NSDate", "NSDictionary", "NSNull", "NSNumber", "NSSet", "NSString",
    };
    return classes;
}

} // namespace platform::foundation
