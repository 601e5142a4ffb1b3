// TNLogLineBuffer: cuts the log tool's output, chunk by chunk as the pipe delivers it, into lines of valid UTF-8 text.
#pragma once

// A chunk may end inside a character: its first bytes wait for the next
// chunk, so a character split between reads arrives whole. Only bytes that
// can never be part of a character become U+FFFD (one for each maximal
// invalid sequence), so a stray byte costs one character, never a line.
// Text after the last line feed waits for the line feed that ends it. One
// thread at a time.

#include <string>
#include <string_view>
#include <vector>

class TNLogLineBuffer {
public:
    // The lines `chunk` completes, in order, without their line feeds; two
    // line feeds in a row make an empty line.
    std::vector<std::string> append(std::string_view chunk);

    // True when `bytes` is UTF-8 throughout, with no character cut short.
    static bool isValidUTF8(std::string_view bytes);

    // The unfinished line: the text decoded after the last line feed.
    const std::string& unfinishedLine() const { return m_line; }

private:
    void appendText(std::string_view text, std::vector<std::string>& lines);

    std::string m_line;
    std::string m_splitCharacter;   // The first bytes of a character that the next chunk ends.
};
