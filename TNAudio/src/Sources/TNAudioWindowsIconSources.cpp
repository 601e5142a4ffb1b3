// windowsIconSourcePIDs: the processes of the sources that stand for a reference.
#include "MWApplicationReference+WindowsIcon.h"

// FIXME: the current sources come from the process manager, which is not yet
// linked here; until then no source stands for any reference.
std::vector<int32_t> windowsIconSourcePIDs(const MWApplicationReferencePtr&)
{
    return {};
}
