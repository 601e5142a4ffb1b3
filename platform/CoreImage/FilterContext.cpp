// platform::filters::FilterContext: a separable Gaussian, and a per-pixel colour matrix.
#include "platform/CoreImage/FilterContext.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace platform::filters {

// The other rows keep their identity defaults. As colorMatrix clamps, a factor of 8 takes alpha
// 0.05 to 0.4 and everything from 0.125 up to 1.
ColorMatrix ColorMatrix::alphaScaled(float factor)
{
    ColorMatrix matrix;
    matrix.a = {0, 0, 0, factor};
    return matrix;
}

// make_shared needs a public constructor; the private PassKey in its signature keeps callers
// outside the class coming through here.
std::shared_ptr<FilterContext> FilterContext::create()
{
    return std::make_shared<FilterContext>(PassKey{});
}

// Sigma must be finite and above 0, as the exponent divides by its square; gaussianBlur turns the
// rest away first. Kernels are found by the exact double, so nearly equal sigmas get one each.
std::shared_ptr<const std::vector<float>> FilterContext::kernel(double sigma)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_kernels.find(sigma); found != m_kernels.end())
            return found->second;
    }
    // Made outside the lock: two threads may both make one, and the first kept wins.
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    // A sigma of 4 reaches 12 pixels and needs 13 weights, which serve a span of 25.
    std::vector<float> weights(size_t(reach) + 1);
    double total = 0;
    for (int i = 0; i <= reach; ++i) {
        weights[size_t(i)] = static_cast<float>(std::exp(-double(i) * i / (2 * sigma * sigma)));
        // Every weight but the centre one is used on both sides, so it counts twice. For sigma 1
        // the total is about 2.506 and the centre weight ends near 0.399.
        total += i == 0 ? weights[0] : 2.0 * weights[size_t(i)];
    }
    for (float& weight : weights)
        weight = static_cast<float>(weight / total);
    auto made = std::make_shared<const std::vector<float>>(std::move(weights));
    std::lock_guard lock(m_mutex);
    // emplace leaves an existing entry alone and returns it. The shared pointer keeps the kernel
    // usable after the lock is gone.
    return m_kernels.emplace(sigma, std::move(made)).first->second;
}

Result<FilterImage> FilterContext::gaussianBlur(const FilterImage& image, double sigma)
{
    // isfinite is needed for NaN, which passes both comparisons.
    if (!std::isfinite(sigma) || sigma < 0 || sigma > kMaxSigma)
        return Error{kFilterErrorDomain, 4, "blur sigma " + std::to_string(sigma) + " is outside 0 to 256"};
    if (sigma == 0)
        return image;
    auto weights = kernel(sigma);
    const int reach = static_cast<int>(weights->size()) - 1;
    // At sigma 4 an unclamped image 100 wide at x 0 becomes 124 wide at x -12.
    const int grow = image.isClamped() ? 0 : reach;
    const int channels = image.channelCount();

    // Across first, into an image as wide as the result and as high as the source.
    auto across = FilterImage::create(image.width() + 2 * grow, image.height(), image.channels(), image.x() - grow, image.y());
    if (!across)
        return across.error();
    for (int y = 0; y < across->height(); ++y) {
        float* to = across->row(y);
        for (int x = 0; x < across->width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                // sample takes image coordinates, not buffer columns, so the origin is added; in
                // the grown margin these lie outside the source.
                const int sx = across->x() + x, sy = across->y() + y;
                float sum = (*weights)[0] * image.sample(sx, sy, c);
                for (int i = 1; i <= reach; ++i)
                    sum += (*weights)[size_t(i)] * (image.sample(sx - i, sy, c) + image.sample(sx + i, sy, c));
                to[size_t(x) * size_t(channels) + size_t(c)] = sum;
            }
        }
    }
    // create takes no clamp flag, so it is set again here. Without it the second pass would read
    // zeros above and below, and those edges would fade.
    const FilterImage source = image.isClamped() ? across->clampedToExtent() : std::move(across).value();

    // The width has already grown in the first pass; only the height grows now.
    auto result = FilterImage::create(source.width(), image.height() + 2 * grow, image.channels(), source.x(), image.y() - grow);
    if (!result)
        return result.error();
    for (int y = 0; y < result->height(); ++y) {
        float* to = result->row(y);
        for (int x = 0; x < result->width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                const int sx = result->x() + x, sy = result->y() + y;
                float sum = (*weights)[0] * source.sample(sx, sy, c);
                for (int i = 1; i <= reach; ++i)
                    sum += (*weights)[size_t(i)] * (source.sample(sx, sy - i, c) + source.sample(sx, sy + i, c));
                to[size_t(x) * size_t(channels) + size_t(c)] = sum;
            }
        }
    }
    if (image.isClamped())
        return result->clampedToExtent();
    return result;
}

FilterImage FilterContext::colorMatrix(const FilterImage& image, const ColorMatrix& matrix) const
{
    // The copy brings the extent and the clamp flag along, and leaves the caller's pixels alone.
    FilterImage result = image;
    const int channels = image.channelCount();
    for (int y = 0; y < result.height(); ++y) {
        float* pixels = result.row(y);
        for (int x = 0; x < result.width(); ++x) {
            float* p = pixels + size_t(x) * size_t(channels);
            if (channels == 1) {
                p[0] = std::clamp(matrix.a[3] * p[0] + matrix.bias[3], 0.0f, 1.0f);
                continue;
            }
            const float alpha = p[3];
            // Premultiplied (0.25, 0, 0, 0.5) becomes red 0.5 at alpha 0.5. Zero alpha has no
            // colour to recover and gives black instead of a division by zero. The values are
            // copied out because p is overwritten below.
            const float in[4] = {alpha > 0 ? p[0] / alpha : 0, alpha > 0 ? p[1] / alpha : 0, alpha > 0 ? p[2] / alpha : 0, alpha};
            auto apply = [&](const std::array<float, 4>& row, float bias) {
                return std::clamp(row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3] * in[3] + bias, 0.0f, 1.0f);
            };
            // Alpha comes first since the colours are premultiplied by the new one. Under
            // alphaScaled(8), a red of 0.1 at alpha 0.1 is stored as 0.8 at alpha 0.8.
            const float outAlpha = apply(matrix.a, matrix.bias[3]);
            p[0] = apply(matrix.r, matrix.bias[0]) * outAlpha;
            p[1] = apply(matrix.g, matrix.bias[1]) * outAlpha;
            p[2] = apply(matrix.b, matrix.bias[2]) * outAlpha;
            p[3] = outAlpha;
        }
    }
    return result;
}

} // namespace platform::filters
