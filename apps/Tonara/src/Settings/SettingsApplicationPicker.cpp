// SettingsApplicationPicker: the picker's options from the bundle, and the filled menu's items adjusted.
#include "SettingsApplicationPicker.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/AppKit/MenuItemObject.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

#include "CPKAudioSourceMenu.h"
#include "TNAudioPolicy.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The file's texts in order; none when it cannot be read or holds anything but an array of texts.
std::vector<Value> defaultApplications(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto read = platform::foundation::PropertyList::read(std::span<const uint8_t>(bytes));
    if (!read.ok() || !read.value().array())
        return {};
    std::vector<Value> identifiers;
    const Array& array = *read.value().array();
    for (size_t index = 0; index < array.size(); ++index) {
        if (!array[index].string())
            return {};
        identifiers.push_back(array[index]);
    }
    return identifiers;
}

} // namespace

Value applicationPickerOptions(const platform::foundation::Bundle& bundle)
{
    const auto path = bundle.pathForResource("DefaultApps", "plist");
    if (!path)
        return Value(Dictionary());
    Dictionary options;
    options.set(Value(std::string(CPKAppSelectorMenuOptionSectionList)),
        Value(Array {Value(std::string(CPKAppSelectorMenuSectionRunning)), Value(std::string(CPKAppSelectorMenuSectionSpecial))}));
    options.set(Value(std::string(CPKAppSelectorMenuOptionSubmenuList)), Value(Array()));
    options.set(Value(std::string(CPKAppSelectorMenuOptionDefaultApps)), Value(Array(defaultApplications(*path))));
    return Value(std::move(options));
}

void adjustApplicationPickerItems(platform::appkit::Menu& menu)
{
    for (const auto& item : menu.items()) {
        if (item->title() == "Select Application...") {
            item->setEnabled(true);
            continue;
        }
        if (!item->target() && item->action().empty()) {
            item->setEnabled(false);
            continue;
        }
        item->setEnabled(true);
        if (item->hasSubmenu())
            for (const auto& inner : item->submenu()->items())
                inner->setEnabled(true);
        const Dictionary* represented = item->representedObject().dictionary();
        const Value* special = represented ? represented->find(Value(std::string(CPKAppSelectorSpecialName))) : nullptr;
        if (special && special->string()) {
            const auto& names = TNAudioPolicy::SpecialSourceNameMap();
            if (const auto mapped = names.find(*special->string()); mapped != names.end())
                item->setTitle(mapped->second);
        }
    }
}
