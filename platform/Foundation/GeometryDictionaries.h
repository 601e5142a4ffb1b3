// GeometryDictionaries: rectangles and sizes as the platform's dictionaries of numbers ("X", "Y", "Width",
// "Height"), the form stored records keep geometry in.
#pragma once

// Reading takes only numbers: a Bool, a text or a missing entry makes the
// whole dictionary no rectangle (or size), so a damaged record places
// nothing rather than a window at the origin.
//
//     Dictionary stored = rectDictionaryRepresentation(window.frame());
//     std::optional<CGRect> frame = rectFromDictionaryRepresentation(stored);

#include <optional>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"

namespace platform::foundation {

Dictionary rectDictionaryRepresentation(CGRect rect);
std::optional<CGRect> rectFromDictionaryRepresentation(const Dictionary& dictionary);

Dictionary sizeDictionaryRepresentation(CGSize size);
std::optional<CGSize> sizeFromDictionaryRepresentation(const Dictionary& dictionary);

} // namespace platform::foundation
