// platform::graphics::SystemSymbols: the system's symbol images by name, and their drawing.
#pragma once

// The catalogue knows the device, speaker, battery, menu and arrangement symbols the system's code asks
// for; tests add or remove names to model a system that has a symbol or
// lacks it. Symbols are drawn as vector art in the fill colour, fitted into
// a rectangle with their aspect kept. Any thread (the catalogue is locked).

#include <string>
#include <string_view>

#include "platform/Foundation/Geometry.h"

namespace platform::graphics {

class DrawingContext;

class SystemSymbols {
public:
    static bool contains(std::string_view name);
    static void add(const std::string& name);
    static void remove(std::string_view name);
    // Back to the catalogue the system ships.
    static void reset();

    // Draws the symbol in the context's fill colour; a name without art of its own is drawn as a filled circle.
    static void draw(DrawingContext& context, std::string_view name, CGRect rect);
    // A symbol's art in layers a palette colours apart: how many (1 for most), and one of them alone, placed as
    // draw() places the whole; a layer the symbol lacks draws nothing.
    static int layerCount(std::string_view name);
    static void drawLayer(DrawingContext& context, std::string_view name, CGRect rect, int layer);
    // What assistive technologies read for the symbol ("speaker"); empty for a name that has no description.
    static std::string accessibilityDescription(std::string_view name);
    // The symbol's art at `pointSize`: as high as the point size, as wide as its aspect makes it.
    static CGSize naturalSize(std::string_view name, double pointSize);
};

} // namespace platform::graphics
