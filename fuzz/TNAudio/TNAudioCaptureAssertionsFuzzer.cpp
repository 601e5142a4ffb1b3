// TNAudioCaptureAssertionsFuzzer: assertion answers as property lists, decoded into what they say about capture.
#include "TNAudioCaptureAssertions.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <span>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The system keys its answer by pid numbers, which a property list cannot
// write: top-level keys of decimal digits become numbers, the others stay text.
Value withNumberKeys(const Value& answer)
{
    const Dictionary* byProcess = answer.dictionary();
    if (!byProcess)
        return answer;
    Dictionary keyed;
    for (const auto& entry : *byProcess) {
        const std::string* text = entry.key.string();
        int32_t pid = 0;
        if (text && !text->empty()) {
            auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), pid);
            if (error == std::errc() && end == text->data() + text->size()) {
                keyed.set(Value(pid), entry.value);
                continue;
            }
        }
        keyed.set(entry.key, entry.value);
    }
    return Value(std::move(keyed));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::Result<Value> answer = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!answer)
        return 0;
    auto assertions = TNAudioCaptureAssertionsFromAnswer(withNumberKeys(*answer));
    if (!assertions)
        return 0;
    for (const auto& assertion : *assertions) {
        // A named holder always comes with its name; a nameless record names no holder.
        if (assertion.namedHolderPID.has_value() == assertion.name.empty())
            abort();
    }
    return 0;
}
