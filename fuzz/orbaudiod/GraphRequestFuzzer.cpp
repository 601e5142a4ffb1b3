// GraphRequestFuzzer: any bytes as the body of a graph create or update request (4891, 4892).
#include "Archive.h"
#include "Graphs.h"

#include "WLGraph.h"
#include "WLRemoteGraph.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (WLRemoteGraph::registerClass(), true);
    (void)registered;
    auto body = orbaudiod::readBody(std::span<const uint8_t>(data, size));
    if (!body)
        return 0;
    auto request = orbaudiod::readGraphRequest(*body);
    if (!request || !request->remote)
        return 0;
    // A graph that was taken is the archive's, and what the framework writes of it is taken again.
    if (request->remote->graph()->uid() != request->uid)
        std::abort();
    auto again = orbaudiod::readGraphRequest(
        platform::foundation::Dictionary {{"config", platform::foundation::Value(request->remote->archive())}});
    if (!again || again->uid != request->uid || !again->remote)
        std::abort();
    return 0;
}
