// TNLogLineBuffer: cuts the log tool's output, chunk by chunk as the pipe delivers it, into lines of valid UTF-8 text.
#include "TNLogLineBuffer.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct Lead {
    size_t length = 0;            // 0: a byte no character begins with.
    uint8_t secondLow = 0x80;     // The range of the second byte, narrower after some
    uint8_t secondHigh = 0xBF;    // leads (no overlong forms, surrogates or values past U+10FFFF).
};

Lead leadOf(uint8_t byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4};
    return {};
}

// The bytes of the character at `at` that are well formed: its whole length
// when it is complete, fewer when it breaks off or the bytes end first.
size_t wellFormedPrefix(std::string_view bytes, size_t at, const Lead& lead, bool& broken)
{
    size_t taken = 1;
    broken = false;
    while (taken < lead.length && at + taken < bytes.size()) {
        const auto next = static_cast<uint8_t>(bytes[at + taken]);
        const uint8_t low = taken == 1 ? lead.secondLow : 0x80;
        const uint8_t high = taken == 1 ? lead.secondHigh : 0xBF;
        if (next < low || next > high) {
            broken = true;
            break;
        }
        ++taken;
    }
    return taken;
}

} // namespace

bool TNLogLineBuffer::isValidUTF8(std::string_view bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[at]);
        if (byte < 0x80) {
            ++at;
            continue;
        }
        const Lead lead = leadOf(byte);
        bool broken = false;
        if (lead.length == 0 || wellFormedPrefix(bytes, at, lead, broken) < lead.length)
            return false;
        at += lead.length;
    }
    return true;
}

std::vector<std::string> TNLogLineBuffer::append(std::string_view chunk)
{
    std::string bytes = std::move(m_splitCharacter);
    m_splitCharacter.clear();
    bytes.append(chunk);

    std::vector<std::string> lines;
    std::string text;
    text.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[at]);
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        const Lead lead = leadOf(byte);
        if (lead.length == 0) {
            text.append(kReplacementCharacter);
            ++at;
            continue;
        }
        bool broken = false;
        const size_t taken = wellFormedPrefix(bytes, at, lead, broken);
        if (broken) {
            text.append(kReplacementCharacter);
            at += taken;
        } else if (taken < lead.length) {
            // The chunk ends inside the character: the next one brings the rest.
            m_splitCharacter.assign(bytes, at, taken);
            at += taken;
        } else {
            text.append(bytes, at, taken);
            at += taken;
        }
    }
    appendText(text, lines);
    return lines;
}

void TNLogLineBuffer::appendText(std::string_view text, std::vector<std::string>& lines)
{
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
        m_line.append(text.substr(start, feed - start));
        lines.push_back(std::move(m_line));
        m_line.clear();
        start = feed + 1;
    }
    m_line.append(text.substr(start));
}
