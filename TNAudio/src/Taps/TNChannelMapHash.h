// TNChannelMapHash: the key that compares two lists of channel mappings regardless of their order.
#pragma once

#include <cstddef>

#include "HDXChannel.h"
#include "HDXChannelMapping.h"

// The source and destination channels of one mapping; a table from these
// keys to coefficients tells whether two lists route alike. A value.
struct TNChannelMapHash {
    HDXChannel source;
    HDXChannel dest;

    explicit TNChannelMapHash(const HDXChannelMapping& mapping) : source(mapping.source()), dest(mapping.destination()) { }

    friend bool operator==(const TNChannelMapHash&, const TNChannelMapHash&) = default;

    struct Hasher {
        size_t operator()(const TNChannelMapHash& key) const noexcept { return key.source.hash() * 31 + key.dest.hash(); }
    };
};
