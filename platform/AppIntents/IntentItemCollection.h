// platform::appintents::IntentItemCollection: the options a parameter offers, in titled sections.
#pragma once

// A section without title shows its items without a header. Values.

#include <string>
#include <vector>

namespace platform::appintents {

template<typename Item>
struct IntentItemSection {
    std::string title;
    std::vector<Item> items;
};

template<typename Item>
struct IntentItemCollection {
    std::vector<IntentItemSection<Item>> sections;

    // Every item, section after section.
    std::vector<Item> items() const
    {
        std::vector<Item> all;
        for (const IntentItemSection<Item>& section : sections)
            all.insert(all.end(), section.items.begin(), section.items.end());
        return all;
    }
};

} // namespace platform::appintents
