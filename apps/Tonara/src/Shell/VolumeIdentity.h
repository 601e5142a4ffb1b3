// VolumeIdentity: which controller a volume (and a fade of it) belongs to, with what it drives.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class VolumeController;

// Compared by the controller's identity and the target's: two controllers of
// one device differ, one controller differs once its device is another.
struct VolumeIdentity {
    const VolumeController* controller = nullptr;
    std::shared_ptr<const void> target;

    bool operator==(const VolumeIdentity& other) const
    {
        return controller == other.controller && target == other.target;
    }
};

template<>
struct std::hash<VolumeIdentity> {
    size_t operator()(const VolumeIdentity& identity) const noexcept
    {
        const size_t first = std::hash<const void*>()(identity.controller);
        return first ^ (std::hash<const void*>()(identity.target.get()) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
    }
};
