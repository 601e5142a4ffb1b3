// PXSyncNode, PXDerazUzodeNode and PXSpeechDenoiseNode: the sync delay, the boost and the speech denoiser.
#pragma once

#include "PXNode.h"
#include "WLDerazUzodeNode.h"
#include "WLSpeechDenoiseNode.h"
#include "WLSyncNode.h"

// Keeps no delay of its own: both properties read and write the one delay in the graph's sync
// node, so a change through either shows in the other.
class PXSyncNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXSyncNode"; }
    std::shared_ptr<WLSyncNode> sync() const { return typedGraphNode<WLSyncNode>(); }

    float delay() const { return static_cast<float>(sync()->delay()); }
    // Milliseconds, kept within 0 … 1000.
    void setDelay(float milliseconds);
    // Not rounded on reading: a delay of 14 set through setDelay() reads as 14 here, while
    // setDelayStepped(14) stores 10.
    float delayStepped() const { return delay(); }
    // To the nearest 10 ms, halves upwards.
    void setDelayStepped(float milliseconds);

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;
};

// This class declares no field for the switch; its getter and setter go straight to the graph
// node.
class PXDerazUzodeNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXDerazUzodeNode"; }
    std::shared_ptr<WLDerazUzodeNode> derazUzode() const { return typedGraphNode<WLDerazUzodeNode>(); }
    bool magicOn() const { return derazUzode()->magicOn(); }
    void setMagicOn(bool on) { derazUzode()->setMagicOn(on); }

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;
};

// The voice flag is worked out from the graph node's current probability at each call: 0.05 gives
// true, 0.5 gives false.
class PXSpeechDenoiseNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXSpeechDenoiseNode"; }
    std::shared_ptr<WLSpeechDenoiseNode> denoise() const { return typedGraphNode<WLSpeechDenoiseNode>(); }
    // The denoiser hears no voice now.
    bool voiceNotDetected() const { return denoise()->vadProbability() < 0.1f; }

protected:
    // Only reading is overridden, so this class adds no way to write "voiceNotDetected".
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
};
