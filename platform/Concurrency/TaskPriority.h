// TaskPriority: the priority a task is created with; recorded and inherited, never used to schedule.
#pragma once

#include <cstdint>

namespace platform::concurrency {

enum class TaskPriority : uint8_t {
    Background = 9,
    Low = 17,
    Medium = 21,
    High = 25,
};

inline constexpr TaskPriority kUtilityPriority = TaskPriority::Low;
inline constexpr TaskPriority kUserInitiatedPriority = TaskPriority::High;

} // namespace platform::concurrency
