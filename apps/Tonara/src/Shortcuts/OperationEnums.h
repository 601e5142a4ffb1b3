// OperationEnums: what an action does with the value it is given: set or toggle an on/off setting, set or change a volume.
#pragma once

// Saved shortcuts store a case by its raw value ("set", "toggle",
// "increase", "decrease"), matched exactly. What each case does is the
// receiving action's business.
//
//     std::optional<OperationAppEnum> operation = AppEnum<OperationAppEnum>::fromRawValue("toggle");

#include <array>

#include "platform/AppIntents/AppEnum.h"

enum class OperationAppEnum { set, toggle };
enum class VolumeOperationEnum { set, increase, decrease };

template<>
struct platform::appintents::AppEnumDefinition<OperationAppEnum> {
    static constexpr const char* typeName = "Operation";
    static constexpr std::array<AppEnumCase<OperationAppEnum>, 2> cases {{
        {OperationAppEnum::set, "set", "Set"},
        {OperationAppEnum::toggle, "toggle", "Toggle"},
    }};
};

template<>
struct platform::appintents::AppEnumDefinition<VolumeOperationEnum> {
    static constexpr const char* typeName = "Volume Change";
    static constexpr std::array<AppEnumCase<VolumeOperationEnum>, 3> cases {{
        {VolumeOperationEnum::set, "set", "Set"},
        {VolumeOperationEnum::increase, "increase", "Increase"},
        {VolumeOperationEnum::decrease, "decrease", "Decrease"},
    }};
};
