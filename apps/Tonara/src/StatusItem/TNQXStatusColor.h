// statusColor: the menu bar's catalogue colour of a name under the appearance the item is drawn in.
#pragma once

// A name the catalogue lacks, or a colour that has no Display P3 form (a
// pattern), reads as white on a dark appearance and black on a light one
// (black too for an appearance that matches neither). Any thread.
//
//     auto ink = statusColor("statusItem", *Appearance::currentDrawingAppearance());

#include <string_view>

#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/Color.h"

platform::graphics::Color statusColor(std::string_view name, const platform::appkit::Appearance& appearance);

// The same under the calling thread's drawing appearance.
platform::graphics::Color statusColor(std::string_view name);
