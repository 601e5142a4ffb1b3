// The process references the engine captures for an application: its own, or for a Windows program every listed source's.
#pragma once

// A Windows program runs under a compatibility layer whose processes the
// process list may have charged to several sources (the layer's own, the
// program's); capturing it means capturing all of them. Not cached: it
// follows the process list. Any thread.

#include <vector>

#include "HDXProcessReference.h"
#include "MWApplicationReference+TNAudio.h"
#include "TNAudioProcess.h"

// hdxReferences(reference) unless it is a Windows program; then the references
// of every source in `sources` that is the same application (custom names
// aside) or shares one of those references, each custom hash once, or
// hdxReferences(reference) when no source matches.
std::vector<HDXProcessReference> captureHDXReferences(MWApplicationReference& reference, const TNAudioProcessSet& sources);
// The same over the shared process list's current sources.
std::vector<HDXProcessReference> captureHDXReferences(MWApplicationReference& reference);
