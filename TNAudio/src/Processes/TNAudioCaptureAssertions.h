// TNAudioCaptureAssertions: what the power-management assertions of all processes say about capture, decoded without trusting their shape.
#pragma once

// The answer is a dictionary from pid numbers to arrays of assertion records
// (dictionaries with text keys), as the system hands it out: its records are
// written by whichever processes took the assertions. An answer of any other
// shape yields nothing; a record whose keys are missing or of another type
// simply says nothing about capture. No lookups, no state: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"

struct TNAudioCaptureAssertion {
    // The process capturing the system's audio through a tap (the one the
    // assertion was taken on behalf of, else its holder).
    std::optional<int32_t> tapPID;
    // The holder of an assertion with a non-empty name, with that name, for
    // matching against the listed screen-sharing clients.
    std::optional<int32_t> namedHolderPID;
    std::string name;

    bool operator==(const TNAudioCaptureAssertion&) const = default;
};

// One entry per record, in the answer's order; nothing for an answer of the wrong shape.
std::optional<std::vector<TNAudioCaptureAssertion>> TNAudioCaptureAssertionsFromAnswer(const platform::foundation::Value& answer);
