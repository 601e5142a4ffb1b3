#include "platform/Foundation/GeometryDictionaries.h"

namespace platform::foundation {

namespace {

std::optional<CGFloat> geometryNumber(const Dictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

} // namespace

Dictionary rectDictionaryRepresentation(CGRect rect)
{
    return Dictionary {{"X", Value(rect.origin.x)}, {"Y", Value(rect.origin.y)}, {"Width", Value(rect.size.width)},
        {"Height", Value(rect.size.height)}};
}

std::optional<CGRect> rectFromDictionaryRepresentation(const Dictionary& dictionary)
{
    const std::optional<CGFloat> x = geometryNumber(dictionary, "X");
    const std::optional<CGFloat> y = geometryNumber(dictionary, "Y");
    const std::optional<CGSize> size = sizeFromDictionaryRepresentation(dictionary);
    if (!x || !y || !size)
        return std::nullopt;
    return CGRectMake(*x, *y, size->width, size->height);
}

Dictionary sizeDictionaryRepresentation(CGSize size)
{
    return Dictionary {{"Width", Value(size.width)}, {"Height", Value(size.height)}};
}

std::optional<CGSize> sizeFromDictionaryRepresentation(const Dictionary& dictionary)
{
    const std::optional<CGFloat> width = geometryNumber(dictionary, "Width");
    const std::optional<CGFloat> height = geometryNumber(dictionary, "Height");
    if (!width || !height)
        return std::nullopt;
    return CGSizeMake(*width, *height);
}

} // namespace platform::foundation
