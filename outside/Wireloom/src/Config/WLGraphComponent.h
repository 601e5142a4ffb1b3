// WLGraphComponent: the builder's parts (nodes, Chain, Group, Outputs, optional, either-or, arrays).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HDXChannelMapping.h"
#include "WLNode.h"

// One typed value for a node's parameter; the type is part of what the graph
// does (Int 1 is not Double 1.0).
struct WLParameterValue {
    static platform::foundation::Value Bool(bool value) { return platform::foundation::Value(value); }
    static platform::foundation::Value Int(int64_t value);
    static platform::foundation::Value UInt32(uint32_t value);
    static platform::foundation::Value Float(float value);
    static platform::foundation::Value Double(double value);
    static platform::foundation::Value String(std::string value) { return platform::foundation::Value(std::move(value)); }
};

struct WLGraphPart;

// A part of a graph: the nodes it holds, the links inside it, where audio
// enters it and where it leaves. Components are values; the nodes they hold
// are shared, so a component copied into two places is the same nodes twice.
class WLGraphComponent {
public:
    // Adds nothing.
    WLGraphComponent();
    // A node expression.
    WLGraphComponent(std::shared_ptr<WLNode> node);
    // An array of components, in series (as Chain).
    WLGraphComponent(std::vector<WLGraphComponent> components);

    // Left out (adds nothing) when `condition` is true.
    WLGraphComponent& empty(bool condition);
    // The node's uid (a node expression only).
    WLGraphComponent& id(const std::string& uid);
    // Every node of the part.
    WLGraphComponent& channelCount(uint32_t count);
    // Links into the part carry these mappings (graph channel routing).
    WLGraphComponent& channelMappings(std::vector<HDXChannelMappingPtr> mappings);
    // Each node of the part, rewritten in place.
    WLGraphComponent& configureNodes(const std::function<void(WLNode&)>& rewrite);
    // The named parameters of the node (a node expression only).
    class ParameterProxy {
    public:
        ParameterProxy& set(const std::string& name, const platform::foundation::Value& value);
        // The parameter is not set when `condition` is true.
        ParameterProxy& setUnless(bool condition, const std::string& name, const platform::foundation::Value& value);

    private:
        friend class WLGraphComponent;
        explicit ParameterProxy(WLGraphComponent& owner) : m_owner(owner) { }
        WLGraphComponent& m_owner;
    };
    ParameterProxy parameters() { return ParameterProxy(*this); }

    bool isEmpty() const;
    // The first problem the builder met (a refused parameter or uid); empty when none.
    const std::vector<std::string>& problems() const;
    const std::shared_ptr<const WLGraphPart>& part() const { return m_part; }

    static WLGraphComponent optional(bool present, WLGraphComponent component);
    static WLGraphComponent either(bool first, WLGraphComponent a, WLGraphComponent b);

private:
    friend WLGraphComponent Chain(std::vector<WLGraphComponent> components);
    friend WLGraphComponent Group(std::vector<WLGraphComponent> components);
    friend WLGraphComponent Outputs(std::vector<WLGraphComponent> components);
    WLGraphPart& mutablePart();

    std::shared_ptr<const WLGraphPart> m_part;
};

// The components in series: every exit of one feeds every entry of the next.
WLGraphComponent Chain(std::vector<WLGraphComponent> components);
// The components side by side at one point: all fed from there, all continuing from there.
WLGraphComponent Group(std::vector<WLGraphComponent> components);
// Branches leaving at one point: fed from there, while the series goes on from that point.
WLGraphComponent Outputs(std::vector<WLGraphComponent> components);

struct WLPartLink {
    std::shared_ptr<WLNode> from;
    std::shared_ptr<WLNode> to;
    std::optional<std::vector<HDXChannelMappingPtr>> mappings;
};

struct WLPartEntry {
    std::shared_ptr<WLNode> node;
    // What links into this entry carry.
    std::optional<std::vector<HDXChannelMappingPtr>> mappings;
};

struct WLGraphPart {
    std::vector<std::shared_ptr<WLNode>> nodes;
    std::vector<WLPartLink> links;
    std::vector<WLPartEntry> entries;
    std::vector<std::shared_ptr<WLNode>> exits;
    // Outputs: audio passes on beside the part rather than through it.
    bool passesThrough = false;
    std::vector<std::string> problems;
};
