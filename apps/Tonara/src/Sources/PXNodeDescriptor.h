// PXNodeDescriptor: which kind of effect node, named by its uid.
#pragma once

#include <optional>
#include <string>

// A value; two descriptors are equal when they name the same node kind.
struct PXNodeDescriptor {
    std::string uid;

    // Nothing for an empty uid.
    static std::optional<PXNodeDescriptor> descriptorFromUID(const std::string& uid)
    {
        if (uid.empty())
            return std::nullopt;
        return PXNodeDescriptor{uid};
    }
    friend bool operator==(const PXNodeDescriptor&, const PXNodeDescriptor&) = default;
};

inline constexpr const char* kBalanceNodeUID = "com.velmora.Balance";
inline constexpr const char* kPanNodeUID = "com.velmora.Pan";
inline constexpr const char* kHeadphoneEQNodeUID = "com.velmora.HeadphoneEQ";
inline constexpr const char* kVolumeNodeUID = "com.velmora.Volume";
inline constexpr const char* kEqualizer10NodeUID = "com.velmora.Equalizer10";
