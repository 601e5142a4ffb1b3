// TapGraphTestSupport: effect nodes with chosen failures and limits, effects around them, and wiring probes for the tap graph tests.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "CPAudioEffectNode.h"
#include "CPAudioPorts.h"
#include "TNAudioTapEffect.h"

namespace tap_graph_test {

// Multiplies its audio by `factor`; reports an error or a channel limit when told to.
class ProbeNode : public CPAudioEffectNode {
public:
    explicit ProbeNode(float factor = 1.0f, std::optional<uint32_t> maxChannels = std::nullopt)
        : m_factor(factor)
        , m_maxChannels(maxChannels)
    {
    }
    ~ProbeNode() override
    {
        if (m_destroyedOn)
            *m_destroyedOn = std::this_thread::get_id();
    }

    bool hasError() const override { return m_hasError; }
    std::optional<uint32_t> declaredMaxChannels() const override { return m_maxChannels; }
    void setHasError(bool hasError) { m_hasError = hasError; }
    // Where the node's last reference went.
    void reportDestructionTo(std::thread::id* thread) { m_destroyedOn = thread; }

protected:
    void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override
    {
        for (uint32_t channel = 0; channel < channelCount; ++channel)
            for (uint32_t frame = 0; frame < frames; ++frame)
                channels[channel][frame] *= m_factor;
    }

private:
    const float m_factor;
    const std::optional<uint32_t> m_maxChannels;
    bool m_hasError = false;
    std::thread::id* m_destroyedOn = nullptr;
};

// Takes audio in and gives none out (a meter, say).
class InputOnlyNode : public CPAudioNode, public CPAudioInput {
public:
    CPAudioInputPort& input() override { return m_input; }

private:
    CPAudioInputPort m_input{*this};
};

// How many nodes an effect's supply handed out and took back.
struct NodeSupply {
    std::vector<std::shared_ptr<CPAudioNode>> spares;
    int pops = 0;
    int pushes = 0;
    int makes = 0;
};

inline TNAudioTapEffect effectWith(std::shared_ptr<CPAudioNode> node, std::shared_ptr<NodeSupply> supply = nullptr,
    bool enabled = true)
{
    if (!supply)
        supply = std::make_shared<NodeSupply>();
    return {std::move(node), enabled,
        [supply] {
            ++supply->pops;
            if (supply->spares.empty())
                return std::shared_ptr<CPAudioNode>();
            auto node = supply->spares.back();
            supply->spares.pop_back();
            return node;
        },
        [supply](std::shared_ptr<CPAudioNode> node) {
            ++supply->pushes;
            supply->spares.push_back(std::move(node));
        },
        [supply](double, uint32_t, bool) -> std::shared_ptr<CPAudioNode> {
            ++supply->makes;
            return std::make_shared<ProbeNode>();
        }};
}

// The node feeding `node`'s input, or null.
inline CPAudioNode* upstreamOf(CPAudioNode& node)
{
    auto* input = dynamic_cast<CPAudioInput*>(&node);
    CPAudioOutputPort* output = input ? input->input().connectedOutput() : nullptr;
    return output ? &output->owner() : nullptr;
}

} // namespace tap_graph_test
