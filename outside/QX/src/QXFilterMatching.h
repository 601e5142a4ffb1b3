// QXFilterMatching: what a model answers a list's filter with.
#pragma once

#include <string>

class QXFilterMatching {
public:
    virtual ~QXFilterMatching() = default;
    // `text` is the filter's whole text, never empty.
    virtual bool matchesFilterText(const std::string& text) const = 0;
};
