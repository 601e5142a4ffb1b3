// PNGImageFuzzer: the bytes of a PNG file, as a bundle's image resource is read.
#include "platform/CoreGraphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // The reader allows sides up to Bitmap::kMaxSide, which a few bytes of
    // header can claim: keep the fuzzer to images it can decode quickly.
    if (size >= 24 && (data[16] | data[17] | data[20] | data[21] | (data[18] & 0xf8) | (data[22] & 0xf8)))
        return 0;
    if (auto bitmap = platform::graphics::Bitmap::fromPNGData(bytes))
        (void)bitmap->pixel(bitmap->width() / 2, bitmap->height() / 2);
    return 0;
}
