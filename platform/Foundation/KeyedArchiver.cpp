// platform::foundation::KeyedArchiver: building the $objects table, children before their class.
#include "platform/Foundation/KeyedArchiver.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/PropertyList.h"

#include <map>
#include <string>
#include <vector>

namespace platform::foundation {
namespace {

class ArchiveBuilder {
public:
    ArchiveBuilder() { m_objects.push_back(PlistNode(plist_new_string("$null"))); }

    Result<uint64_t> encode(const Value& value, size_t depth)
    {
        if (depth > kMaxNestingDepth)
            return Error {kCocoaErrorDomain, kCoderInvalidValueError, "Archive nesting is too deep"};
        switch (value.kind()) {
        case ValueKind::Null:
            // One NSNull object, as the platform's null is one object.
            if (!m_null) {
                auto uid = addObject("NSNull", [](plist_t) -> Result<void> { return {}; });
                if (!uid)
                    return uid;
                m_null = *uid;
            }
            return *m_null;
        case ValueKind::Boolean:
        case ValueKind::Number:
        case ValueKind::Data: {
            auto node = PropertyList::toNode(value, PropertyListFormat::Binary);
            if (!node)
                return node.error();
            return append(std::move(*node));
        }
        case ValueKind::String:
            return encodeString(*value.string());
        case ValueKind::Date:
            return addObject("NSDate", [&](plist_t object) -> Result<void> {
                plist_dict_set_item(object, "NS.time", plist_new_real(value.date()->secondsSinceReferenceDate));
                return {};
            });
        case ValueKind::URL:
            return addObject("NSURL", [&](plist_t object) -> Result<void> {
                auto relative = encodeString(value.url()->absoluteString());
                if (!relative)
                    return relative.error();
                plist_dict_set_item(object, "NS.base", plist_new_uid(0));
                plist_dict_set_item(object, "NS.relative", plist_new_uid(*relative));
                return {};
            });
        case ValueKind::Error:
            return addObject("NSError", [&](plist_t object) -> Result<void> {
                const ErrorValue& error = *value.error();
                auto domain = encodeString(error.domain());
                if (!domain)
                    return domain.error();
                uint64_t userInfo = 0;
                if (!error.userInfoValue().isNull()) {
                    auto encoded = encode(error.userInfoValue(), depth + 1);
                    if (!encoded)
                        return encoded.error();
                    userInfo = *encoded;
                }
                plist_dict_set_item(object, "NSCode", plist_new_uint(static_cast<uint64_t>(error.code())));
                plist_dict_set_item(object, "NSDomain", plist_new_uid(*domain));
                plist_dict_set_item(object, "NSUserInfo", plist_new_uid(userInfo));
                return {};
            });
        case ValueKind::Array:
            return addObject("NSArray", [&](plist_t object) { return encodeList(object, "NS.objects", value.array()->elements(), depth); });
        case ValueKind::Set:
            return addObject("NSSet", [&](plist_t object) { return encodeList(object, "NS.objects", value.set()->members(), depth); });
        case ValueKind::OrderedSet:
            return addObject("NSOrderedSet",
                [&](plist_t object) { return encodeList(object, "NS.objects", value.orderedSet()->members(), depth); });
        case ValueKind::Object:
            break;   // Refused, with its place, before encoding begins.
        case ValueKind::Dictionary:
            return addObject("NSDictionary", [&](plist_t object) -> Result<void> {
                const Dictionary& dictionary = *value.dictionary();
                if (auto keys = encodeList(object, "NS.keys", dictionary.keys(), depth); !keys)
                    return keys;
                return encodeList(object, "NS.objects", dictionary.values(), depth);
            });
        }
        return Error {kCocoaErrorDomain, kCoderInvalidValueError, "Value of unknown kind"};
    }

    PlistNode finish(uint64_t root)
    {
        PlistNode archive(plist_new_dict());
        plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_t objects = plist_new_array();
        for (PlistNode& object : m_objects)
            plist_array_append_item(objects, object.release());
        plist_dict_set_item(archive.get(), "$objects", objects);
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", plist_new_uid(root));
        plist_dict_set_item(archive.get(), "$top", top);
        plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
        return archive;
    }

private:
    uint64_t append(PlistNode node)
    {
        m_objects.push_back(std::move(node));
        return m_objects.size() - 1;
    }

    Result<uint64_t> encodeString(const std::string& text)
    {
        if (auto it = m_strings.find(text); it != m_strings.end())
            return it->second;
        if (text.find('\0') != std::string::npos)
            return Error {kCocoaErrorDomain, kCoderInvalidValueError, "Strings holding a NUL character cannot be archived"};
        uint64_t uid = append(PlistNode(plist_new_string(text.c_str())));
        m_strings.emplace(text, uid);
        return uid;
    }

    // Reserves the object's place first, so that it precedes its fields as
    // in the platform's archives, and refers to its class last.
    template<typename Fill>
    Result<uint64_t> addObject(const char* className, Fill&& fill)
    {
        uint64_t uid = append(PlistNode(plist_new_dict()));
        plist_t object = m_objects[uid].get();
        if (auto filled = fill(object); !filled)
            return filled.error();
        plist_dict_set_item(object, "$class", plist_new_uid(classUID(className)));
        return uid;
    }

    Result<void> encodeList(plist_t object, const char* key, const std::vector<Value>& values, size_t depth)
    {
        std::vector<uint64_t> uids;
        uids.reserve(values.size());
        for (const Value& element : values) {
            auto uid = encode(element, depth + 1);
            if (!uid)
                return uid.error();
            uids.push_back(*uid);
        }
        plist_t list = plist_new_array();
        for (uint64_t uid : uids)
            plist_array_append_item(list, plist_new_uid(uid));
        plist_dict_set_item(object, key, list);
        return {};
    }

    uint64_t classUID(const std::string& name)
    {
        if (auto it = m_classes.find(name); it != m_classes.end())
            return it->second;
        PlistNode entry(plist_new_dict());
        plist_dict_set_item(entry.get(), "$classname", plist_new_string(name.c_str()));
        plist_t classes = plist_new_array();
        plist_array_append_item(classes, plist_new_string(name.c_str()));
        plist_array_append_item(classes, plist_new_string("NSObject"));
        plist_dict_set_item(entry.get(), "$classes", classes);
        uint64_t uid = append(std::move(entry));
        m_classes.emplace(name, uid);
        return uid;
    }

    std::vector<PlistNode> m_objects;
    std::map<std::string, uint64_t> m_strings;
    std::map<std::string, uint64_t> m_classes;
    std::optional<uint64_t> m_null;
};

} // namespace

Result<Data> KeyedArchiver::archivedData(const Value& root, PropertyListFormat format)
{
    if (auto object = firstObject(root))
        return Error {kCocoaErrorDomain, kCoderInvalidValueError, objectRefusal(*object, "archive")};
    ArchiveBuilder builder;
    auto rootUID = builder.encode(root, 0);
    if (!rootUID)
        return rootUID.error();
    PlistNode archive = builder.finish(*rootUID);
    return serializePlist(archive.get(), format);
}

} // namespace platform::foundation
