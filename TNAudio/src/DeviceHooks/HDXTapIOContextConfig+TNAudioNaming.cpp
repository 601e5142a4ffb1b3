// firstProcessName: the configuration's processes in their order.
#include "HDXTapIOContextConfig+TNAudioNaming.h"

#include "HDXProcess.h"

std::optional<std::string> firstProcessName(const HDXTapIOContextConfig& config)
{
    const auto& processes = config.processes();
    if (processes.empty() || !processes.front())
        return std::nullopt;
    return processes.front()->name();
}
