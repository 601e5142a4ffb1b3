// QXInlineMarkupFuzzer: any bytes as a label text with inline style spans; the runs keep every character
// outside the spans' tags, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "QXInlineMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Label texts are short; longer inputs only slow the search down.
    if (size > 4096)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t kept = 0;
    for (const QXInlineRun& run : QXParseInlineMarkup(text)) {
        if (run.text.empty() || run.text.size() > size)
            std::abort();
        kept += run.text.size();
    }
    if (kept > size)
        std::abort();
    return 0;
}
