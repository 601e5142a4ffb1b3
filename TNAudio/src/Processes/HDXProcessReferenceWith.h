// HDXProcessReferenceWith: one shared process reference per (bundle identifier, process name, hierarchical) triple.
#pragma once

#include <optional>
#include <string>

#include "HDXProcessReference.h"

// The reference made from the given attributes; the same triple always gives
// the very same object. Any thread.
HDXProcessReference HDXProcessReferenceWith(const std::optional<std::string>& bundleID,
    const std::optional<std::string>& processName, bool hierarchal);
