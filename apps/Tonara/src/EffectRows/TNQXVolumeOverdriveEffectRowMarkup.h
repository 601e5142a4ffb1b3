// TNQXVolumeOverdriveEffectRowMarkup: the volume-overdrive effect's row: the shell with a 1x to 4x choice.
#pragma once

// Markup values built on the main thread with the overdrive effect as the
// environment's model. A segment chooses its factor through the effect
// (selectOverdrive: the node's factor, then the source's volume clamped to
// the new top of its range); choosing the selected one again writes nothing.

#include <vector>

#include "QXMarkupNode.h"

struct TNQXVolumeOverdriveEffectRowMarkup {
    std::vector<QXMarkupNode> markup() const;
};
