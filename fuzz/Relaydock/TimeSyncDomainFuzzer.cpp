// TimeSyncDomainFuzzer: any bytes as the receivers' shared clock domain file; every member read is well formed and writes back as the line it came from.
#include "outside/TimeSync/TimeSyncDomain.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto members = timesync_domain::parseDomain(text);
    if (members.size() > timesync_domain::kMaxDomainMembers)
        std::abort();
    for (const auto& member : members) {
        if (member.identity == 0 || member.priority > 255 || member.pid <= 0)
            std::abort();
        const std::string line = timesync_domain::formatMember(member);
        if (timesync_domain::parseMember(std::string_view(line).substr(0, line.size() - 1)) != member
            || text.find(std::string_view(line).substr(0, line.size() - 1)) == std::string_view::npos)
            std::abort();
    }
    const uint64_t best = timesync_domain::grandmaster(members, [](int64_t) { return true; });
    if (members.empty() != (best == 0))
        std::abort();
    return 0;
}
