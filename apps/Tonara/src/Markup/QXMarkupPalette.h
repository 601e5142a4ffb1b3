// QXMarkupPalette: the named colour palette built from the catalogue, system and fixed colours, and its one registration with the runtime.
#pragma once

// The palette (QXMarkupColor::named()) is built once, the first time
// anything needs it. Catalogue and system colours are read under the light
// and the dark look, their high-contrast forms while the workspace asks for
// more contrast (asked afresh for each colour); a colour that cannot be read
// turns its entry magenta in both looks. Entries derived from another are
// added only when that entry exists.
//
// Built from any thread; registered on the main thread, at start.
//
//     registerNamedColourPalette();   // every name usable as {"+": name} in markup

#include <string>
#include <vector>

#include "platform/AppKit/ColorCatalog.h"

#include "QXMarkupColor.h"
#include "ApplicationColours.h"

// A new palette from the catalogue, the system colours and the contrast setting as they are now.
QXMarkupColor::Palette buildNamedColourPalette();
// Adds the derived, system and fixed entries, in their order, to a palette of catalogue entries.
void addDerivedPaletteEntries(QXMarkupColor::Palette& palette);
// The catalogue names read into the palette, in the order they are read.
const std::vector<std::string>& paletteCatalogueNames();
// Hands the palette's infos to the runtime's named infos, then registers the
// template images "favorite" and "chevron". Once per process; later calls do nothing.
void registerNamedColourPalette();

