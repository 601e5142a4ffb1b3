// TNAudioTapEffect: one effect of a tap's chain: its node, its switch, and how a graph gets a node of its own for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CPAudioNode.h"

// A value. Equal when the nodes are the same object and the switches agree;
// the three functions take no part. The node belongs to the source's effect
// chain; a background graph takes a node of its own with popNode (or
// makeNode when that gives none) and hands it back with pushNode.
struct TNAudioTapEffect {
    using PopNode = std::function<std::shared_ptr<CPAudioNode>()>;
    using PushNode = std::function<void(std::shared_ptr<CPAudioNode>)>;
    // A node configured like `node` for a graph of that rate and channel count; the flag is unused.
    using MakeNode = std::function<std::shared_ptr<CPAudioNode>(double sampleRate, uint32_t channels, bool flag)>;

    std::shared_ptr<CPAudioNode> node;
    bool enabled = true;
    PopNode popNode;
    PushNode pushNode;
    MakeNode makeNode;

    friend bool operator==(const TNAudioTapEffect& a, const TNAudioTapEffect& b)
    {
        return a.node == b.node && a.enabled == b.enabled;
    }
};
