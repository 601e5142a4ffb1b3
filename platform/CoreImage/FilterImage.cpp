// platform::filters::FilterImage: bounded buffers, edge clamping and cropping.
#include "platform/CoreImage/FilterImage.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace platform::filters {

// Nothing is checked here, so sizes must have passed create: a negative one would turn into a huge
// size_t. Samples start at zero, which is transparent.
FilterImage::FilterImage(int x, int y, int width, int height, Channels channels)
    : m_x(x), m_y(y), m_width(width), m_height(height), m_channels(channels),
      m_samples(size_t(width) * size_t(height) * size_t(static_cast<int>(channels)), 0.0f)
{
}

Result<FilterImage> FilterImage::create(int width, int height, Channels channels, int x, int y)
{
    // The product is taken in 64 bits so that it cannot overflow before it is compared.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels)
        return Error{kFilterErrorDomain, 1,
            "filter image of " + std::to_string(width) + "x" + std::to_string(height) + " is outside the bounds ("
                + std::to_string(kMaxSide) + " pixels a side, " + std::to_string(kMaxPixels) + " in all)"};
    return FilterImage(x, y, width, height, channels);
}

// Positions are in image coordinates: with m_x at -12, x = -12 reads column 0. Only x and y are
// bounded, so channel must be from 0 to channelCount() - 1.
float FilterImage::sample(int x, int y, int channel) const
{
    int column = x - m_x, line = y - m_y;
    if (m_clamped) {
        column = std::clamp(column, 0, m_width - 1);
        line = std::clamp(line, 0, m_height - 1);
    } else if (column < 0 || line < 0 || column >= m_width || line >= m_height) {
        // The blur counts on this zero when it reads around an unclamped image.
        return 0;
    }
    return row(line)[size_t(column) * size_t(channelCount()) + size_t(channel)];
}

void FilterImage::setSample(int x, int y, int channel, float value)
{
    const int column = x - m_x, line = y - m_y;
    // Writes outside are dropped even when the image is clamped; they do not reach the edge pixel
    // that sample would repeat there.
    if (column < 0 || line < 0 || column >= m_width || line >= m_height || channel < 0 || channel >= channelCount())
        return;
    row(line)[size_t(column) * size_t(channelCount()) + size_t(channel)] = value;
}

// Copies all samples; only the flag differs, and this image stays as it was.
FilterImage FilterImage::clampedToExtent() const
{
    FilterImage clamped = *this;
    clamped.m_clamped = true;
    return clamped;
}

Result<FilterImage> FilterImage::croppedTo(CGRect rect) const
{
    // A negative width or height is turned round first, so that left and top below are the smaller
    // sides.
    const CGRect r = CGRectStandardize(rect);
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height))
        return Error{kFilterErrorDomain, 2, "crop rectangle is not finite"};
    // Rounded outwards to keep partly covered pixels: x 0.5 with width 2 runs from 0 to 3, three
    // columns.
    double left = std::floor(r.origin.x), top = std::floor(r.origin.y);
    double right = std::ceil(r.origin.x + r.size.width), bottom = std::ceil(r.origin.y + r.size.height);
    // A clamped image skips this cut, so its crop may reach past the extent and is filled with
    // repeated edge pixels.
    if (!m_clamped) {
        left = std::max(left, double(m_x));
        top = std::max(top, double(m_y));
        right = std::min(right, double(m_x + m_width));
        bottom = std::min(bottom, double(m_y + m_height));
    }
    // A rectangle wholly beside the image ends here too, as the cut leaves its right side at or
    // before its left.
    if (!(right > left) || !(bottom > top))
        return Error{kFilterErrorDomain, 3, "crop rectangle leaves no pixels"};
    // Tested while still double, because converting a value out of int's range is undefined.
    if (right - left > kMaxSide || bottom - top > kMaxSide || std::abs(left) > 1e9 || std::abs(top) > 1e9)
        return Error{kFilterErrorDomain, 1, "crop rectangle is past the bounds"};
    // The crop keeps the source's coordinates, so a position names the same pixel in both.
    auto cropped = create(int(right - left), int(bottom - top), m_channels, int(left), int(top));
    if (!cropped)
        return cropped.error();
    FilterImage& out = cropped.value();
    const int channels = channelCount();
    for (int y = 0; y < out.m_height; ++y) {
        float* to = out.row(y);
        for (int x = 0; x < out.m_width; ++x) {
            for (int c = 0; c < channels; ++c)
                to[size_t(x) * size_t(channels) + size_t(c)] = sample(out.m_x + x, out.m_y + y, c);
        }
    }
    return cropped;
}

// Alpha is the last channel in either layout, the only one when there is one. Just the stored
// pixels count, not repeated edges.
double FilterImage::totalAlpha() const
{
    double total = 0;
    for (int y = 0; y < m_height; ++y) {
        const float* from = row(y);
        for (int x = 0; x < m_width; ++x)
            total += from[size_t(x) * size_t(channelCount()) + size_t(channelCount() - 1)];
    }
    return total;
}

} // namespace platform::filters
