/*
 * Turns the DefaultApps.plist resource into the option dictionary of the selector menus: the list
 * goes through a strings-only check, while the sections and the empty submenu list are fixed here.
 */
#include "TNQXDefaultApps.h"

#include <optional>
#include <string>
#include <vector>

#include "CPKAudioSourceMenu.h"
#include "TNAudioResources.h"
#include "platform/Foundation/Array.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// All or nothing: one element that is no string empties the list.
Array stringsOnly(const Value& plist)
{
    const Array* elements = plist.array();
    if (!elements)
        return {};
    for (const Value& element : *elements) {
        if (!element.string())
            return {};
    }
    return *elements;
}

} // namespace

Dictionary defaultAppSelectorOptions()
{
    const std::optional<Value> plist = TNAudioResources::applicationPropertyList("DefaultApps.plist");
    // A missing value ends here with no keys at all; a value of the wrong shape goes on, and its
    // menu keeps both sections.
    if (!plist)
        return {};
    return Dictionary {
        {Value(std::string(CPKAppSelectorMenuOptionSectionList)),
            Value(Array {Value(std::string(CPKAppSelectorMenuSectionRunning)), Value(std::string(CPKAppSelectorMenuSectionSpecial))})},
        {Value(std::string(CPKAppSelectorMenuOptionSubmenuList)), Value(Array())},
        {Value(std::string(CPKAppSelectorMenuOptionDefaultApps)), Value(stringsOnly(*plist))},
    };
}
