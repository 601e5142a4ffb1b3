// CPCompressorNode: the push amount mapped onto Wireloom's compressor.
#include "CPCompressorNode.h"

#include <algorithm>

#include "WLSimpleCompressorNode.h"

namespace {

WLSimpleCompressorNode& compressor(const std::shared_ptr<WLNode>& kernel)
{
    return static_cast<WLSimpleCompressorNode&>(*kernel);
}

} // namespace

CPCompressorNode::CPCompressorNode() : CPWireloomNode(WLNode::createWithClassName("WLSimpleCompressorNode")) { }

float CPCompressorNode::push() const
{
    return compressor(kernel()).push();
}

void CPCompressorNode::setPush(float push)
{
    push = std::clamp(push, 0.0f, 1.0f);
    compressor(kernel()).setPush(push);
    // Make-up follows the push (twice the level at full push), so that push 0 is truly no change.
    compressor(kernel()).setMakeup(1.0f + push);
}
