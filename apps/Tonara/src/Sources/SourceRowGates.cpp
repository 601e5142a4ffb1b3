/*
 * Both gates read the source's current state on every call and keep nothing, so ask again after a
 * change.
 */
#include "SourceRowGates.h"

#include "TNModelSource.h"

bool contentExpandedVisible(const TNModelSource& source)
{
    return source.isExpanded() && !source.isExcluded() && source.hasDevices() && !source.controlsDisabled();
}

bool expansionEffectsVisible(const TNModelSource& source)
{
    return !source.isInputSource() && (source.hostsFX || source.isAppSource());
}
