// platform::foundation::Data: an immutable run of bytes, shared between copies.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Copies share one buffer, so passing data around never copies its bytes.
class Data {
public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes);
    explicit Data(std::span<const uint8_t> bytes) : Data(std::vector<uint8_t>(bytes.begin(), bytes.end())) { }
    Data(std::initializer_list<uint8_t> bytes) : Data(std::vector<uint8_t>(bytes)) { }
    static Data fromString(std::string_view bytes);

    std::span<const uint8_t> bytes() const;
    const uint8_t* begin() const { return bytes().data(); }
    const uint8_t* end() const { return bytes().data() + size(); }
    size_t size() const { return m_bytes ? m_bytes->size() : 0; }
    bool empty() const { return size() == 0; }
    std::string_view asStringView() const;

    // The classic text: "<0a0bff00 11>", hexadecimal in groups of four bytes.
    std::string description() const;

    bool operator==(const Data& other) const;
    std::weak_ordering compare(const Data& other) const;
    size_t hash() const;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

} // namespace platform::foundation
