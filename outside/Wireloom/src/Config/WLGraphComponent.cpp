/*
 * Builds parts of an audio graph as small values. A component points at a constant part that
 * copies share, and a method that changes the part first makes sure, through mutablePart, that it
 * owns it alone. The nodes are not copied, so a change to a node shows in every component that
 * holds it. Refusals are kept as problem texts in the part and move up as Chain, Group and Outputs
 * merge their members.
 */
#include "WLGraphComponent.h"

#include <algorithm>

#include "platform/Foundation/Number.h"

using platform::foundation::Number;
using platform::foundation::NumberType;
using platform::foundation::Value;

Value WLParameterValue::Int(int64_t value)
{
    return Number(NumberType::SInt64, value);
}

// As the platform's numbers keep an unsigned 32-bit value: in the next wider signed type.
Value WLParameterValue::UInt32(uint32_t value)
{
    return Number::of(value);
}

Value WLParameterValue::Float(float value)
{
    return Number::of(value);
}

Value WLParameterValue::Double(double value)
{
    return Number::of(value);
}

namespace {

// Default and emptied components share this one part, so it must not be written to. The pointer is
// created with new and not deleted, so it stays valid for components destroyed at program exit.
const std::shared_ptr<const WLGraphPart>& emptyPart()
{
    static const auto& part = *new std::shared_ptr<const WLGraphPart>(std::make_shared<WLGraphPart>());
    return part;
}

void addNode(WLGraphPart& part, const std::shared_ptr<WLNode>& node)
{
    if (std::find(part.nodes.begin(), part.nodes.end(), node) == part.nodes.end())
        part.nodes.push_back(node);
}

void addLink(WLGraphPart& part, const std::shared_ptr<WLNode>& from, const WLPartEntry& to)
{
    // Two nodes get at most one link in a direction, and the one added first keeps its mappings.
    for (const auto& link : part.links)
        if (link.from == from && link.to == to.node)
            return;
    part.links.push_back({from, to.node, to.mappings});
}

// Nodes, links and problems of `member` joined into `part`.
void absorb(WLGraphPart& part, const WLGraphPart& member)
{
    for (const auto& node : member.nodes)
        addNode(part, node);
    for (const auto& link : member.links)
        addLink(part, link.from, {link.to, link.mappings});
    part.problems.insert(part.problems.end(), member.problems.begin(), member.problems.end());
}

} // namespace

WLGraphComponent::WLGraphComponent() : m_part(emptyPart()) { }

// A single node is both entry and exit of its part. A null node leaves a part without nodes, which
// Chain and Group skip.
WLGraphComponent::WLGraphComponent(std::shared_ptr<WLNode> node)
{
    auto part = std::make_shared<WLGraphPart>();
    if (node) {
        part->nodes = {node};
        part->entries = {{node, std::nullopt}};
        part->exits = {node};
    }
    m_part = std::move(part);
}

WLGraphComponent::WLGraphComponent(std::vector<WLGraphComponent> components) : WLGraphComponent(Chain(std::move(components))) { }

WLGraphPart& WLGraphComponent::mutablePart()
{
    // Copies the part when another component shares it. The const_cast is allowed because parts
    // are created as non-const objects.
    if (m_part.use_count() != 1 || m_part == emptyPart())
        m_part = std::make_shared<WLGraphPart>(*m_part);
    return const_cast<WLGraphPart&>(*m_part);
}

WLGraphComponent& WLGraphComponent::empty(bool condition)
{
    if (condition)
        m_part = emptyPart();
    return *this;
}

WLGraphComponent& WLGraphComponent::id(const std::string& uid)
{
    // An empty part ignores the call, so a node left out by a condition reports nothing.
    if (m_part->nodes.size() != 1) {
        if (!isEmpty())
            mutablePart().problems.push_back("id(\"" + uid + "\") is given to a part that is not one node");
        return *this;
    }
    if (!m_part->nodes.front()->setUID(uid))
        mutablePart().problems.push_back("The node uid \"" + uid + "\" is refused");
    return *this;
}

WLGraphComponent& WLGraphComponent::channelCount(uint32_t count)
{
    // The first refusal ends the loop: nodes before it already have the new count, nodes after it
    // keep their old one.
    for (const auto& node : m_part->nodes)
        if (count > WLNode::kMaxChannels || !node->setParameter(WLNodeChannelCountKey, WLParameterValue::UInt32(count))) {
            mutablePart().problems.push_back("The channel count " + std::to_string(count) + " is refused by " + node->uid());
            break;
        }
    return *this;
}

