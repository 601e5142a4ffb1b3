#include "TNGraphAssembly.h"

#include <mutex>

namespace {

TNGraphAssembly defaults()
{
    TNGraphAssembly made;
    made.graphComponent = [](TNModelSource&, const std::shared_ptr<HDXDevice>&, bool, double) { return std::nullopt; };
    made.workgroupIdentifier = [](const std::shared_ptr<HDXDevice>&, std::optional<std::pair<uint32_t, double>>) {
        return std::optional<std::string>();
    };
    made.applyGraphPolicies = [](TNGraphController&, WLRemoteGraph&, bool) { };
    made.workgroupPlayerReference = [](TNGraphController&, const std::vector<std::shared_ptr<WLNode>>&) {
        return std::optional<std::string>();
    };
    return made;
}

TNGraphAssembly& slot()
{
    // Never destroyed: the update queue may still read it at the process's exit.
    static auto* assembly = new TNGraphAssembly(defaults());
    return *assembly;
}

} // namespace

const TNGraphAssembly& TNGraphAssembly::current()
{
    return slot();
}

void TNGraphAssembly::install(TNGraphAssembly assembly)
{
    const TNGraphAssembly fallback = defaults();
    if (!assembly.graphComponent)
        assembly.graphComponent = fallback.graphComponent;
    if (!assembly.workgroupIdentifier)
        assembly.workgroupIdentifier = fallback.workgroupIdentifier;
    if (!assembly.applyGraphPolicies)
        assembly.applyGraphPolicies = fallback.applyGraphPolicies;
    if (!assembly.workgroupPlayerReference)
        assembly.workgroupPlayerReference = fallback.workgroupPlayerReference;
    slot() = std::move(assembly);
}
