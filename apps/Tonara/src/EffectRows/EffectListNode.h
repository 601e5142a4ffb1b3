// EffectListNode: one row of the effect picker: a section header, a separator, the filter field, the hint, an
// effect, or a vendor whose units form its submenu.
#pragma once

// A value. Rows are told apart by `id` (an effect's uid with a suffix per
// section, so one effect can be listed in several); two rows are equal when
// id, title and the selectable and searchable flags are, and the hash
// combines those four, so a rebuilt list keeps each row's menu identity while
// the row looks the same. The descriptor, the other flags and the children
// take no part. Main thread, as the picker.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PXNodeDescriptor;

struct EffectListNode {
    std::string id;
    // The effect the row adds; none for headers, dividers, the field, the hint and vendors.
    std::shared_ptr<PXNodeDescriptor> descriptor;
    std::string title;
    bool isHeader = false;
    bool isDivider = false;
    // False: shown disabled.
    bool isSelectable = false;
    // The filter applies to the row.
    bool isSearchable = false;
    bool isSearchField = false;
    bool isFavoriteHint = false;
    // Kept while a filter text is set although the filter does not apply to it.
    bool appearsInSearch = false;
    // A vendor's units.
    std::vector<EffectListNode> children;

    std::size_t hash() const;
    friend bool operator==(const EffectListNode& a, const EffectListNode& b)
    {
        return a.id == b.id && a.title == b.title && a.isSelectable == b.isSelectable && a.isSearchable == b.isSearchable;
    }
};

template<>
struct std::hash<EffectListNode> {
    std::size_t operator()(const EffectListNode& node) const { return node.hash(); }
};
