// ApplicationColours: the colours the application ships in its catalogue, by name.
#pragma once

// The platform reads named colours from the application's catalogue, which
// the application hands over once (installApplicationColourCatalogue); the
// palette, the theme and the preferences' icon colours all start from it.
// Any thread.

#include <optional>
#include <string_view>

#include "platform/AppKit/ColorCatalog.h"

// A light, a dark and two high-contrast values for each catalogue name, Tonara's own.
platform::appkit::ColorCatalog::Colors applicationColourCatalogue();
// Hands the application's catalogue to the platform, once per process; later calls do nothing.
void installApplicationColourCatalogue();
// The catalogue's colour of that name, the catalogue installed first; none for a name it lacks.
std::optional<platform::appkit::DynamicColor> applicationColourNamed(std::string_view name);
