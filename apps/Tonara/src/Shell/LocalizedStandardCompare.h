// LocalizedStandardCompare: names in the order the file browser shows them, with numbers compared by value.
#pragma once

// The root locale's collation with digits read as numbers, so "Speaker 9"
// comes before "Speaker 10". Texts that differ as strings may still compare
// equivalent (the collation ignores what it deems insignificant): callers
// that need a total order break such ties themselves. Ill-formed UTF-8 reads
// as replacement characters. Any thread: the one collator is made on first use
// and only read after that.

#include <compare>
#include <string_view>

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);
// The same with letter case ignored as well ("Desk" and "desk" equivalent), as the file browser sorts names.
std::weak_ordering localizedStandardCompareIgnoringCase(std::string_view a, std::string_view b);
// Letter case folded, code point by code point, with no numeric or collation
// rule ("Speaker 10" before "Speaker 9"): the plain case-insensitive order.
std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b);
