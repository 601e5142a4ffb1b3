// MenuBuilder and the small item helpers beside it: a block's components gathered in source order, a section
// header's look, and a number read from an object by key.
#pragma once

// A builder block knows how many components it has before it runs: it
// preallocates that many places and stores each component at its index as
// it is evaluated, moved, so the group made from it lists them in source
// order. Storing past the places preallocated, or skipping a place, is a
// fault of the block and stops the process. Main thread.
//
//     MenuBuilder block(2);
//     MenuBuilder::storeComponent(0, MenuItem("Mute", mute).view(), block);
//     MenuBuilder::storeComponent(1, MenuSeparator().view(), block);
//     AnyMenuView group = block.group();

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "MenuView.h"

namespace platform::appkit {
class MenuItemObject;
}
namespace platform::observation {
class Observable;
}

class MenuBuilder {
public:
    explicit MenuBuilder(size_t capacity);

    // Component n becomes element n; the count becomes n + 1.
    static void storeComponent(size_t n, AnyMenuView component, MenuBuilder& builder,
        platform::SourceLocation where = platform::SourceLocation::current());

    size_t capacity() const { return m_capacity; }
    size_t count() const { return m_components.size(); }
    const std::vector<AnyMenuView>& components() const { return m_components; }
    // The stored components as a group, each body in a scope of its own.
    AnyMenuView group() const;

private:
    size_t m_capacity;
    std::vector<AnyMenuView> m_components;
};

// Disabled, its title (empty when none) set in the bold system font at the
// menu font's size and the secondary label colour.
void styleAsSectionHeader(platform::appkit::MenuItemObject& item);

// The object's value for the key as a single-precision number; the default
// when there is none or it is not a number.
float floatValueForKey(const platform::observation::Observable& object, const std::string& key, float defaultValue);
