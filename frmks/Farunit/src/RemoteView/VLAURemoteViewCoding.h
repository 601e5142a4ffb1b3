// VLAURemoteViewCoding: objects of the remote view's classes as values that cross the connection, geometry in its wire
// form, and secure decoding of what arrives against the classes a message admits.
#pragma once

#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// An object of a class other than the property-list ones travels as a
// dictionary whose "$class" entry names its class, beside its coder keys. A
// plain dictionary never has that key: the encoders below refuse one.
//
// Decoding is secure: VLAURemoteViewCheckValue() admits a value only when
// its class, and the class of every element of its collections, is in the
// set the message allows for it, and an object of one of our classes only
// when its class's own check of its fields passes. A class name that nobody
// registered is refused whatever the set says.
using VLAURemoteViewClassSet = std::set<std::string, std::less<>>;

inline constexpr const char* VLAURemoteViewClassKey = "$class";

// The class a value travels as: "NSNull", "NSNumber" (numbers and
// booleans), "NSString", "NSData", "NSDate", "NSURL", "NSError", "NSArray",
// "NSSet", "NSOrderedSet", "NSDictionary", or an object's "$class".
std::string VLAURemoteViewClassOf(const platform::foundation::Value& value);

// Null (nil) passes every set. Errors are kCocoaErrorDomain,
// kCoderReadCorruptError, naming the class that was refused.
[[nodiscard]] platform::Result<void> VLAURemoteViewCheckValue(const platform::foundation::Value& value,
    const VLAURemoteViewClassSet& allowed);

// The check of one object class's fields, given the whole object.
using VLAURemoteViewClassCheck = std::function<platform::Result<void>(const platform::foundation::Dictionary&)>;
// Adds a class that may travel. Any thread; a name registered twice keeps the first check.
void VLAURemoteViewRegisterClass(std::string name, VLAURemoteViewClassCheck check);
bool VLAURemoteViewClassIsRegistered(std::string_view name);

// The object's "$class", or nothing for any other value.
std::optional<std::string> VLAURemoteViewObjectClass(const platform::foundation::Value& value);
// A new object of `className` with no fields yet.
platform::foundation::Dictionary VLAURemoteViewObject(std::string_view className);

// Geometry travels as arrays of numbers: a point [x, y], a size [w, h], a
// rectangle [x, y, w, h], edge insets [top, left, bottom, right]. A reader
// answers nothing unless the array has exactly that many finite numbers.
struct VLAUEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const VLAUEdgeInsets&) const = default;
};
platform::foundation::Value VLAURemoteViewEncodePoint(CGPoint point);
platform::foundation::Value VLAURemoteViewEncodeSize(CGSize size);
platform::foundation::Value VLAURemoteViewEncodeRect(CGRect rect);
platform::foundation::Value VLAURemoteViewEncodeInsets(VLAUEdgeInsets insets);
std::optional<CGPoint> VLAURemoteViewDecodePoint(const platform::foundation::Value& value);
std::optional<CGSize> VLAURemoteViewDecodeSize(const platform::foundation::Value& value);
std::optional<CGRect> VLAURemoteViewDecodeRect(const platform::foundation::Value& value);
std::optional<VLAUEdgeInsets> VLAURemoteViewDecodeInsets(const platform::foundation::Value& value);

// NSColor: "red", "green", "blue", "alpha", each a number from 0 to 1.
platform::foundation::Value VLAURemoteViewEncodeColor(const platform::graphics::Color& color);
std::optional<platform::graphics::Color> VLAURemoteViewDecodeColor(const platform::foundation::Value& value);
// NSAppearance: "name", a non-empty string.
platform::foundation::Value VLAURemoteViewEncodeAppearance(std::string_view name);
std::optional<std::string> VLAURemoteViewDecodeAppearance(const platform::foundation::Value& value);

