// QXInfoPoint: a point an info holds under a key, as markup writes points.
#pragma once

// A point is a dictionary {"x": …, "y": …} (a missing coordinate is 0) or an
// array of two numbers; anything else under the key, or no key, gives the
// default. Any thread that may read the info.

#include <string_view>

#include "platform/Foundation/Geometry.h"

class QXInfo;

CGPoint pointForKey(const QXInfo& info, std::string_view key, CGPoint defaultValue);
