// TNQXSymbolPainting: what the symbol painters share: the painter's whole rectangle found from its content's.
#pragma once

#include "platform/Foundation/Geometry.h"

#include "QXInfo.h"

// The rectangle drawInRect() was handed, from the content rectangle it made of it by taking off `insets`.
inline CGRect painterRectAround(CGRect content, const QXEdgeInsets& insets)
{
    return CGRectMake(content.origin.x - insets.left, content.origin.y - insets.top,
        content.size.width + insets.left + insets.right, content.size.height + insets.top + insets.bottom);
}
