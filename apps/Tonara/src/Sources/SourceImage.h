// SourceImage: a source's icon: a named image asset, a system symbol or an application's icon, at a size.
#pragma once

#include <functional>
#include <optional>

#include "MWImageCenter.h"
#include "QXAssets.h"
#include "platform/CoreGraphics/Image.h"

inline constexpr double kSourceSmallIconSize = 16;
inline constexpr double kSourceMediumIconSize = 32;

// Neither asset nor symbol: the empty image of that size.
struct SourceImage {
    std::optional<QXAsset> asset;
    std::optional<platform::graphics::Image> symbol;
    double size = 0;
    bool isTemplate = false;

    std::optional<MWImage> appIcon {};

    bool isEmpty() const { return !asset && !symbol && !appIcon; }
    static SourceImage empty(double size) { return SourceImage{std::nullopt, std::nullopt, size, false}; }
    // The same image drawn at another size (one bitmap per screen scale); a size that is not positive changes nothing.
    SourceImage rasterizedForScreens(double newSize) const
    {
        SourceImage image = *this;
        if (newSize > 0)
            image.size = newSize;
        return image;
    }
    bool operator==(const SourceImage&) const = default;
};

// The icon of a model at a requested size, for views other than the row.
struct ModelIconProvider {
    std::function<SourceImage(double size)> imageAt = [](double) { return SourceImage::empty(kSourceSmallIconSize); };
};
