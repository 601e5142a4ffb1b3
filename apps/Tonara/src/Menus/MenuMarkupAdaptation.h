// The markup of a menu row adapted for life in a menu: a lighter track fill, highlighted variants of the content
// colour, tool tips read as help, and a root that takes the row's size.
#pragma once

// Each rewrite walks the whole tree and changes only the keys it names;
// values of unexpected kinds are left as they are. Main thread.
//
//     QXMarkupNode row = adaptMarkupForMenu(markup.root);

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

// A painter filled with the row controls' standard track colour takes the lighter one menus use.
QXMarkupNode adaptingTrackFillForMenu(const QXMarkupNode& node);
// The fore and text painters drawing in the content colour get "menuHighlighted" variants in the highlighted one.
QXMarkupNode addingMenuHighlightVariants(const QXMarkupNode& node);
// Tool tips become help unless help is given; other tool-tip keys are dropped.
QXMarkupNode movingToolTipsToHelp(const QXMarkupNode& node);
// A colour info naming the palette's "content".
bool isContentColor(const MarkupValue& value);

// The three rewrites in order, and the root made resizable both ways.
QXMarkupNode adaptMarkupForMenu(const QXMarkupNode& root);

// The colours of the adaptation.
const QXMarkupColor& standardRowControlTrackFill();
const QXMarkupColor& menuTrackFill();
const QXMarkupColor& menuHighlightContentColor();
