// CPAudioNode+TNAudioTap: what the tap engine asks of an effect node: its switch, title and which graphs may run it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CPAudioNode.h"

// Any thread.

// A switched-on node is one that is not bypassed.
void setEnabled(CPAudioNode& node, bool enabled);
bool enabled(const CPAudioNode& node);
// No node has a title of its own here.
std::optional<std::string> nodeTitle(const CPAudioNode& node);
// Whether the node runs only in a background (dummy) graph, and whether it
// keeps that graph running: for an Audio Unit node, whether its descriptor's
// uid is listed in TNAudioUnitPolicy's dummyOnly or keepAlive; false for any
// other node and for a unit node without a descriptor.
bool dummyGraphOnly(const CPAudioNode& node);
bool keepDummyGraphActive(const CPAudioNode& node);
// The widest graph the node runs in: its class's own limit, else 4294967295 (no limit).
uint32_t maxChannels(const CPAudioNode& node);
