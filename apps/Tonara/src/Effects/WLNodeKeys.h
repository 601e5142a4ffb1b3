// The graph framework's node-settings key that an effect's graph-node identity leaves out.
#pragma once

// Whether a node asks to be run while its input is silent; a copy of an
// effect starts without the original's wish.
inline constexpr const char* WLNodeWantsToProcessSilenceKey = "wantsToProcessSilence";
