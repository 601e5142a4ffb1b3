// TNModelSourceGraphComponent: the nodes of one source's graph on a device, in order, with their identifiers
// and the values they take from the source model.
#pragma once

// A graph is described anew on every update, on the update queue (or the
// main thread); nothing is kept between calls. Describing changes nothing
// but two things: effects still deferred are loaded on the main thread, and
// an effect whose unit this graph hosts gets the graph's channels and rate.
//
// A per-device graph captures on its device (the system output source
// receives there instead), meters activity, sends to the shared graph when
// there is one and, unless the shared graph plays the output, runs the
// effects and levels and plays to its targets. A shared graph receives from
// the per-device graphs and runs the effects under the units' own identities;
// it plays only when the source is redirected to one specific device.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "WLGraphComponent.h"

class HDXDevice;
class TNEffectModel;
class TNModelSource;
class WLNode;

// The whole graph of the source on `device` (its host device for the shared
// graph), with every node's channel count the graph's unless it has its own.
WLGraphComponent graphComponent(TNModelSource& source, const std::shared_ptr<HDXDevice>& device,
    bool isSharedGraph, double smoothingDuration);

// Where a graph that plays output sends its audio: the proxy player, the
// system output's graph, output groups with their activity, or the branch
// to each target. None when there is nowhere to go.
std::optional<std::vector<WLGraphComponent>> redirectOutputs(TNModelSource& source,
    const std::shared_ptr<HDXDevice>& device, uint32_t channelCount, std::string_view extraHash);

// The node of one effect in the graph; none when its configuration cannot
// make a node. A graph that does not host the effect's unit gives the unit
// an identity of its own.
std::shared_ptr<WLNode> effectNode(TNModelSource& source, TNEffectModel& effect,
    const std::shared_ptr<HDXDevice>& device, bool needsSharedGraph, bool isSharedGraph,
    uint32_t channelCount);
