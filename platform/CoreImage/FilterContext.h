// platform::filters::FilterContext: the colour matrix and Gaussian blur over filter images, shared by threads.
#pragma once

// One context serves every thread: its calls may run at once on several
// threads (the main thread and a rendering queue), each on images of its
// own. It keeps the blur kernels it has made, by sigma, for the next call.
// The filters work on premultiplied images and give new ones; what they are
// handed is never changed.
//
//     auto context = FilterContext::create();
//     auto halo = context->gaussianBlur(mask, 4);                  // grown by the blur's reach
//     auto edge = context->gaussianBlur(photo.clampedToExtent(), 4)->croppedTo(photo.extent());
//     auto solid = context->colorMatrix(*halo, ColorMatrix::alphaScaled(8));

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CoreImage/FilterImage.h"

namespace platform::filters {

// Four vectors and a bias applied to unpremultiplied red, green, blue and
// alpha: red' = r · (red, green, blue, alpha) + bias[0], and so on; each
// result is clamped to 0…1 and premultiplied again.
struct ColorMatrix {
    std::array<float, 4> r{1, 0, 0, 0};
    std::array<float, 4> g{0, 1, 0, 0};
    std::array<float, 4> b{0, 0, 1, 0};
    std::array<float, 4> a{0, 0, 0, 1};
    std::array<float, 4> bias{0, 0, 0, 0};

    // Colours kept, alpha multiplied by `factor`: a faint pixel made opaque.
    static ColorMatrix alphaScaled(float factor);
};

class FilterContext {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Larger sigmas are refused: their kernels would span more than the largest image.
    static constexpr double kMaxSigma = 256;

    static std::shared_ptr<FilterContext> create();
    explicit FilterContext(PassKey) { }

    // An image that is not clamped comes back grown by the blur's reach
    // (three sigmas, rounded up) on every side, so that nothing of it is cut
    // away and its total alpha stays as it was; a clamped one keeps its
    // extent and stays clamped. A sigma of 0 gives the image itself; a
    // negative, non-finite or too large one, or a grown size past the bounds, an error.
    [[nodiscard]] Result<FilterImage> gaussianBlur(const FilterImage& image, double sigma);
    // The same extent. An alpha-only image uses the alpha row and bias only.
    FilterImage colorMatrix(const FilterImage& image, const ColorMatrix& matrix) const;

private:
    // Weights from the centre outwards, summing to 1 over both sides.
    std::shared_ptr<const std::vector<float>> kernel(double sigma);

    std::mutex m_mutex;
    std::map<double, std::shared_ptr<const std::vector<float>>> m_kernels;   // Guarded by m_mutex.
};

} // namespace platform::filters
