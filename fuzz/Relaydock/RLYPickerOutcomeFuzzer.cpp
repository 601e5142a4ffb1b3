// RLYPickerOutcomeFuzzer: any bytes as the route service's picker outcome from its environment; what is read is one of the four forms.
#include "RLYRouteServiceSeams.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto outcome = RLYPickerOutcome::parse(text);
    if (!outcome)
        return 0;
    using Kind = RLYPickerOutcome::Kind;
    const RLYPickerOutcome read = outcome.value();
    const bool fits = (read.kind == Kind::connectionError) ? (read.errorCode >= 1 && read.errorCode <= 18
        && text == "error:" + std::to_string(read.errorCode))
                                                           : read.errorCode == 0;
    if (!fits)
        std::abort();
    return 0;
}
