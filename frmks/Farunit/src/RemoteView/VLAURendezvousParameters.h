// VLAURendezvousParameters: what describes a window a guest opens beside its main window (a sheet, child window or
// panel), for the host to mirror.
#pragma once

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewTypes.h"

#include <optional>
#include <string>

// A value; copies are whole. Any thread.
struct VLAURendezvousParameters {
    static constexpr const char* className = "VLAURendezvousParameters";

    int64_t kind = 0;
    int64_t keyness = 0;
    CGRect contentRect {};
    uint64_t styleMask = 0;
    std::optional<std::string> parentIdentifier;
    std::optional<std::string> identifier;
    bool hasFullSizeContent = false;
    int64_t windowLevel = 0;
    int64_t ordered = 0;
    bool critical = false;
    bool hasShadow = false;
    double cornerRadius = 0;
    std::optional<platform::graphics::Color> backgroundColor;
    bool opaque = false;
    std::optional<std::string> title;
    std::optional<std::string> appearanceName;
    // Null or a dictionary of strings, numbers, colours and dictionaries.
    platform::foundation::Value frameGlass;
    // Null or a dictionary of strings, numbers, data and dictionaries.
    platform::foundation::Value properties;

    // Every field zero or nil but the kind.
    explicit VLAURendezvousParameters(VLAURendezvousKind rendezvousKind = VLAURendezvousKind::Sheet)
        : kind(int64_t(rendezvousKind))
    {
    }
    static VLAURendezvousParameters parametersWithKind(VLAURendezvousKind rendezvousKind)
    {
        return VLAURendezvousParameters(rendezvousKind);
    }

    // The classes each of the two dictionaries may hold.
    static const VLAURemoteViewClassSet& frameGlassClasses();
    static const VLAURemoteViewClassSet& propertiesClasses();

    // Every coder key, nil fields included as absent.
    platform::foundation::Value encode() const;
    // Refuses another class, a field of the wrong kind, and dictionaries
    // holding classes other than their own sets (data in the frame glass).
    [[nodiscard]] static platform::Result<VLAURendezvousParameters> decode(const platform::foundation::Value& value);

    // "<VLAURendezvousParameters: 0x… kind=3 identifier=… rect={{0, 0}, {10, 10}}>"
    std::string description() const;

    bool operator==(const VLAURendezvousParameters&) const = default;
};
