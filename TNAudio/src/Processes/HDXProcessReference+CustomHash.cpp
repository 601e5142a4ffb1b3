// The engine's per-run identity of process references.
#include "HDXProcessReference+CustomHash.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace {

uint64_t runSeed()
{
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device();
    }();
    return seed;
}

// Each attribute adds a presence byte, then for a present value its length and bytes,
// so no two attribute sets encode alike.
void append(std::string& key, const std::optional<std::string>& text)
{
    if (!text) {
        key.push_back('\0');
        return;
    }
    key.push_back('\1');
    key += std::to_string(text->size());
    key.push_back(':');
    key += *text;
}

} // namespace

size_t customHash(const HDXProcessReference& reference)
{
    std::string key;
    uint64_t seed = runSeed();
    key.append(reinterpret_cast<const char*>(&seed), sizeof seed);
    append(key, reference.bundleID());
    std::optional<platform::foundation::Value> hierarchal = reference.hierarchal();
    std::optional<bool> flag = hierarchal ? hierarchal->boolValue() : std::nullopt;
    append(key, flag ? std::optional<std::string>(*flag ? "1" : "0") : std::nullopt);
    append(key, reference.name());
    std::optional<platform::foundation::Value> pid = reference.processID();
    std::optional<int64_t> number = pid ? pid->integerValue() : std::nullopt;
    append(key, number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt);
    return std::hash<std::string_view>{}(key);
}
