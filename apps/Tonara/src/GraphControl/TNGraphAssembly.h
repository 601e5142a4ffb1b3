// TNGraphAssembly: what a controller's graph is made of, and the workgroup rules it follows, as the update asks for them.
#pragma once

// The update of a controller asks these questions of the source's graph
// layout and of the workgroup rules (its effects' nodes and whether its units
// stay alive it asks the source directly); the parts of graph control that answer
// them install their answers here (tests install their own). Until then a
// source yields no component, so its graph is empty, and no graph joins a
// workgroup. Installed once before the first update; read on the update queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WLGraphComponent.h"

class HDXDevice;
class TNGraphController;
class TNModelSource;
class WLNode;
class WLRemoteGraph;

struct TNGraphAssembly {
    // The source's graph on the resolved device; none for no component.
    std::function<std::optional<WLGraphComponent>(
        TNModelSource& source, const std::shared_ptr<HDXDevice>& resolved, bool isSharedGraph, double smoothing)>
        graphComponent;
    // The workgroup a graph on the device joins, for a format (frames, rate) or for the device alone.
    std::function<std::optional<std::string>(
        const std::shared_ptr<HDXDevice>& device, std::optional<std::pair<uint32_t, double>> format)>
        workgroupIdentifier;
    // Brings the daemon's copy in line with the controller's workgroup policies.
    std::function<void(TNGraphController& controller, WLRemoteGraph& remote, bool mayClearWorkgroupPlayer)> applyGraphPolicies;
    // The device reference text of the player that leads the graph's workgroup, found among `nodes`.
    std::function<std::optional<std::string>(TNGraphController& controller, const std::vector<std::shared_ptr<WLNode>>& nodes)>
        workgroupPlayerReference;
    static const TNGraphAssembly& current();
    // Every member left empty takes the default answer.
    static void install(TNGraphAssembly assembly);
    // Graph control's own answers: each source's graph layout and the workgroup rules.
    static TNGraphAssembly graphControl();
};

// Installs graph control's own answers, and its answer to the sources' question
// whether they change the sound. Once, when graph control starts, before the first update.
void installGraphControlAssembly();
