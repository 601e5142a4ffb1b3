// platform::graphics::ImageDestination: the icon file's one entry, encoded when added and written when finalized.
#include "platform/CoreGraphics/ImageDestination.h"

#include "platform/CoreGraphics/ICNS.h"

namespace platform::graphics {

std::unique_ptr<ImageDestination> ImageDestination::create(std::vector<uint8_t>& data, std::string_view type, size_t count)
{
    if (type != kICNSTypeIdentifier || count != 1)
        return nullptr;
    return std::make_unique<ImageDestination>(PassKey{}, data, count);
}

void ImageDestination::addImage(const Bitmap& bitmap)
{
    // An image past the count is still counted but not encoded, so finalize() sees the mismatch
    // and fails.
    if (m_finalized || ++m_added > m_count)
        return;
    auto encoded = icnsData(bitmap);
    if (!encoded) {
        m_failed = true;
        return;
    }
    m_encoded = std::move(*encoded);
}

bool ImageDestination::finalize()
{
    if (m_finalized)
        return false;
    // Set before the checks, so a failed attempt is final too: later calls return false and
    // addImage() ignores further images.
    m_finalized = true;
    if (m_failed || m_added != m_count)
        return false;
    // Reached only on success; a failed encoding or a wrong count leaves m_data as it was.
    m_data = std::move(m_encoded);
    return true;
}

} // namespace platform::graphics
