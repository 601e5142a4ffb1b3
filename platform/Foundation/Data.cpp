// platform::foundation::Data: shared bytes, their order and their classic text.
#include "platform/Foundation/Data.h"

#include <algorithm>
#include <functional>

namespace platform::foundation {

// Zero bytes are stored as a null pointer, so a Data made from an empty vector is in the same
// state as a default-made one.
Data::Data(std::vector<uint8_t> bytes)
    : m_bytes(bytes.empty() ? nullptr : std::make_shared<const std::vector<uint8_t>>(std::move(bytes)))
{
}

Data Data::fromString(std::string_view bytes)
{
    return Data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::span<const uint8_t> Data::bytes() const
{
    if (!m_bytes)
        return {};
    return std::span<const uint8_t>(m_bytes->data(), m_bytes->size());
}

std::string_view Data::asStringView() const
{
    auto b = bytes();
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string Data::description() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "<";
    auto b = bytes();
    for (size_t i = 0; i < b.size(); ++i) {
        // The space goes in front of a byte, never after one, so four bytes end without a trailing
        // space.
        if (i > 0 && i % 4 == 0)
            text += ' ';
        text += kDigits[b[i] >> 4];
        text += kDigits[b[i] & 0xF];
    }
    return text + ">";
}

bool Data::operator==(const Data& other) const
{
    // Copies share a buffer, so comparing the pointers settles them, and two empty values, without
    // reading bytes.
    return m_bytes == other.m_bytes || std::ranges::equal(bytes(), other.bytes());
}

std::weak_ordering Data::compare(const Data& other) const
{
    auto a = bytes(), b = other.bytes();
    // Bytes compare as unsigned numbers, and a prefix comes first: {1, 2} sorts before {1, 2, 0}.
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

size_t Data::hash() const
{
    return std::hash<std::string_view>()(asStringView());
}

} // namespace platform::foundation
