// The closed table of node classes a descriptor info may name.
#include <map>

#include "PX10BandEqualizerNode.h"
#include "PXAudioUnitNode.h"
#include "PXCutoffFilterNodes.h"
#include "PXHeadphoneEQNode.h"
#include "PXParametricEqualizerNode.h"
#include "PXSimpleCompressorNode.h"
#include "PXSimpleKindNodes.h"
#include "PXStereoNodes.h"
#include "PXVolumeNode.h"

namespace {

// Makes the maker for one table row: Kind is the node class to build and Graph the graph node
// class it works on. Kind needs a constructor taking the descriptor and the graph node.
template<typename Kind, typename Graph>
PXNodeMaker makerOf()
{
    return [](std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode) -> platform::Result<std::shared_ptr<PXNode>> {
        // A null graph node fails this cast too and is reported as "none". Subclasses of Graph
        // pass, so the PXNode row, with WLNode, takes any graph node that exists. Kinds may then
        // use typedGraphNode(), whose static cast checks nothing itself.
        if (!std::dynamic_pointer_cast<Graph>(graphNode))
            return platform::Error{PXNodeErrorDomain, static_cast<int64_t>(PXNodeError::MismatchedClasses),
                "The node class cannot stand over a graph node of the class " + (graphNode ? graphNode->className() : std::string("none"))};
        return std::static_pointer_cast<PXNode>(std::make_shared<Kind>(std::move(descriptor), std::move(graphNode)));
    };
}

// An Audio Unit node needs a unit: its descriptor must be an Audio Unit's too.
PXNodeMaker audioUnitMaker()
{
    // The ordinary graph node check is made once and kept in the closure. The descriptor is tested
    // first, so when both are wrong the error speaks of the descriptor.
    return [graphCheck = makerOf<PXAudioUnitNode, WLAudioUnitNode>()](
               std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode) -> platform::Result<std::shared_ptr<PXNode>> {
        if (!std::dynamic_pointer_cast<PXAUNodeDescriptor>(descriptor))
            return platform::Error{PXNodeErrorDomain, static_cast<int64_t>(PXNodeError::MismatchedClasses),
                "An Audio Unit node needs the descriptor of an Audio Unit"};
        return graphCheck(std::move(descriptor), std::move(graphNode));
    };
}

} // namespace

// The name must match exactly, case included. An unknown or empty name gives null, which
// createNode() turns into an UnknownClass error.
const PXNodeMaker* PXNodeMakerForClassName(const std::string& className)
{
    // Built on the first call and never destroyed or changed, so a returned pointer stays good
    // until the process ends.
    static const auto& table = *new const std::map<std::string, PXNodeMaker>{
        {"PXNode", makerOf<PXNode, WLNode>()},
        {"PXVolumeNode", makerOf<PXVolumeNode, WLVolumeNode>()},
        {"PXLowPassFilterNode", makerOf<PXLowPassFilterNode, WLLowPassFilterNode>()},
        {"PXHiPassFilterNode", makerOf<PXHiPassFilterNode, WLHiPassFilterNode>()},
        {"PXSimpleCompressorNode", makerOf<PXSimpleCompressorNode, WLSimpleCompressorNode>()},
        {"PXParametricEqualizerNode", makerOf<PXParametricEqualizerNode, WLParametricEqualizerNode>()},
        {"PX10BandEqualizerNode", makerOf<PX10BandEqualizerNode, WL10BandEqualizerNode>()},
        {"PXBalanceNode", makerOf<PXBalanceNode, WLBalanceNode>()},
        {"PXPanNode", makerOf<PXPanNode, WLPanNode>()},
        {"PXSyncNode", makerOf<PXSyncNode, WLSyncNode>()},
        {"PXDerazUzodeNode", makerOf<PXDerazUzodeNode, WLDerazUzodeNode>()},
        {"PXSpeechDenoiseNode", makerOf<PXSpeechDenoiseNode, WLSpeechDenoiseNode>()},
        {"PXHeadphoneEQNode", makerOf<PXHeadphoneEQNode, WLHeadphoneEQNode>()},
        {"PXAudioUnitNode", audioUnitMaker()},
    };
    auto found = table.find(className);
    return found == table.end() ? nullptr : &found->second;
}
