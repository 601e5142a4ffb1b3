// ExecutableSectionsFuzzer: Mach-O (universal and thin) and ELF images searched for the installer's sections.
#include "platform/System/ExecutableSections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> image(data, size);
    using platform::system::ExecutableSections;
    for (const char* section : {"__ksdriver", "__info_plist"}) {
        if (auto bytes = ExecutableSections::sectionData(image, "__TEXT", section)) {
            // A section's bytes always lie inside the image.
            if (bytes->size() > size)
                __builtin_trap();
        }
    }
    return 0;
}
