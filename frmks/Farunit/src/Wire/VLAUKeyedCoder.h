// VLAUKeyedCoder: the keyed form of the classes that cross between the application and the unit host.
#pragma once

// An archive is a dictionary: "$class" names the class, every other key is a
// field. A listener endpoint cannot live in a value, so it travels beside the
// archive and its field holds {"$endpoint": index}. A nested object is a
// dictionary of the same shape sharing the endpoint list.
//
// Decoding is secure: an object field is taken only when it, and everything
// inside it, is of one of the classes the reader names; otherwise the field
// reads as missing. Any thread.

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"
#include "platform/XPC/XPCTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VLAUKeyedArchive {
    platform::foundation::Value root; // A dictionary with "$class".
    std::vector<platform::xpc::Endpoint> endpoints;

    // The class the archive names; empty when it names none.
    std::string className() const;
};

class VLAUKeyedEncoder {
public:
    explicit VLAUKeyedEncoder(std::string className);

    void encodeObject(std::string_view key, platform::foundation::Value value);
    void encodeBool(std::string_view key, bool value);
    void encodeDouble(std::string_view key, double value);
    // "{{x, y}, {w, h}}" and "{w, h}", the platform's texts of geometry.
    void encodeRect(std::string_view key, const CGRect& rect);
    void encodeSize(std::string_view key, const CGSize& size);
    void encodeEndpoint(std::string_view key, const platform::xpc::Endpoint& endpoint);
    // A nested object, whose endpoints join this archive's.
    void encodeArchive(std::string_view key, VLAUKeyedArchive nested);

    VLAUKeyedArchive finish() &&;

private:
    platform::foundation::Dictionary m_fields;
    std::vector<platform::xpc::Endpoint> m_endpoints;
};

class VLAUKeyedDecoder {
public:
    // Null when the archive is no dictionary of `className`.
    static std::optional<VLAUKeyedDecoder> forClass(const VLAUKeyedArchive& archive, std::string_view className);

    bool containsValueForKey(std::string_view key) const;
    // The field when it and all it holds are of `classes` ("NSString",
    // "NSNumber", "NSDictionary", "NSArray", "NSData", "NSDate", "NSURL").
    const platform::foundation::Value* decodeObjectOfClasses(
        std::string_view key, const std::vector<std::string_view>& classes) const;
    // Missing or of another kind: NO, 0, nothing.
    bool decodeBool(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    std::optional<CGRect> decodeRect(std::string_view key) const;
    std::optional<CGSize> decodeSize(std::string_view key) const;
    std::optional<platform::xpc::Endpoint> decodeEndpoint(std::string_view key) const;
    std::optional<VLAUKeyedArchive> decodeArchive(std::string_view key, std::string_view className) const;

private:
    VLAUKeyedDecoder(const platform::foundation::Dictionary& fields, const std::vector<platform::xpc::Endpoint>& endpoints)
        : m_fields(&fields), m_endpoints(&endpoints)
    {
    }
    const platform::foundation::Dictionary* m_fields;
    const std::vector<platform::xpc::Endpoint>* m_endpoints;
};

// Whether `value` and everything inside it is of `classes`.
bool VLAUValueIsOfClasses(const platform::foundation::Value& value, const std::vector<std::string_view>& classes);
