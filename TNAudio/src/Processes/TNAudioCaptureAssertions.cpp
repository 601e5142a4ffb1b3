// TNAudioCaptureAssertions: the checked walk over the assertion answer.
#include "TNAudioCaptureAssertions.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Flattens an answer keyed by pid into one list of decoded records, in two passes: the first
// checks the shape of the whole answer, the second decodes. The small readers turn a missing key
// or a value of another type into an empty result, so a record that passed the check only leaves
// fields unset.
std::optional<int32_t> pidAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value && value->isNumber() ? value->intValue() : std::nullopt;
}

const std::string* textAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->string() : nullptr;
}

TNAudioCaptureAssertion decode(const Dictionary& record)
{
    TNAudioCaptureAssertion assertion;
    // For a matching tap assertion, AssertionOnBehalfOfPID 500 with AssertPID 200 gives tapPID
    // 500, while namedHolderPID below is still 200.
    std::optional<int32_t> tapPID = pidAt(record, "AssertionOnBehalfOfPID");
    if (!tapPID)
        tapPID = pidAt(record, "AssertPID");
    const std::string* type = textAt(record, "AssertType");
    const std::string* name = textAt(record, "AssertName");
    // Case matters: the system's own tap assertion is named exactly so.
    if (tapPID && type && *type == "PreventUserIdleSystemSleep" && name && name->find("com.apple.audio.AudioTap") != std::string::npos)
        assertion.tapPID = tapPID;
    // Read afresh because tapPID may hold the other pid. This part ignores the type, so one record
    // can fill both halves.
    std::optional<int32_t> holder = pidAt(record, "AssertPID");
    if (holder && name && !name->empty()) {
        assertion.namedHolderPID = holder;
        assertion.name = *name;
    }
    return assertion;
}

bool isRecord(const Value& value)
{
    const Dictionary* record = value.dictionary();
    if (!record)
        return false;
    // One key that is not text rejects the record, and with it the whole answer; an empty record
    // passes.
    for (const auto& field : *record) {
        if (!field.key.isString())
            return false;
    }
    return true;
}

} // namespace

std::optional<std::vector<TNAudioCaptureAssertion>> TNAudioCaptureAssertionsFromAnswer(const Value& answer)
{
    const Dictionary* byProcess = answer.dictionary();
    if (!byProcess)
        return std::nullopt;
    // The whole answer has the expected shape, or none of it counts.
    for (const auto& entry : *byProcess) {
        const auto* records = entry.value.array();
        if (!entry.key.isNumber() || !records)
            return std::nullopt;
        for (const Value& record : *records) {
            if (!isRecord(record))
                return std::nullopt;
        }
    }
    std::vector<TNAudioCaptureAssertion> assertions;
    // The array and dictionary pointers are dereferenced unchecked here, which relies on the first
    // pass having seen every record. An empty answer yields an empty list, not nullopt.
    for (const auto& entry : *byProcess) {
        for (const Value& record : *entry.value.array())
            assertions.push_back(decode(*record.dictionary()));
    }
    return assertions;
}
