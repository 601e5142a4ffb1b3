// PXTypedEntryClaiming: what a view that hosts a slider adopts to keep some of the slider's keys for its own
// typing.
#pragma once

// Main thread. A slider whose direct superview adopts this asks it first:
// a key it claims goes to the slider's base handling, not the slider's own
// typed entry (an effect's parameter row with a typing face of its own).

namespace platform::appkit {
struct Event;
}

class PXTypedEntryClaiming {
public:
    virtual ~PXTypedEntryClaiming() = default;
    // True when the adopter wants to handle the key itself.
    virtual bool claimsTypedKey(const platform::appkit::Event& event) = 0;
};
