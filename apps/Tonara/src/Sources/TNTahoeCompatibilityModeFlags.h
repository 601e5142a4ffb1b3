// TNTahoeCompatibilityModeFlags: the compatibility options of a source's tap.
#pragma once

#include <cstdint>

// An option set; empty by default. Graph control chooses the bits.
struct TNTahoeCompatibilityModeFlags {
    uint32_t rawValue = 0;
    bool isEmpty() const { return rawValue == 0; }
    friend bool operator==(TNTahoeCompatibilityModeFlags, TNTahoeCompatibilityModeFlags) = default;
};
