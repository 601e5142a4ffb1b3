// platform::graphics::ImageDestination: images written into a data buffer as one file of a type: made, given its images, finalized.
#pragma once

// The only type written is the icon file (kICNSTypeIdentifier), of exactly one
// square bitmap of a side that has an entry (icnsData). Making fails for
// another type or count; finalizing fails, leaving the data as it was, when
// not as many images as promised were added or one has no entry. The data
// buffer is borrowed and must outlive the destination. One thread.
//
//     std::vector<uint8_t> data;
//     auto destination = ImageDestination::create(data, kICNSTypeIdentifier, 1);
//     destination->addImage(bitmap);
//     bool written = destination->finalize();

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"

namespace platform::graphics {

inline constexpr const char* kICNSTypeIdentifier = "com.apple.icns";

class ImageDestination {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Null for a type this system does not write, or a count other than 1.
    static std::unique_ptr<ImageDestination> create(std::vector<uint8_t>& data, std::string_view type, size_t count);
    ImageDestination(PassKey, std::vector<uint8_t>& data, size_t count) : m_data(data), m_count(count) { }

    // Encoded now; adding more images than the count makes finalizing fail.
    void addImage(const Bitmap& bitmap);
    // Once; a second call fails.
    [[nodiscard]] bool finalize();

private:
    std::vector<uint8_t>& m_data;
    const size_t m_count;
    size_t m_added = 0;
    bool m_failed = false;
    bool m_finalized = false;
    std::vector<uint8_t> m_encoded;
};

} // namespace platform::graphics
