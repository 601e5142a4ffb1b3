// CPSourceAudioNode and CPSinkAudioNode: the plain ends of a chain, a source that gives silence and a sink that takes the chain's audio.
#pragma once

#include "CPAudioNode.h"
#include "CPAudioPorts.h"

// What a device session would fill and drain; on their own they give
// silence and drop what reaches them.
class CPSourceAudioNode : public CPAudioNode, public CPAudioOutput {
public:
    static std::shared_ptr<CPSourceAudioNode> create() { return std::make_shared<CPSourceAudioNode>(); }
    CPAudioOutputPort* output() override { return &m_output; }

private:
    CPAudioOutputPort m_output{*this};
};

class CPSinkAudioNode : public CPAudioNode, public CPAudioInput {
public:
    static std::shared_ptr<CPSinkAudioNode> create() { return std::make_shared<CPSinkAudioNode>(); }
    CPAudioInputPort& input() override { return m_input; }

private:
    CPAudioInputPort m_input{*this};
};
