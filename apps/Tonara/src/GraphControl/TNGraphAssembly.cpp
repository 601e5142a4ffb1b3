/*
 * Keeps one process-wide set of functions that the graph update calls, and fills it with neutral
 * answers or with graph control's real ones. The slot starts out with the defaults, so a caller
 * can ask before anything is installed. Installing replaces the whole set, and members left empty
 * fall back to the defaults, so the stored functions can be called without a check.
 */
#include "TNGraphAssembly.h"

#include <mutex>

#include "HDXDevice.h"
#include "TNChannelMappings.h"
#include "TNGraphController.h"
#include "TNModelSource.h"
#include "TNModelSourceEffectNodes.h"
#include "TNModelSourceGraphComponent.h"
#include "TNModelSourceLatency.h"
#include "TNOutputGroupLinks.h"
#include "TNWorkgroups.h"

namespace {

// The answers that do nothing: no component, no workgroup, no policy change and no leading player.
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
    // Replaces the set in place and without a lock, so it must be done before another thread reads
    // the slot. References handed out by current() see the new functions.
    slot() = std::move(assembly);
}

TNGraphAssembly TNGraphAssembly::graphControl()
{
    TNGraphAssembly made;
    made.graphComponent = [](TNModelSource& source, const std::shared_ptr<HDXDevice>& resolved, bool isSharedGraph,
                              double smoothing) -> std::optional<WLGraphComponent> {
        // The leading :: is needed: inside this member function the plain name would find the
        // struct's own field instead of the free function.
        return ::graphComponent(source, resolved, isSharedGraph, smoothing);
    };
    made.workgroupIdentifier = [](const std::shared_ptr<HDXDevice>& device,
                                   std::optional<std::pair<uint32_t, double>> format) -> std::optional<std::string> {
        // The free function takes a reference, so a missing device is answered here with no
        // workgroup.
        if (!device)
            return std::nullopt;
        return ::workgroupIdentifier(*device, format);
    };
    made.applyGraphPolicies = [](TNGraphController& controller, WLRemoteGraph& remote, bool mayClear) {
        ::applyGraphPolicies(controller, remote, mayClear);
    };
    made.workgroupPlayerReference = [](TNGraphController& controller,
                                        const std::vector<std::shared_ptr<WLNode>>& nodes) -> std::optional<std::string> {
        const std::optional<HDXDeviceReference> reference = workgroupPlayerReferenceFor(controller, nodes);
        if (!reference)
            return std::nullopt;
        return reference->string();
    };
    return made;
}

// The output-group link receives functions rather than values, so latency, capture permission and
// the workgroup setting are read anew at each question. Players of group members are mapped for
// two graph channels.
void installGraphControlAssembly()
{
    TNGraphAssembly::install(TNGraphAssembly::graphControl());
    installGraphControlSourceHooks();
    // What output groups read of graph control for their routes and their devices' players.
    TNOutputGroupGraphLink::install({
        [] { return processingEffectsLatency(*TNModelSource::output()); },
        [] { return TNGraphController::captureAllowed(); },
        [] { return workgroupsEnabled(); },
        [](const HDXDevice& member) { return playerChannelMappings(2, member); },
    });
}
