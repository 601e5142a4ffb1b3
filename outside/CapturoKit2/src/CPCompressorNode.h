// CPCompressorNode: the boost stage, a compressor driven by one amount.
#pragma once

#include "CPWireloomNode.h"

// Wireloom's simple compressor: push 0 leaves the audio as it is, push 1
// compresses hard (10:1) with twice the level as make-up, so quiet audio
// comes out louder. Any thread.
class CPCompressorNode : public CPWireloomNode {
public:
    static std::shared_ptr<CPCompressorNode> create() { return std::make_shared<CPCompressorNode>(); }
    CPCompressorNode();

    float push() const;
    // Clamped to 0…1.
    void setPush(float push);
};
