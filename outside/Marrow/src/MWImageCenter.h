// MWImageCenter: file icons, as descriptors of which file's icon at which size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a view draws: the icon of `path` at `size` points square, or, for an
// image made from encoded bytes (an ICO file), those bytes, with no path.
struct MWImage {
    std::string path;
    double size = 0;
    std::shared_ptr<const std::vector<uint8_t>> data {};
    bool operator==(const MWImage&) const = default;
};

// Any thread.
class MWImageCenter {
public:
    static constexpr double kDefaultIconSize = 32;

    static MWImageCenter* sharedCenter();

    // Nothing when no file is at the path or the size is not positive.
    std::optional<MWImage> fileIconForPath(const std::string& path, double size) const;
    std::optional<MWImage> fileIconForPath(const std::string& path) const { return fileIconForPath(path, kDefaultIconSize); }

private:
    MWImageCenter() = default;
};
