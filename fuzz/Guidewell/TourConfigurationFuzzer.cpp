// TourConfigurationFuzzer: any text as the tour's configuration; however many steps it gives, walking forward past
// the last one ends the tour, and its completion runs exactly once.
#include "GWWindowController.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto tour = GWWindowController::initWithJSONConfig(text);
    int completions = 0;
    tour->beginTourWithCompletion([&] { ++completions; });
    const size_t steps = tour->tourStates().size();
    for (size_t i = 0; i <= steps && completions == 0; ++i)
        tour->forwardClicked();
    tour->close();
    if (completions != 1)
        std::abort();
    return 0;
}
