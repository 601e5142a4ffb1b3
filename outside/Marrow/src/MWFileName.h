// MWSanitizeFileName: a file name made safe from a user's text.
#pragma once

// The text as one path component: "/" becomes "-", NUL and other control
// characters (C0, DEL, C1) are dropped, as are leading dots, so the name is
// never hidden, "." or ".."; bytes that are not UTF-8 become U+FFFD; the
// name is cut to 255 bytes on a character boundary. Nothing when no
// character is left. Any thread.
//
//     MWSanitizeFileName("Rock/Pop")  // "Rock-Pop"
//     MWSanitizeFileName("..")        // nothing

#include <optional>
#include <string>
#include <string_view>

std::optional<std::string> MWSanitizeFileName(std::string_view text);
