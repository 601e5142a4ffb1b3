// VLAURendezvousParameters: the coder keys and their checks.
#include "VLAURendezvousParameters.h"

#include <cstdio>

using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Turns a window's description into a keyed object and back, for passing between guest and host.
// encode() and decode() mirror each other through the same class name and key strings, so a field
// added to one must be added to the other or it is lost on the way. Unset optionals and null
// dictionaries are left out when encoding. The two class sets bound what the nested dictionaries
// may hold, and decode() is where they are applied.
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
    // An unset optional writes no key, which keeps "no parent" apart from an empty string, which
    // is still written.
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
    // The pointer is followed without a test of its own, so the class check has to come first.
    const Dictionary& object = *value.dictionary();
    VLAURendezvousParameters parameters;
    VLAURemoteViewFieldReader read(object);
    read.integer("kind", parameters.kind);
    read.integer("keyness", parameters.keyness);
    read.integer("styleMask", parameters.styleMask);
    read.text("parentIdentifier", parameters.parentIdentifier);
    read.text("identifier", parameters.identifier);
    read.flag("hasFullSizeContent", parameters.hasFullSizeContent);
    read.integer("windowLevel", parameters.windowLevel);
    read.integer("ordered", parameters.ordered);
    read.flag("critical", parameters.critical);
    read.flag("hasShadow", parameters.hasShadow);
    read.real("cornerRadius", parameters.cornerRadius);
    read.flag("opaque", parameters.opaque);
    read.text("title", parameters.title);
    read.text("appearanceName", parameters.appearanceName);
    // The reader holds on to a failure until asked, so one check covers the fourteen fields read
    // above.
    if (read.error())
        return *read.error();
    // A missing rectangle is accepted and leaves the zero one; a rectangle that is present but
    // unreadable fails the whole decode.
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
        // Null passes as "not sent". A bare string would satisfy the class set, which lists
        // NSString, so the top level needs this further test.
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
    // With an 18-character pointer and a 20-character number this part takes 83 characters, within
    // the 96 bytes. The identifier has no length limit, so it is joined as a string afterwards.
    std::snprintf(head, sizeof head, "<%s: %p kind=%ld identifier=", className, static_cast<const void*>(this),
        long(kind));
    return head + identifier.value_or("(null)") + " rect=" + VLAURemoteViewStringFromRect(contentRect) + ">";
}
