// HDXLEB128: encoding and bounded decoding of LEB128 integers.
#include "HDXLEB128.h"

#include "HDXError.h"

namespace {

// Collects the bytes of one value: the 7-bit groups in `bits` (those that fit in
// 64), the number of bytes in `length`, and the last byte for sign extension.
struct Groups {
    uint64_t bits = 0;
    size_t length = 0;
    uint8_t last = 0;
};

// Works on a span whose caller's copy stays unmoved; the readers advance it by `length` after
// success.
platform::Result<Groups> readGroups(std::span<const uint8_t> input)
{
    Groups groups;
    for (;;) {
        // Checked before the end of input, so ten continuation bytes with nothing after them
        // report the length error.
        if (groups.length == HDXLEB128MaxBytes)
            return hdx_errorWithString("variable-length integer longer than 10 bytes");
        if (groups.length == input.size())
            return hdx_errorWithString("variable-length integer runs past the end of the input");
        const uint8_t byte = input[groups.length];
        const unsigned shift = 7 * static_cast<unsigned>(groups.length);
        // The 10th byte is shifted by 63, so just its lowest bit lands in the result.
        if (shift < 64)
            groups.bits |= static_cast<uint64_t>(byte & 0x7F) << shift;
        ++groups.length;
        groups.last = byte;
        if (!(byte & 0x80))
            return groups;
    }
}

} // namespace

void HDXAppendULEB128(std::vector<uint8_t>& output, uint64_t value)
{
    // The body runs before the test, so 0 still yields one byte. 300 becomes AC 02: the low group
    // 2C with the high bit set, then 2.
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        output.push_back(byte);
    } while (value != 0);
}

void HDXAppendSLEB128(std::vector<uint8_t>& output, int64_t value)
{
    for (;;) {
        const uint8_t byte = static_cast<uint8_t>(value) & 0x7F;
        value >>= 7; // Arithmetic shift: the sign is kept.
        const bool signBit = byte & 0x40;
        // Bit 6 of the last byte is what the reader extends. -64 fits in the single byte 40, but
        // 64 needs C0 00, since 40 alone would read back as -64.
        if ((value == 0 && !signBit) || (value == -1 && signBit)) {
            output.push_back(byte);
            return;
        }
        output.push_back(byte | 0x80);
    }
}

platform::Result<uint64_t> HDXReadULEB128(std::span<const uint8_t>& input)
{
    auto groups = readGroups(input);
    if (!groups)
        return groups.error();
    input = input.subspan(groups->length);
    return groups->bits;
}

platform::Result<int64_t> HDXReadSLEB128(std::span<const uint8_t>& input)
{
    auto groups = readGroups(input);
    if (!groups)
        return groups.error();
    input = input.subspan(groups->length);
    uint64_t bits = groups->bits;
    const unsigned width = 7 * static_cast<unsigned>(groups->length);
    // Ten bytes give a width of 70, where the shift would be undefined and bit 63 has already been
    // read. For the single byte 7F, filling from bit 7 up gives -1.
    if (width < 64 && (groups->last & 0x40))
        bits |= ~uint64_t(0) << width;
    return static_cast<int64_t>(bits);
}
