// QXMarkupButtonFaces: the painters the primitives' buttons and pop-up faces draw their titles with.
#pragma once

#include "MarkupInfoValues.h"
#include "QXMarkupPainter.h"

namespace QXMarkupButtonFaces {

// A one-line title in the catalogue colour `colour`, vertically centred,
// truncated at its tail, its weight the named weight nearest `fontWeight`.
QXMarkupPainter labelPainter(const char* colour, double fontSize, double fontWeight, double horizontalAlign);
// A plain painter that draws nothing of its own, as an attribute value.
MarkupValue emptyPainter();

} // namespace QXMarkupButtonFaces
