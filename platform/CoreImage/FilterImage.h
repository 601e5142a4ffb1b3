// platform::filters::FilterImage: premultiplied pixels placed in an extent, optionally clamped to reach everywhere.
#pragma once

// The values filters take and give. Samples are floats 0 to 1, premultiplied,
// row by row: four channels (red, green, blue, alpha) or one (alpha only).
// The extent is where the pixels lie, in whole pixels, y downwards; outside
// it an image is transparent, unless it was clamped, when every point
// outside takes the value of the nearest edge pixel (so that a blur near the
// edge does not pull in transparency and darken). Sides are bounded by
// kMaxSide and the pixel count by kMaxPixels, so sizes from elsewhere cannot
// make it allocate without limit. Values: any thread may read a shared one.
//
//     auto image = FilterImage::create(32, 32, FilterImage::Channels::RGBA);
//     image->setSample(16, 16, 3, 1.0f);

#include <cstdint>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

namespace platform::filters {

inline constexpr const char* kFilterErrorDomain = "platform.filters";

class FilterImage {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(1) << 24;
    enum class Channels { Alpha = 1, RGBA = 4 };

    // Transparent, its extent at (x, y); an error for a side outside 1 to
    // kMaxSide or more than kMaxPixels pixels.
    [[nodiscard]] static Result<FilterImage> create(int width, int height, Channels channels, int x = 0, int y = 0);

    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    CGRect extent() const { return CGRectMake(m_x, m_y, m_width, m_height); }
    Channels channels() const { return m_channels; }
    int channelCount() const { return static_cast<int>(m_channels); }
    bool isClamped() const { return m_clamped; }

    // At (x, y) in the extent's coordinates; outside it, 0, or the nearest edge pixel's once clamped.
    float sample(int x, int y, int channel) const;
    // Alpha is always the last channel.
    float alpha(int x, int y) const { return sample(x, y, channelCount() - 1); }
    // Inside the extent only; outside, nothing changes.
    void setSample(int x, int y, int channel, float value);
    float* row(int y) { return m_samples.data() + size_t(y) * size_t(m_width) * size_t(channelCount()); }
    const float* row(int y) const { return m_samples.data() + size_t(y) * size_t(m_width) * size_t(channelCount()); }

    // The same pixels, reaching everywhere.
    FilterImage clampedToExtent() const;
    // The pixels of `rect` (rounded out to whole pixels): of exactly that size
    // when clamped, else the part of it the extent covers; an error when
    // nothing is left or the size is past the bounds.
    [[nodiscard]] Result<FilterImage> croppedTo(CGRect rect) const;

    // The sum of every alpha sample in the extent.
    double totalAlpha() const;

private:
    FilterImage(int x, int y, int width, int height, Channels channels);

    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    Channels m_channels = Channels::RGBA;
    bool m_clamped = false;
    std::vector<float> m_samples;
};

} // namespace platform::filters
