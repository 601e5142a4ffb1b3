// The icon of the Windows program behind an application reference, found through the processes of its sources.
#pragma once

// Any thread. Reads the arguments of the sources' processes and the
// executables they name (through the process-wide icon cache).

#include <optional>
#include <string>
#include <vector>

#include "MWApplicationReference+TNAudio.h"
#include "MWImageCenter.h"

// The resolved path of the program's executable, kept on the reference: the
// source factory stores it, and windowsExecutableIcon replaces it with the
// path whose icon it returned.
std::optional<std::string> cachedWindowsIconPath(const MWApplicationReference& reference);
void setCachedWindowsIconPath(MWApplicationReference& reference, std::optional<std::string> path);

// Nothing for a reference that is no Windows program. Else the icon of its
// executable, found from the stored path or the processes of the matching
// sources; without one, the icon of the wrapper bundle the reference lies
// in, else that of the first installed compatibility layer.
std::optional<MWImage> windowsExecutableIcon(const MWApplicationReferencePtr& reference, double size);

// The pids of the process references of the current sources that stand for
// `reference`, in the sources' order.
std::vector<int32_t> windowsIconSourcePIDs(const MWApplicationReferencePtr& reference);
