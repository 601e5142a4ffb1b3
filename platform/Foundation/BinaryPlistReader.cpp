// platform::foundation::BinaryPlistReader: trailer, offset table and objects, each checked before use.
#include "platform/Foundation/BinaryPlistReader.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Strings.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace platform::foundation {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

Error corrupt(std::string message)
{
    return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, "Binary property list is malformed: " + std::move(message)};
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) { }

    Result<PlistNode> read()
    {
        if (m_bytes.size() < kHeaderSize + kTrailerSize || std::memcmp(m_bytes.data(), "bplist00", kHeaderSize) != 0)
            return corrupt("too short or without its header");
        const uint8_t* trailer = m_bytes.data() + m_bytes.size() - kTrailerSize;
        m_offsetSize = trailer[6];
        m_referenceSize = trailer[7];
        uint64_t objectCount = bigEndian(trailer + 8, 8);
        uint64_t top = bigEndian(trailer + 16, 8);
        uint64_t tableOffset = bigEndian(trailer + 24, 8);
        size_t tableLimit = m_bytes.size() - kTrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return corrupt("offset or reference size out of range");
        if (objectCount == 0 || top >= objectCount)
            return corrupt("no objects, or the top object is not among them");
        if (tableOffset < kHeaderSize || tableOffset > tableLimit
            || objectCount > (tableLimit - tableOffset) / m_offsetSize)
            return corrupt("offset table outside the data");
        m_objectCount = objectCount;
        m_tableOffset = static_cast<size_t>(tableOffset);
        m_inProgress.assign(static_cast<size_t>(objectCount), false);
        return object(top, 0);
    }

