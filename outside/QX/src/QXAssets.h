// QXAssets: the named images bundles bring, with variants per style.
#pragma once

// A bundle's assets are the image files of its "Contents/Resources/Assets"
// folder (or of "Assets" in the bundle's own folder): "knob.png" is the asset
// "knob", "knob~dark.png" its variant for the style "dark". A bundle loaded
// later replaces the names it shares with earlier ones. Code registers
// images of its own by name (addImage), a later one under a name replacing
// the earlier; every such call is recorded, in order. Any thread.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Result.h"

struct QXAsset {
    std::string name;
    std::string path;
    std::string style;  // Empty for the plain image.
    bool operator==(const QXAsset&) const = default;
};

class QXAssets {
public:
    static constexpr size_t kMaxAssetsPerBundle = 10000;

    // The number of images found; an error when the bundle has no assets
    // folder or holds more than the limit (then nothing is taken).
    [[nodiscard]] static platform::Result<size_t> loadAssetsFromBundle(const std::string& bundlePath);
    // The variant of the first of `styles` that has one, else the plain image, else nothing.
    static std::optional<QXAsset> imageForName(const std::string& name, const std::vector<std::string>& styles = {});

    static void addImage(platform::graphics::Image image, const std::string& name);
    // The image added last under `name`, or nothing.
    static std::optional<platform::graphics::Image> addedImageNamed(const std::string& name);
    // The names of the addImage calls so far, in order, repeats included.
    static std::vector<std::string> addedImageCalls();

    // The names of the added images drawn tinted so far (image painters note
    // each template image they draw by name): the theme flushes their tinted
    // forms when its colours change. Names stay for the process.
    static void addTintedImageName(const std::string& name);
    static std::set<std::string> tintedImageNames();
};
