// QXMarkupButtonFaces: the painters the primitives' buttons and pop-up faces draw their titles with, and what every wrapping button writes.
#pragma once

#include "MarkupInfoValues.h"
#include "QXMarkupPainter.h"

struct QXMarkupNode;

namespace QXMarkupButtonFaces {

// A one-line title in the catalogue colour `colour`, vertically centred,
// truncated at its tail, its weight the named weight nearest `fontWeight`.
QXMarkupPainter labelPainter(const char* colour, double fontSize, double fontWeight, double horizontalAlign);
// A plain painter that draws nothing of its own, as an attribute value.
MarkupValue emptyPainter();
// The node with no title of its own and plain back and fore painters, so that what it draws is its content.
QXMarkupNode untitledWithPlainPainters(const QXMarkupNode& node);
// The content of a button that takes every click meant for it: out of hit
// testing with all it holds (installing the run time that reads the key).
QXMarkupNode contentOutOfHitTesting(const QXMarkupNode& content);

} // namespace QXMarkupButtonFaces
