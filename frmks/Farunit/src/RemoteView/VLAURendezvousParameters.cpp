// VLAURendezvousParameters: the coder keys and their checks.
#include "VLAURendezvousParameters.h"

#include <cstdio>

using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::Value;

const VLAURemoteViewClassSet& VLAURendezvousParameters::frameGlassClasses()
{
    static const VLAURemoteViewClassSet classes {"NSDictionary", "NSString", "NSNumber", "NSColor"};
    return classes;
}

const VLAURemoteViewClassSet& VLAURendezvousParameters::propertiesClasses()
{
    static const VLAURemoteViewClassSet classes {"NSDictionary", "NSString", "NSNumber", "NSData"};
    return classes;
}

Value VLAURendezvousParameters::encode() const
{
    Dictionary object = VLAURemoteViewObject(className);
    object.set("kind", Value(kind));
    object.set("keyness", Value(keyness));
    object.set("contentRect", VLAURemoteViewEncodeRect(contentRect));
    object.set("styleMask", Value(styleMask));
    if (parentIdentifier)
        object.set("parentIdentifier", Value(*parentIdentifier));
    if (identifier)
        object.set("identifier", Value(*identifier));
    object.set("hasFullSizeContent", Value(hasFullSizeContent));
    object.set("windowLevel", Value(windowLevel));
    object.set("ordered", Value(ordered));
    object.set("critical", Value(critical));
    object.set("hasShadow", Value(hasShadow));
    object.set("cornerRadius", Value(cornerRadius));
    if (backgroundColor)
        object.set("backgroundColor", VLAURemoteViewEncodeColor(*backgroundColor));
    object.set("opaque", Value(opaque));
    if (title)
        object.set("title", Value(*title));
    if (appearanceName)
        object.set("appearanceName", Value(*appearanceName));
    if (!frameGlass.isNull())
        object.set("frameGlass", frameGlass);
    if (!properties.isNull())
        object.set("properties", properties);
    return Value(std::move(object));
}

Result<VLAURendezvousParameters> VLAURendezvousParameters::decode(const Value& value)
{
    if (VLAURemoteViewObjectClass(value) != className)
        return VLAURemoteViewDecodingError(std::string("object for ") + className);
    const Dictionary& object = *value.dictionary();
    VLAURendezvousParameters parameters;
#define READ(field, reader, key, cast)                                  \
    do {                                                                \
        auto read = reader(object, key);                                \
        if (!read)                                                      \
            return read.error();                                        \
        parameters.field = cast(*read);                                 \
    } while (false)
    READ(kind, VLAURemoteViewReadInteger, "kind", int64_t);
    READ(keyness, VLAURemoteViewReadInteger, "keyness", int64_t);
    READ(styleMask, VLAURemoteViewReadInteger, "styleMask", uint64_t);
    READ(parentIdentifier, VLAURemoteViewReadString, "parentIdentifier", );
    READ(identifier, VLAURemoteViewReadString, "identifier", );
    READ(hasFullSizeContent, VLAURemoteViewReadBool, "hasFullSizeContent", bool);
    READ(windowLevel, VLAURemoteViewReadInteger, "windowLevel", int64_t);
    READ(ordered, VLAURemoteViewReadInteger, "ordered", int64_t);
    READ(critical, VLAURemoteViewReadBool, "critical", bool);
    READ(hasShadow, VLAURemoteViewReadBool, "hasShadow", bool);
    READ(cornerRadius, VLAURemoteViewReadDouble, "cornerRadius", double);
    READ(opaque, VLAURemoteViewReadBool, "opaque", bool);
    READ(title, VLAURemoteViewReadString, "title", );
    READ(appearanceName, VLAURemoteViewReadString, "appearanceName", );
#undef READ
    if (const Value* rect = object.find("contentRect")) {
        auto decoded = VLAURemoteViewDecodeRect(*rect);
        if (!decoded)
            return VLAURemoteViewDecodingError("contentRect");
        parameters.contentRect = *decoded;
    }
    if (const Value* color = object.find("backgroundColor"); color && !color->isNull()) {
        auto decoded = VLAURemoteViewDecodeColor(*color);
        if (!decoded)
            return VLAURemoteViewDecodingError("backgroundColor");
        parameters.backgroundColor = *decoded;
    }
    // Each dictionary is an object of class NSDictionary holding its own set.
    auto dictionary = [&](const char* key, const VLAURemoteViewClassSet& classes, Value& field) -> Result<void> {
        auto read = VLAURemoteViewReadObject(object, key, classes);
        if (!read)
            return read.error();
        if (!read->isNull() && VLAURemoteViewClassOf(*read) != "NSDictionary")
            return VLAURemoteViewDecodingError(key);
        field = *read;
        return {};
    };
    if (auto read = dictionary("frameGlass", frameGlassClasses(), parameters.frameGlass); !read)
        return read.error();
    if (auto read = dictionary("properties", propertiesClasses(), parameters.properties); !read)
        return read.error();
    return parameters;
}

std::string VLAURendezvousParameters::description() const
{
    char head[96];
    std::snprintf(head, sizeof head, "<%s: %p kind=%ld identifier=", className, static_cast<const void*>(this),
        long(kind));
    return head + identifier.value_or("(null)") + " rect=" + VLAURemoteViewStringFromRect(contentRect) + ">";
}
