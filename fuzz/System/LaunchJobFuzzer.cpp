// LaunchJobFuzzer: job files that launchctl's bootstrap reads as root.
#include "platform/System/Launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::system::LaunchJob;
    auto job = LaunchJob::fromPropertyListData(std::span<const uint8_t>(data, size));
    if (job) {
        // What is accepted is bounded and starts an absolute program.
        if (job->label.size() > LaunchJob::kMaxName || job->programArguments.empty() || job->programArguments.size() > LaunchJob::kMaxArguments
            || job->programArguments.front().front() != '/')
            __builtin_trap();
        auto again = LaunchJob::fromPropertyList(job->propertyList());
        if (!again || !(*again == *job))
            __builtin_trap();
    }
    return 0;
}
