// TNPreferredOrderAnswers: the installed answers, empty until the order installs its own.
#include "TNPreferredOrderAnswers.h"

#include <utility>

namespace {

// Callers reach the preferred order through one shared set of functions, which starts out empty.
// Each question looks up its function at the time of the call and falls back to null or an empty
// list when none is installed.
TNPreferredOrderAnswers& installed()
{
    static auto* const answers = new TNPreferredOrderAnswers();
    return *answers;
}

} // namespace

void setPreferredOrderAnswers(TNPreferredOrderAnswers answers)
{
    // Replaces the whole set, so a function left empty here loses its earlier answer. An answer
    // must not call this while it runs.
    installed() = std::move(answers);
}

std::shared_ptr<HDXDevice> wantedPriorityInput()
{
    const auto& answer = installed().wantedPriorityInput;
    return answer ? answer() : nullptr;
}

std::vector<std::shared_ptr<HDXDevice>> priorityOrderedInputCandidates()
{
    const auto& answer = installed().priorityOrderedInputCandidates;
    return answer ? answer() : std::vector<std::shared_ptr<HDXDevice>>();
}

std::shared_ptr<HDXDevice> lastSystemInput()
{
    const auto& answer = installed().lastSystemInput;
    return answer ? answer() : nullptr;
}

std::shared_ptr<HDXDevice> replacementDevice(const std::shared_ptr<HDXDevice>& device, bool forSoundEffects)
{
    const auto& answer = installed().replacementDevice;
    return answer ? answer(device, forSoundEffects) : nullptr;
}
