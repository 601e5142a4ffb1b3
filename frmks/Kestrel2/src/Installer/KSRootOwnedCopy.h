// KSRootOwnedCopy: a file copied to a new root-owned file through one descriptor.
#pragma once

#include <string>
#include <sys/types.h>

// Reads `source` only when it is a regular file at that name (never through
// a link). Creates `target` (never through a link, never over an existing file),
// writes `source`'s bytes, and makes it root:wheel with `mode` on that same
// descriptor, so nobody can swap the file between the copy and the mode
// change. 0, or the error number; a target that was created is removed again
// on failure.
int KSCopyFileAsRoot(const std::string& source, const std::string& target, mode_t mode);
