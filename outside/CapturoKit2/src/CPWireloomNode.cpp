// CPWireloomNode: a Wireloom kernel prepared with its graph and run on the graph's cycles.
#include "CPWireloomNode.h"

CPWireloomNode::CPWireloomNode(std::shared_ptr<WLNode> kernel) : m_kernel(std::move(kernel))
{
    platform::check(m_kernel != nullptr, "a Wireloom node runs a kernel");
}

void CPWireloomNode::prepare(double sampleRate, uint32_t, uint32_t)
{
    m_kernel->prepare(sampleRate);
}

void CPWireloomNode::renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    m_kernel->process(channels, channelCount, frames);
}
