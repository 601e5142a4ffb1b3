// TNOutputGroupLinks: what output groups ask of the layers above them: the group list they belong to, and what
// graph control knows of capture, workgroups, the system output's effects and a member's channels.
#pragma once

// Each is installed from above once, when its layer starts (the list when it
// is made, graph control with its assembly); a member left empty answers as
// if nothing were there. current() gives a copy, so an installation never
// races a reader on another thread. Any thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXChannelMapping;
class HDXDevice;
class TNOutputGroup;

namespace platform::undo {
class UndoManager;
}

struct TNOutputGroupListLink {
    std::function<platform::undo::UndoManager*()> undoManager;
    // The uuid of the list's selected group, none without a selection.
    std::function<std::optional<std::string>()> selectedUUID;
    std::function<void(const std::shared_ptr<TNOutputGroup>& group)> select;
    // Whether the group is one of the list's (by its identity, as the list compares groups).
    std::function<bool(const TNOutputGroup& group)> contains;

    static TNOutputGroupListLink current();
    static void install(TNOutputGroupListLink link);
};

struct TNOutputGroupGraphLink {
    // The processing latency of the effects on the system output's source, seconds.
    std::function<double()> systemOutputEffectsLatency;
    // Taps are on, the session is active, and double capture is allowed or nothing captures the screen.
    std::function<bool()> tapCaptureAvailable;
    std::function<bool()> workgroupsEnabled;
    // Two source channels onto the member's preferred channels, with its balance.
    std::function<std::vector<std::shared_ptr<HDXChannelMapping>>(const HDXDevice& member)> stereoChannelMappings;

    static TNOutputGroupGraphLink current();
    static void install(TNOutputGroupGraphLink link);
};
