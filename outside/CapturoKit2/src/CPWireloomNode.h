// CPWireloomNode: an effect node whose processing is one of Wireloom's node kernels.
#pragma once

#include <memory>

#include "CPAudioEffectNode.h"
#include "WLNode.h"

// The kernel works on at most WLNode::kMaxChannels channels (further ones
// pass unchanged), so the node declares that limit. Its parameters are the
// kernel's: set them through kernel() from any thread.
class CPWireloomNode : public CPAudioEffectNode {
public:
    // A node over `kernel`, which must not be null.
    explicit CPWireloomNode(std::shared_ptr<WLNode> kernel);

    const std::shared_ptr<WLNode>& kernel() const { return m_kernel; }
    std::optional<uint32_t> declaredMaxChannels() const override { return WLNode::kMaxChannels; }

protected:
    void prepare(double sampleRate, uint32_t frameCount, uint32_t channelCount) override;
    void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept RT_SAFE override;

private:
    const std::shared_ptr<WLNode> m_kernel;
};