WLGraphComponent& WLGraphComponent::channelMappings(std::vector<HDXChannelMappingPtr> mappings)
{
    if (isEmpty())
        return *this;
    // Nulls must go because the description later calls archive on each mapping. A list that ends
    // up empty still counts as given, unlike no list.
    std::erase(mappings, nullptr);
    // Chain copies these mappings into the links it makes, so set them before the part is placed
    // in a chain. Links already inside the part stay as they are.
    for (auto& entry : mutablePart().entries)
        entry.mappings = mappings;
    return *this;
}

WLGraphComponent& WLGraphComponent::configureNodes(const std::function<void(WLNode&)>& rewrite)
{
    for (const auto& node : m_part->nodes)
        rewrite(*node);
    return *this;
}

WLGraphComponent::ParameterProxy& WLGraphComponent::ParameterProxy::set(const std::string& name, const Value& value)
{
    const auto& nodes = m_owner.m_part->nodes;
    if (nodes.size() != 1) {
        if (!m_owner.isEmpty())
            m_owner.mutablePart().problems.push_back("The parameter \"" + name + "\" is given to a part that is not one node");
    } else if (!nodes.front()->setParameter(name, value))
        m_owner.mutablePart().problems.push_back("The parameter \"" + name + "\" is refused by " + nodes.front()->uid());
    return *this;
}

WLGraphComponent::ParameterProxy& WLGraphComponent::ParameterProxy::setUnless(bool condition, const std::string& name, const Value& value)
{
    return condition ? *this : set(name, value);
}

bool WLGraphComponent::isEmpty() const
{
    return m_part->nodes.empty();
}

const std::vector<std::string>& WLGraphComponent::problems() const
{
    return m_part->problems;
}

WLGraphComponent WLGraphComponent::optional(bool present, WLGraphComponent component)
{
    return present ? std::move(component) : WLGraphComponent();
}

WLGraphComponent WLGraphComponent::either(bool first, WLGraphComponent a, WLGraphComponent b)
{
    return first ? std::move(a) : std::move(b);
}

// Walks the parts in order, with `current` holding the exits that feed the next one. For A,
// Outputs of T, then B: A becomes the entry and the current exit, T is linked from A but leaves
// `current` alone, and B is linked from A as well. The result enters at A and leaves at B.
WLGraphComponent Chain(std::vector<WLGraphComponent> components)
{
    auto result = std::make_shared<WLGraphPart>();
    std::vector<std::shared_ptr<WLNode>> current;
    bool fedThrough = false;
    for (const auto& component : components) {
        const WLGraphPart& part = *component.part();
        if (part.nodes.empty())
            continue;
        absorb(*result, part);
        for (const auto& entry : part.entries)
            for (const auto& exit : current)
                addLink(*result, exit, entry);
        // Until a part that audio passes through, the chain's entries are its parts' entries.
        if (!fedThrough)
            result->entries.insert(result->entries.end(), part.entries.begin(), part.entries.end());
        if (!part.passesThrough) {
            current = part.exits;
            fedThrough = true;
        }
    }
    result->exits = std::move(current);
    // A chain made up solely of outputs is itself passed by, so an outer chain goes on from the
    // point before it.
    result->passesThrough = !fedThrough && !result->nodes.empty();
    WLGraphComponent chain;
    chain.m_part = result->nodes.empty() && result->problems.empty() ? WLGraphComponent().part() : std::move(result);
    return chain;
}

// Makes no links between members; it pools their entries and exits for the chain around it. A,
// Group of B and C, then D gives A to B, A to C, B to D and C to D.
WLGraphComponent Group(std::vector<WLGraphComponent> components)
{
    auto result = std::make_shared<WLGraphPart>();
    bool anyThrough = false;
    for (const auto& component : components) {
        const WLGraphPart& part = *component.part();
        if (part.nodes.empty())
            continue;
        absorb(*result, part);
        result->entries.insert(result->entries.end(), part.entries.begin(), part.entries.end());
        if (!part.passesThrough) {
            result->exits.insert(result->exits.end(), part.exits.begin(), part.exits.end());
            anyThrough = true;
        }
    }
    result->passesThrough = !anyThrough && !result->nodes.empty();
    WLGraphComponent group;
    group.m_part = result->nodes.empty() && result->problems.empty() ? WLGraphComponent().part() : std::move(result);
    return group;
}

WLGraphComponent Outputs(std::vector<WLGraphComponent> components)
{
    WLGraphComponent outputs = Group(std::move(components));
    if (!outputs.isEmpty()) {
        // With no exits and passesThrough set, Chain links into these entries but feeds the next
        // part from the earlier exits.
        WLGraphPart& part = outputs.mutablePart();
        part.exits.clear();
        part.passesThrough = true;
    }
    return outputs;
}
