// HDXStoreArchiver: the compact binary store archive ("bstore00") of property-list-like values.
#pragma once

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Layout: the 8-byte magic "bstore00", then one value: a tag byte and its
// payload. Tags: 1 array, 2 boolean, 3 data, 4 dictionary, 5 error, 6 null,
// 7 number, 8 set, 9 string, 10 URL. Counts and lengths are unsigned LEB128,
// error codes signed LEB128; numbers carry their type code and byte size, then
// the value little-endian. The audio daemon writes it, so the bytes are fixed.
//
// One object is a writer or a reader, used by one
// thread. The reader bounds everything it is told by the input: it never reads
// past the end, never reserves more than the input could hold, and refuses
// nesting deeper than kMaxNestingDepth, so any input yields a value or an error.
class HDXStoreArchiver {
public:
    enum Tag : uint8_t {
        TagArray = 1,
        TagBoolean = 2,
        TagData = 3,
        TagDictionary = 4,
        TagError = 5,
        TagNull = 6,
        TagNumber = 7,
        TagSet = 8,
        TagString = 9,
        TagURL = 10,
    };

    static constexpr uint8_t kMagic[8] = {'b', 's', 't', 'o', 'r', 'e', '0', '0'};
    // Containers inside containers, the top level counting as depth 1: the
    // bound every decoder of outside input keeps, so a reply read from a keyed
    // archive can always be written as a store archive.
    static constexpr size_t kMaxNestingDepth = platform::foundation::kMaxNestingDepth;

    // True when `data` holds more than 7 bytes and begins with the magic.
    static bool isStoreArchive(std::span<const uint8_t> data);

    // The whole archive of `object`: magic and one value. Fails for a value that
    // holds a date or an ordered set anywhere, which the format cannot carry.
    [[nodiscard]] static platform::Result<platform::foundation::Data> archivedDataWithObject(
        const platform::foundation::Value& object);

    // The decoded value, or nothing when the magic is missing or any part fails.
    static std::optional<platform::foundation::Value> unarchiveObjectWithData(std::span<const uint8_t> data);
    // As unarchiveObjectWithData(), with an HDXErrorDomain error that says what is wrong.
    [[nodiscard]] static platform::Result<platform::foundation::Value> unarchiveObject(std::span<const uint8_t> data);

    // A writer whose buffer holds the magic.
    HDXStoreArchiver();
    // A reader at the start of `data`, which the caller keeps alive while it reads.
    explicit HDXStoreArchiver(std::span<const uint8_t> data);

    // Writer: appends one value. On failure the buffer is as it was.
    [[nodiscard]] platform::Result<void> encodeObject(const platform::foundation::Value& object);
    const std::vector<uint8_t>& buffer() const { return m_buffer; }

    // Reader: checks the magic and reads the one value after it.
    [[nodiscard]] platform::Result<platform::foundation::Value> decodeArchive();
    // Reader: one value at the current position. On failure the position is
    // unspecified; the reader is meant to be dropped.
    [[nodiscard]] platform::Result<platform::foundation::Value> decodeObject();
    uint64_t remaining() const { return m_remaining; }

private:
    void write(const platform::foundation::Value& object);
    void writeUntaggedString(std::string_view text);
    platform::Result<platform::foundation::Value> read(size_t depth);
    platform::Result<uint8_t> readByte(const char* what);
    platform::Result<uint64_t> readCount(const char* what, uint64_t bytesPerItem);
    platform::Result<std::span<const uint8_t>> readBytes(const char* what);
    platform::Result<std::string> readString(const char* what);
    void advance(size_t count);

    std::vector<uint8_t> m_buffer;   // Writer: the growing output.
    const uint8_t* m_bytes = nullptr; // Reader: the current position.
    uint64_t m_remaining = 0;         // Reader: bytes after the position.
};
