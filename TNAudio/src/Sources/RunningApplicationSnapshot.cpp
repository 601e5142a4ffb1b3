// RunningApplicationSnapshot: the hash that matches the snapshot's field-by-field equality.
#include "RunningApplicationSnapshot.h"

#include <functional>
#include <string>

namespace {

// The usual mixing step: each field's hash moves the whole of the seed.
void feed(size_t& seed, size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void feed(size_t& seed, const std::optional<std::string>& text)
{
    feed(seed, text ? 1 : 0);
    if (text)
        feed(seed, std::hash<std::string>{}(*text));
}

} // namespace

size_t RunningApplicationSnapshot::hash() const
{
    size_t seed = 0;
    feed(seed, std::hash<int32_t>{}(pid));
    feed(seed, bundleID);
    feed(seed, localizedName);
    feed(seed, bundlePath);
    feed(seed, std::hash<std::string>{}(executablePath));
    feed(seed, bundlePathFromExecutable ? 1 : 0);
    return seed;
}
