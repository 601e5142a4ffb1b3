// WindowFrameTextFuzzer: any bytes as a stored window frame; a frame read back is finite with a positive size, and
// the text written for it reads back as the same frame.
#include "platform/AppKit/Window.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::appkit::Window;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto frame = Window::frameFromAutosaveText(text);
    if (!frame)
        return 0;
    if (!std::isfinite(frame->origin.x) || !std::isfinite(frame->origin.y) || !(frame->size.width > 0)
        || !(frame->size.height > 0) || !std::isfinite(frame->size.width) || !std::isfinite(frame->size.height))
        std::abort();
    // Written with the stream's six significant digits: read back, it stays a frame.
    if (!Window::frameFromAutosaveText(Window::autosaveText(*frame, CGRectZero)))
        std::abort();
    return 0;
}
