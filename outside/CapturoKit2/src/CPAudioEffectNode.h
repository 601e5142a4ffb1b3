// CPAudioEffectNode: a node with one input and one output that works on the audio passing through it.
#pragma once

#include "CPAudioNode.h"
#include "CPAudioPorts.h"

class CPAudioEffectNode : public CPAudioNode, public CPAudioInput, public CPAudioOutput {
public:
    CPAudioInputPort& input() override { return m_input; }
    CPAudioOutputPort* output() override { return &m_output; }

private:
    CPAudioInputPort m_input{*this};
    CPAudioOutputPort m_output{*this};
};
