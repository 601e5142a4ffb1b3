// TNMeterTargets: where the levels of one graph's meter node may be shown, by meter address.
#pragma once

// Value types; any thread. The levels themselves reach the meters through the
// meter controller.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HDXDevice;
class TNModelSource;

// One level-meter node: the graph that holds it and its uid.
struct TNMeterAddress {
    std::string graphUID;
    std::string nodeUID;

    // The address of a source's meter whatever the device.
    static TNMeterAddress forSource(const TNModelSource& source);
    // The level meter of the source's graph on a device, and its source-active meter.
    static TNMeterAddress levelMeter(const TNModelSource& source, const HDXDevice& device);
    static TNMeterAddress sourceActiveMeter(const TNModelSource& source, const HDXDevice& device);

    // "graph://<graph>/<node>".
    std::string text() const { return "graph://" + graphUID + "/" + nodeUID; }
    bool operator==(const TNMeterAddress&) const = default;
};

template<>
struct std::hash<TNMeterAddress> {
    size_t operator()(const TNMeterAddress& address) const noexcept
    {
        const size_t graph = std::hash<std::string>()(address.graphUID);
        return graph ^ (std::hash<std::string>()(address.nodeUID) + 0x9e3779b97f4a7c15ULL + (graph << 6) + (graph >> 2));
    }
};

struct TNMeterTargets {
    TNMeterAddress graph;                    // the node the levels are read from
    std::vector<TNMeterAddress> candidates;  // the addresses whose meters may show them

    // The source's own address, its meter on `device` and its meter on the
    // device its selection resolves to, in this order.
    TNMeterTargets(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
    TNMeterTargets(TNMeterAddress graph, std::vector<TNMeterAddress> candidates)
        : graph(std::move(graph)), candidates(std::move(candidates)) { }
    bool operator==(const TNMeterTargets&) const = default;
};

// The origin stops reporting: its last levels start to decay.
void TNMeterFadeLevels(const TNMeterTargets& targets);
// Tests take the fades themselves; none hands them to the meter controller again. Any thread.
void TNMeterSetFadeReceiver(std::function<void(const TNMeterTargets&)> receiver);
