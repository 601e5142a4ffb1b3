// CPAudioUnitNode: a node that hosts an Audio Unit, known by its descriptor's uid.
#pragma once

#include <optional>
#include <string>

#include "CPAudioEffectNode.h"

// This build hosts no units: the node passes its audio unchanged.
class CPAudioUnitNode : public CPAudioEffectNode {
public:
    static std::shared_ptr<CPAudioUnitNode> create(std::optional<std::string> descriptorUID)
    {
        return std::make_shared<CPAudioUnitNode>(std::move(descriptorUID));
    }
    explicit CPAudioUnitNode(std::optional<std::string> descriptorUID) : m_descriptorUID(std::move(descriptorUID)) { }

    const std::optional<std::string>& descriptorUID() const { return m_descriptorUID; }

private:
    const std::optional<std::string> m_descriptorUID;
};
