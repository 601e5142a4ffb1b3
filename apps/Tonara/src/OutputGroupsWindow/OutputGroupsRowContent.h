// OutputGroupsRowContent: the icon and name that the Output Groups window's group rows and member rows show.
#pragma once

// Each binds to its row's model: "iconImage" (a spinner in its place while
// "deviceConnecting" holds) and "name". The group row's name lets clicks
// through to the row and is padded 10 points at either end; the member
// row's name may shrink to nothing. Both stretch on both axes. Pure
// builders; main thread, as all markup is built.

#include "QXMarkupNode.h"

QXMarkupNode makeGroupRowContent();
QXMarkupNode makeMemberRowContent();
