// LaunchTableFuzzer: the system domain's job table, which every process of the name service reads and rewrites.
#include "platform/System/Launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::system::LaunchTable;
    auto table = LaunchTable::fromData(std::span<const uint8_t>(data, size));
    if (table) {
        if (table->jobs.size() > LaunchTable::kMaxJobs)
            __builtin_trap();
        // What is accepted is written back and read as the same table.
        auto bytes = table->data();
        if (!bytes)
            __builtin_trap();
        auto again = LaunchTable::fromData(std::span<const uint8_t>(bytes->begin(), bytes->size()));
        if (!again || again->jobs != table->jobs)
            __builtin_trap();
    }
    return 0;
}
