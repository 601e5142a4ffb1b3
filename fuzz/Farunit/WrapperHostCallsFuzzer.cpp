// WrapperHostCallsFuzzer: the calls a unit host makes into the application's proxy unit, decoded as the proxy takes
// them: the first byte picks the call and how the value crosses (as a coded tree, beside group names or as settings).
#include "FarunitWrapperUnit.h"

#include "platform/Foundation/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const selectors[] = {"settingsDidChangeWithPlist:", "parameterTreeUpdatedWithTree:groupNames:",
        "parameterTreeUpdatedWithTree:", "resetWithCompletion:"};
    const std::string selector = selectors[data[0] % 4];
    auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(std::span(data + 1, size - 1),
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    if (!root.ok())
        return 0;
    const platform::foundation::Value& value = root.value();
    // The tree and the names from one value: a dictionary may hold both a tree's fields and addresses.
    platform::xpc::Arguments arguments;
    if (data[0] & 4)
        arguments = {platform::xpc::CodedObject {"AUParameterTree", value, {}}, value};
    else
        arguments = {value, value};
    auto call = FarunitWrapperDecodeHostCall(selector, arguments);
    if (call && call->groupNames) {
        for (const auto& entry : *call->groupNames)
            (void)entry.second.size();
    }
    return 0;
}
