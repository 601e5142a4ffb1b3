// platform::graphics::Image: an image a view can show: a system symbol by name, or a bitmap.
#pragma once

// A value: copies share the bitmap. Two images are equal when they are the
// same symbol or share the same bitmap. Any thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"

namespace platform::graphics {

class Image {
public:
    // Nothing when the system has no symbol of that name (SystemSymbols).
    static std::optional<Image> systemSymbol(const std::string& name);
    static Image bitmap(std::shared_ptr<const Bitmap> bitmap);

    bool isSymbol() const { return !m_bitmap; }
    const std::string& symbolName() const { return m_symbolName; }
    const std::shared_ptr<const Bitmap>& bitmapData() const { return m_bitmap; }

    friend bool operator==(const Image&, const Image&) = default;

private:
    Image() = default;
    std::string m_symbolName;
    std::shared_ptr<const Bitmap> m_bitmap;
};

} // namespace platform::graphics
