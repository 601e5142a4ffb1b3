// SettingsNormalizerFuzzer: a unit's settings as another process or a preset file gives them to the host, walked
// for the unit whose modes are rewritten; the same bytes as a state chunk and as the presets JSON inside one.
#include "FarunitHostSettingsNormalizer.h"

#include "platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::PropertyList;

namespace {

// A rewritten chunk keeps its magic, ends in one zero and states its own length.
void checkChunk(const Data& in, const Data& out)
{
    if (out == in)
        return;
    const auto b = out.bytes();
    if (b.size() < 9 || std::memcmp(b.data(), "VC2!", 4) != 0 || b.back() != 0)
        __builtin_trap();
    const uint32_t length = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    if (length != b.size() - 9)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (auto value = PropertyList::read(bytes)) {
        if (const Dictionary* settings = value->dictionary()) {
            (void)farunit::host::normalizedSettings(farunit::host::normalizedUnitUid, *settings);
            if (!(farunit::host::normalizedSettings("aufx.Gain.Tnra", *settings) == *settings))
                __builtin_trap();
        }
    }
    const Data chunk(bytes);
    checkChunk(chunk, farunit::host::normalizeStateChunk(chunk));
    // The bytes behind a chunk header, so that the fuzzer reaches the XML without finding the magic first.
    std::vector<uint8_t> framed = {'V', 'C', '2', '!', 0, 0, 0, 0};
    framed.insert(framed.end(), data, data + size);
    framed.push_back(0);
    const Data framedChunk(std::move(framed));
    checkChunk(framedChunk, farunit::host::normalizeStateChunk(framedChunk));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)farunit::host::normalizePresetsJSON(text);
    (void)farunit::host::normalizeModeJSON(text);
    return 0;
}
