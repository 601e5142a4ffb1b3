// ActionSummary: how an action's summary shows each parameter: a chosen value by its title, an unchosen one by the
// parameter's own title.
#pragma once

// Lists of entities read as an "and" list of their titles; numbers as the
// shortest text that holds them; Booleans by their display names;
// enumerations by their cases' titles. Any thread, but entity titles are
// read from the snapshots alone (a preset by its name, so no icon is drawn).

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "PresetAppEntity.h"
#include "platform/AppIntents/AppEnum.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"

template<typename Entity>
std::string entityTitle(const Entity& entity)
{
    return entity.displayRepresentation().title;
}
inline std::string entityTitle(const PresetAppEntity& entity)
{
    return entity.name;
}

template<typename Entity>
std::string shownValue(const platform::appintents::IntentParameter<std::vector<Entity>>& parameter)
{
    if (!parameter.value || parameter.value->empty())
        return parameter.title;
    std::vector<std::string> titles;
    for (const Entity& each : *parameter.value)
        titles.push_back(entityTitle(each));
    return platform::appintents::andList(titles);
}

template<typename Entity>
std::string shownValue(const platform::appintents::IntentParameter<Entity>& parameter)
{
    if constexpr (std::is_enum_v<Entity>)
        return parameter.value ? platform::appintents::AppEnum<Entity>::displayRepresentation(*parameter.value).title : parameter.title;
    else
        return parameter.value ? entityTitle(*parameter.value) : parameter.title;
}

inline std::string shownNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline std::string shownValue(const platform::appintents::IntentParameter<double>& parameter)
{
    return parameter.value ? shownNumber(*parameter.value) : parameter.title;
}

inline std::string shownValue(const platform::appintents::IntentParameter<std::string>& parameter)
{
    return parameter.value ? *parameter.value : parameter.title;
}

inline std::string shownValue(const platform::appintents::IntentParameter<bool>& parameter,
    const platform::appintents::ParameterDefinition* definition)
{
    if (!parameter.value)
        return parameter.title;
    if (definition && definition->booleanDisplayNames)
        return *parameter.value ? definition->booleanDisplayNames->first : definition->booleanDisplayNames->second;
    return *parameter.value ? "true" : "false";
}
