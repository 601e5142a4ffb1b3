// HDXProcessReferenceWith: one shared process reference per (bundle identifier, process name, hierarchical) triple.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "HDXProcessReference.h"

// The key of the shared references. An empty text is present, not absent:
// ("", none) and (none, none) are two keys.
struct HDXProcessReferenceHash {
    std::optional<std::string> bundleID;
    std::optional<std::string> processName;
    bool heirarchal = false;

    bool operator==(const HDXProcessReferenceHash&) const = default;

    struct Hasher {
        size_t operator()(const HDXProcessReferenceHash& key) const;
    };
};

// The reference made from the given attributes; the same triple always gives
// the very same object (isSameObject), made once under the cache's lock and
// kept for the process. Any thread.
HDXProcessReference HDXProcessReferenceWith(const std::optional<std::string>& bundleID,
    const std::optional<std::string>& processName, bool hierarchal);

// The shared reference for a text that is a bundle identifier when it holds a
// dot anywhere, else a process name (the empty text included).
HDXProcessReference HDXProcessReferenceWithString(std::string_view text, bool hierarchal);
