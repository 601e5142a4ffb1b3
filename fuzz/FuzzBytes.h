// FuzzBytes: a fuzzer's input read as a stream of little-endian numbers and byte runs, zeros once it is used up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Running out of input is no error here: every read past the end gives zeros,
// so a short input still drives a whole run and the fuzzer never has to learn
// a length field before it reaches the code under test.
struct FuzzBytes {
    const uint8_t* data;
    size_t size;

    uint8_t byte() { return size ? (--size, *data++) : 0; }
    uint32_t word()
    {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= uint32_t(byte()) << shift;
        return value;
    }
    uint64_t wide() { return word() | uint64_t(word()) << 32; }
    // At most `count` bytes: fewer when the input ends first.
    std::vector<uint8_t> take(size_t count)
    {
        count = std::min(count, size);
        std::vector<uint8_t> taken(data, data + count);
        data += count;
        size -= count;
        return taken;
    }
};
