// SourceRowsSignature: what shapes the main popover's rows, so that a change of the models list that leaves
// them as they were causes no new layout.
#pragma once

// One row per source of the three sections, in the order devices (0),
// applications (1), excluded (2): its source, height, selection, activity,
// and its name while it is among the first three rows of its section, the
// names a collapsed section's header shows. Renaming a source further down
// changes nothing here. Main thread: the heights decode deferred effects.
//
//     SourceRowsSignature now = SourceRowsSignature::make({&devices, &applications, &excluded});
//     if (now != relayed) { relayed = now; /* lay the rows out again */ }

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"

class TNModelSource;
class TNQXSourceProjection;

struct SourceRowsSignature {
    // A collapsed section's header names this many of its rows.
    static constexpr size_t kSummaryRows = 3;

    struct Row {
        int section = 0;
        const TNModelSource* source = nullptr;
        CGFloat height = 0;
        bool selected = false;
        bool active = false;
        std::optional<std::string> summaryName;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;

    bool operator==(const SourceRowsSignature&) const = default;

    // From the sections' rows, in the order given (devices, applications, excluded).
    static SourceRowsSignature make(const std::array<TNQXSourceProjection*, 3>& sections);
};
