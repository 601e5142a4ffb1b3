// KSPayloadArchive: unpacking a payload archive below a directory, and removing a file or a whole tree.
#pragma once

#include <cstdint>
#include <span>

// Both return 0 or a system error number, never throw and log nothing; the
// install tool turns a non-zero result into the system's text for it. Both
// run as root: neither follows a symbolic link below the directory it works
// in, so a link planted in a tree cannot redirect a write or a removal.

// Unpacks `archive` (its 8-byte header first) below `destination`, an
// absolute path. The destination's missing directories are created with the
// owner, group and mode of their parent. With `keepDirectories` zero, each
// directory record first removes whatever is at its path.
//
// The whole record stream is expanded and checked before anything is
// written, so a malformed archive (2 for a relative destination or one with a
// "." or ".." component, 94 for lengths that do not fit, bad names, a "leave"
// above the destination, a stream shorter or longer than its header says)
// leaves the disk untouched. Errors of the system calls end the extraction
// where they happen; what was written before stays, except a partly written
// file, which is removed. A record of an unknown type gives 78 (ENOSYS) once
// the records before it are written.
int ArchiveExtract(std::span<const uint8_t> archive, const char* destination, int keepDirectories);

// Removes `path` and, for a directory, everything below it, without following
// any symbolic link (a link is removed, its target left alone) and without
// changing any entry's mode first. 0 when everything is gone or nothing was
// there; else the error of the first entry that could not be read or removed.
int ArchiveDelete(const char* path);

// ArchiveDelete for `name` inside the open directory `directory`.
int ArchiveDeleteAt(int directory, const char* name);