private:
    static uint64_t bigEndian(const uint8_t* bytes, size_t size)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }

    // `size` bytes at `offset`, all before the offset table.
    bool available(size_t offset, uint64_t size) const
    {
        return offset <= m_tableOffset && size <= m_tableOffset - offset;
    }

    Result<size_t> offsetOf(uint64_t index)
    {
        if (index >= m_objectCount)
            return corrupt("reference " + std::to_string(index) + " beyond the objects");
        const uint8_t* entry = m_bytes.data() + m_tableOffset + index * m_offsetSize;
        uint64_t offset = bigEndian(entry, m_offsetSize);
        if (offset < kHeaderSize || offset >= m_tableOffset)
            return corrupt("object offset outside the data");
        return static_cast<size_t>(offset);
    }

    // The count in a marker's low nibble, or the integer object that follows
    // it when the nibble is 0xF. `position` moves past what was read.
    Result<uint64_t> count(uint8_t marker, size_t& position)
    {
        uint8_t nibble = marker & 0x0F;
        if (nibble != 0x0F)
            return nibble;
        if (!available(position, 1))
            return corrupt("count runs past the data");
        uint8_t intMarker = m_bytes[position];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return corrupt("count is not an integer");
        size_t width = size_t(1) << (intMarker & 0x0F);
        if (!available(position + 1, width))
            return corrupt("count runs past the data");
        uint64_t value = bigEndian(m_bytes.data() + position + 1, width);
        position += 1 + width;
        return value;
    }

    Result<std::vector<uint64_t>> references(size_t& position, uint64_t n)
    {
        // The reference size is at most 8, so the product cannot wrap for a
        // count that passes the first test.
        if (n > m_tableOffset || !available(position, n * m_referenceSize))
            return corrupt("references run past the data");
        std::vector<uint64_t> list;
        list.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
            list.push_back(bigEndian(m_bytes.data() + position, m_referenceSize));
            position += m_referenceSize;
        }
        return list;
    }

    Result<PlistNode> object(uint64_t index, size_t depth)
    {
        if (depth > kMaxNestingDepth)
            return corrupt("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        if (++m_nodes > BinaryPlistReader::kMaxNodes)
            return corrupt("more than " + std::to_string(BinaryPlistReader::kMaxNodes) + " values");
        auto offset = offsetOf(index);
        if (!offset)
            return offset.error();
        if (m_inProgress[index])
            return corrupt("object " + std::to_string(index) + " contains itself");
        m_inProgress[index] = true;
        auto node = parse(*offset, depth);
        m_inProgress[index] = false;
        return node;
    }

    Result<PlistNode> parse(size_t position, size_t depth)
    {
        uint8_t marker = m_bytes[position++];
        uint8_t nibble = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return PlistNode(plist_new_bool(marker == 0x09));
            return corrupt("null and fill objects have no value");
        case 0x1: {
            if (nibble > 4)
                return corrupt("integer wider than 16 bytes");
            size_t width = size_t(1) << nibble;
            if (!available(position, width))
                return corrupt("integer runs past the data");
            const uint8_t* bytes = m_bytes.data() + position;
            if (width == 16) {
                // 128-bit integers must lie from INT64_MIN to UINT64_MAX: the
                // platform writes those above INT64_MAX so, and they keep
                // their unsigned value.
                uint64_t high = bigEndian(bytes, 8);
                uint64_t low = bigEndian(bytes + 8, 8);
                if (high == ~uint64_t(0) && (low >> 63))
                    return PlistNode(plist_new_uint(low));
                if (high != 0)
                    return corrupt("integer beyond the 64-bit range");
                auto node = PropertyList::unsignedIntegerNode(low);
                if (!node)
                    return corrupt("integer beyond the 64-bit range");
                return std::move(*node);
            }
            return PlistNode(plist_new_uint(bigEndian(bytes, width)));
        }
        case 0x2: {
            if (nibble != 2 && nibble != 3)
                return corrupt("real of unknown width");
            size_t width = size_t(1) << nibble;
            if (!available(position, width))
                return corrupt("real runs past the data");
            uint64_t raw = bigEndian(m_bytes.data() + position, width);
            double value = width == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw)))
                                      : std::bit_cast<double>(raw);
            return PlistNode(plist_new_real(value));
        }
        case 0x3: {
            if (marker != 0x33 || !available(position, 8))
                return corrupt("malformed date");
            double seconds = std::bit_cast<double>(bigEndian(m_bytes.data() + position, 8));
            auto node = PropertyList::dateNode(Date {seconds}, PropertyListFormat::Binary);
            if (!node)
                return corrupt("date beyond the range kept");
            return node;
        }
        case 0x4: {
            auto n = count(marker, position);
            if (!n)
                return n.error();
            if (!available(position, *n))
                return corrupt("data runs past the end");
            return PlistNode(plist_new_data(reinterpret_cast<const char*>(m_bytes.data() + position), *n));
        }
        case 0x5:
        case 0x6: {
            auto text = string(marker, position);
            if (!text)
                return text.error();
            return PlistNode(plist_new_string(text->c_str()));
        }
        case 0x8: {
            size_t width = size_t(nibble) + 1;
            if (!available(position, width))
                return corrupt("UID runs past the data");
            return PlistNode(plist_new_uid(bigEndian(m_bytes.data() + position, width)));
        }
        case 0xA: {
            auto n = count(marker, position);
            if (!n)
                return n.error();
            auto elements = references(position, *n);
            if (!elements)
                return elements.error();
            PlistNode array(plist_new_array());
            for (uint64_t element : *elements) {
                auto node = object(element, depth + 1);
                if (!node)
                    return node;
                plist_array_append_item(array.get(), node->release());
            }
            return array;
        }
        case 0xC:
            return corrupt("sets are not supported");
        case 0xD: {
            auto n = count(marker, position);
            if (!n)
                return n.error();
            auto keys = references(position, *n);
            if (!keys)
                return keys.error();
            auto values = references(position, *n);
            if (!values)
                return values.error();
            PlistNode dictionary(plist_new_dict());
            for (size_t i = 0; i < keys->size(); ++i) {
                auto key = keyString((*keys)[i]);
                if (!key)
                    return key.error();
                auto node = object((*values)[i], depth + 1);
                if (!node)
                    return node;
                plist_dict_set_item(dictionary.get(), key->c_str(), node->release());
            }
            return dictionary;
        }
        default:
            return corrupt("unknown object marker");
        }
    }

    Result<std::string> keyString(uint64_t index)
    {
        if (++m_nodes > BinaryPlistReader::kMaxNodes)
            return corrupt("more than " + std::to_string(BinaryPlistReader::kMaxNodes) + " values");
        auto offset = offsetOf(index);
        if (!offset)
            return offset.error();
        size_t position = *offset;
        uint8_t marker = m_bytes[position++];
        if ((marker >> 4) != 0x5 && (marker >> 4) != 0x6)
            return corrupt("dictionary key is not a string");
        return string(marker, position);
    }

    // ASCII (read as Latin-1) or UTF-16BE text as UTF-8, without NUL characters.
    Result<std::string> string(uint8_t marker, size_t& position)
    {
        auto n = count(marker, position);
        if (!n)
            return n.error();
        std::string text;
        if ((marker >> 4) == 0x5) {
            if (!available(position, *n))
                return corrupt("string runs past the data");
            std::u16string units(m_bytes.begin() + static_cast<ptrdiff_t>(position),
                m_bytes.begin() + static_cast<ptrdiff_t>(position + *n));
            text = toUTF8(units);
        } else {
            if (*n > std::numeric_limits<uint64_t>::max() / 2 || !available(position, *n * 2))
                return corrupt("string runs past the data");
            std::u16string units;
            units.reserve(static_cast<size_t>(*n));
            for (uint64_t i = 0; i < *n; ++i)
                units.push_back(static_cast<char16_t>(bigEndian(m_bytes.data() + position + 2 * i, 2)));
            for (size_t i = 0; i < units.size(); ++i) {
                bool lead = units[i] >= 0xD800 && units[i] < 0xDC00;
                bool trail = units[i] >= 0xDC00 && units[i] < 0xE000;
                if (trail || (lead && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000)))
                    return corrupt("string holds an unpaired surrogate");
                if (lead)
                    ++i;
            }
            text = toUTF8(units);
        }
        if (text.find('\0') != std::string::npos)
            return corrupt("string holds a NUL character");
        return text;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_offsetSize = 0;
    size_t m_referenceSize = 0;
    uint64_t m_objectCount = 0;
    size_t m_tableOffset = 0;
    size_t m_nodes = 0;
    std::vector<bool> m_inProgress;
};

} // namespace

Result<PlistNode> BinaryPlistReader::read(std::span<const uint8_t> bytes)
{
    return Reader(bytes).read();
}

} // namespace platform::foundation
