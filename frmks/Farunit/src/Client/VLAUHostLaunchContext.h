// VLAUHostLaunchContext: what a unit host is told about the client that owns it, as arguments and in encoded form.
#pragma once

// The client hands it to the host on the command line (the switch
// "--vlau-host-launch-context" and the encoded text) and pushes it again over
// XPC after each connection; the host reads both. The encoded text is
// compact JSON with sorted keys in URL-safe base64 without padding.
// Everything that does not decode gives nothing, never an error. A value.

#include "VLAUServiceConstants.h"

#include "platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VLAUHostLaunchContext {
    std::string bundlePath;
    std::optional<std::string> hostAppName;
    VLAUHostGroupingMode groupingMode = VLAUHostGroupingModeUID;
    std::optional<std::string> descriptorHint;
    bool logging = false;
    bool sampler = false;
    bool waitForDebuggerAttach = false;

    // Trims the two optional texts of white space and newlines and keeps an
    // empty result as none; the bundle path is kept as given.
    static VLAUHostLaunchContext make(std::string bundlePath, std::optional<std::string> hostAppName,
        VLAUHostGroupingMode groupingMode, std::optional<std::string> descriptorHint, bool logging, bool sampler,
        bool waitForDebuggerAttach);

    // The text after the first switch, trimmed; nothing when the switch is
    // missing or last, or its text is blank.
    static std::optional<VLAUHostLaunchContext> fromArguments(const std::vector<std::string>& arguments);
    // URL-safe or standard base64, padded or not. Decoded texts are not trimmed.
    static std::optional<VLAUHostLaunchContext> fromEncodedValue(std::string_view encoded);
    static std::optional<VLAUHostLaunchContext> fromJSON(const platform::foundation::Value& object);

    platform::foundation::Value json() const;
    std::optional<std::string> encodedValue() const;
    // The switch and the encoded text; empty when encoding fails.
    std::vector<std::string> programArguments() const;
    // bundlePath|hostAppName|groupingMode|descriptorHint, absent texts empty.
    std::string identityKey() const;

    friend bool operator==(const VLAUHostLaunchContext&, const VLAUHostLaunchContext&) = default;
};

// Leading and trailing white space and newlines removed.
std::string VLAUTrimmed(std::string_view text);
