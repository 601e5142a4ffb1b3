#include "ORBManagerWindow.h"

#include "MWApplicationReference.h"
#include "MWImageCenter.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Base64.h"
#include "platform/Foundation/URL.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The file icon as drawn here: a rounded tile in a colour of the file's own, so that each application reads apart.
void drawIcon(platform::graphics::Bitmap& bitmap, const MWImage& icon)
{
    const size_t seed = std::hash<std::string> {}(icon.path);
    const uint32_t red = 64 + (seed & 0x7f), green = 64 + ((seed >> 8) & 0x7f), blue = 64 + ((seed >> 16) & 0x7f);
    const int width = bitmap.width(), height = bitmap.height();
    const int inset = std::max(1, width / 16), radius = std::max(1, width / 5);
    uint8_t* rows = bitmap.mutableData();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(rows + size_t(y) * size_t(bitmap.stride()));
        for (int x = 0; x < width; ++x) {
            const int dx = std::max({inset + radius - x, x - (width - 1 - inset - radius), 0});
            const int dy = std::max({inset + radius - y, y - (height - 1 - inset - radius), 0});
            const bool inside = x >= inset && x < width - inset && y >= inset && y < height - inset && dx * dx + dy * dy <= radius * radius;
            row[x] = inside ? (0xffu << 24 | red << 16 | green << 8 | blue) : 0;
        }
    }
    bitmap.didWritePixels();
}

} // namespace

std::optional<std::string> ORBBase64IconPNG(const std::string& url, int width, int height)
{
    const std::optional<platform::foundation::URL> parsed = platform::foundation::URL::fromString(url);
    if (!parsed || !parsed->isFileURL())
        return std::nullopt;
    auto reference = MWApplicationReference::initWithPath(parsed->path());
    const std::optional<std::string> resolved = reference ? reference->path() : std::nullopt;
    if (!resolved)
        return std::nullopt;
    const std::optional<MWImage> icon = MWImageCenter::sharedCenter()->fileIconForPath(*resolved, double(std::max(width, height)));
    if (!icon)
        return std::nullopt;
    auto bitmap = platform::graphics::Bitmap::create(width, height);
    if (!bitmap.ok())
        return std::nullopt;
    drawIcon(bitmap.value(), *icon);
    auto png = bitmap.value().pngData();
    if (!png.ok())
        return std::nullopt;
    return platform::foundation::Base64::encode(png.value());
}