// NSCursor: "name", the cursor's name.
platform::foundation::Value VLAURemoteViewEncodeCursor(std::string_view name);
std::optional<std::string> VLAURemoteViewDecodeCursor(const platform::foundation::Value& value);

// NSValue: "type", the type encoding, and "bytes", the value's bytes, whose
// count must be that of the type. Known types: a point, size, rectangle,
// edge insets and an audit token.
inline constexpr const char* VLAUValueTypeEdgeInsets = "{NSEdgeInsets=dddd}";
inline constexpr const char* VLAUValueTypeAuditToken = "{?=[8I]}";
inline constexpr const char* VLAUValueTypeSize = "{CGSize=dd}";
inline constexpr const char* VLAUValueTypePoint = "{CGPoint=dd}";
inline constexpr const char* VLAUValueTypeRect = "{CGRect={CGPoint=dd}{CGSize=dd}}";
platform::foundation::Value VLAURemoteViewEncodeNSValue(std::string_view type, std::span<const uint8_t> bytes);
platform::foundation::Value VLAURemoteViewEncodeInsetsValue(VLAUEdgeInsets insets);
struct VLAURemoteViewNSValue {
    std::string type;
    std::vector<uint8_t> bytes;
};
std::optional<VLAURemoteViewNSValue> VLAURemoteViewDecodeNSValue(const platform::foundation::Value& value);
std::optional<VLAUEdgeInsets> VLAURemoteViewDecodeInsetsValue(const platform::foundation::Value& value);

// Readers of one coder key of an object, by its coding; a missing key gives
// the type's zero, a key of the wrong kind an error (a forged object is
// refused rather than half read).
[[nodiscard]] platform::Result<int64_t> VLAURemoteViewReadInteger(const platform::foundation::Dictionary& object,
    std::string_view key);
[[nodiscard]] platform::Result<double> VLAURemoteViewReadDouble(const platform::foundation::Dictionary& object,
    std::string_view key);
[[nodiscard]] platform::Result<bool> VLAURemoteViewReadBool(const platform::foundation::Dictionary& object,
    std::string_view key);
// A string or nil.
[[nodiscard]] platform::Result<std::optional<std::string>> VLAURemoteViewReadString(
    const platform::foundation::Dictionary& object, std::string_view key);
// An object of the allowed classes (checked through VLAURemoteViewCheckValue), null when absent.
[[nodiscard]] platform::Result<platform::foundation::Value> VLAURemoteViewReadObject(
    const platform::foundation::Dictionary& object, std::string_view key, const VLAURemoteViewClassSet& allowed);
// Reads an object's coder keys into fields, remembering the first key of
// the wrong kind; the decoder then answers that error.
class VLAURemoteViewFieldReader {
public:
    explicit VLAURemoteViewFieldReader(const platform::foundation::Dictionary& object) : m_object(object) { }

    template<typename T>
    void integer(std::string_view key, T& field)
    {
        if (auto read = VLAURemoteViewReadInteger(m_object, key))
            field = T(*read);
        else
            fail(read.error());
    }
    void real(std::string_view key, double& field);
    void flag(std::string_view key, bool& field);
    void text(std::string_view key, std::optional<std::string>& field);
    const std::optional<platform::Error>& error() const { return m_error; }

private:
    void fail(const platform::Error& error)
    {
        if (!m_error)
            m_error = error;
    }
    const platform::foundation::Dictionary& m_object;
    std::optional<platform::Error> m_error;
};

// A decoding error naming what is wrong.
platform::Error VLAURemoteViewDecodingError(std::string_view what);

// The platform's texts of geometry: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
std::string VLAURemoteViewStringFromPoint(CGPoint point);
std::string VLAURemoteViewStringFromSize(CGSize size);
std::string VLAURemoteViewStringFromRect(CGRect rect);
// A size written as "{w, h}" (spaces around either number allowed); none for
// other text or for a negative or non-finite component.
std::optional<CGSize> VLAURemoteViewSizeFromString(std::string_view text);
