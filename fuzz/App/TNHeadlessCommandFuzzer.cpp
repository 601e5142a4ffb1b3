// TNHeadlessCommandFuzzer: any bytes as one command line; what is taken stays within the bounds the commands promise,
// and what is refused, and the bytes as a name in an answer, stay one line of text.
#include "TNHeadlessCommand.h"

#include "TNAnswerWord.h"

#include <cmath>
#include <cstdlib>

namespace {

bool printable(const std::string& text)
{
    for (const char c : text) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return text.size() <= TNHeadlessCommand::kMaximumNameLength;
}

// No control byte (C0, DEL) and no C1 character (U+0080 to U+009F in UTF-8) reaches the terminal.
bool isText(const std::string& text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        const bool c1 = c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7f || c1)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::string word = TNAnswerWord(line);
    if (!isText(word) || (word.find(' ') != std::string::npos && word.front() != '"'))
        std::abort();
    platform::Result<TNHeadlessCommand> command = TNHeadlessCommand::parse(line);
    if (!command) {
        if (!isText(command.error().message))
            std::abort();
        return 0;
    }
    if (size > TNHeadlessCommand::kMaximumLineLength || !printable(command->subject) || !printable(command->device)
        || !std::isfinite(command->number) || !std::isfinite(command->gain))
        std::abort();
    using Kind = TNHeadlessCommand::Kind;
    switch (command->kind) {
    case Kind::volume:
        if (command->number < 0 || command->number > 4)
            std::abort();
        break;
    case Kind::boost:
        if (command->number < 1 || command->number > 4 || command->number != std::floor(command->number))
            std::abort();
        break;
    case Kind::equalizer:
        if (command->number < 20 || command->number > 20000 || command->gain < -24 || command->gain > 24)
            std::abort();
        break;
    case Kind::preferredOrder:
        if (command->devices.empty() || command->devices.size() > TNHeadlessCommand::kMaximumOrderedDevices)
            std::abort();
        for (const std::string& device : command->devices) {
            if (!printable(device))
                std::abort();
        }
        break;
    default:
        break;
    }
    // The same line parses the same way again.
    platform::Result<TNHeadlessCommand> again = TNHeadlessCommand::parse(line);
    if (!again || !(again.value() == command.value()))
        std::abort();
    return 0;
}
