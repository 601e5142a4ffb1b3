// VLAURemoteViewTypes: the error domain, connection phases, bootstrap keys, rendezvous kinds and property keys of
// remote views, and their log line.
#pragma once

#include "platform/Foundation/ErrorValue.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* VLAURemoteViewErrorDomain = "VLAURemoteViewErrorDomain";

// Error codes of VLAURemoteViewErrorDomain.
inline constexpr int64_t VLAURemoteViewErrorUnavailable = 1;
inline constexpr int64_t VLAURemoteViewErrorInterrupted = 2;
inline constexpr int64_t VLAURemoteViewErrorNotAViewController = 5;

// An error of the domain whose localized description is `description`.
platform::foundation::ErrorValue VLAURemoteViewError(int64_t code, const std::string& description);

// Phases the service reports with serviceDidAdvanceToPhase:.
enum class VLAURemoteViewPhase : int64_t {
    Configuring = 0,
    Running = 1,
    Invalidated = 2,
};

// Kinds of windows a guest opens beside its main window.
enum class VLAURendezvousKind : int64_t {
    Sheet = 0,
    ChildWindow = 1,
    ServiceChildWindow = 2,
    ApplicationModal = 3,
    FreeStanding = 4,
};

// Keys of the bootstrap request and of its reply.
inline constexpr const char* VLAURemoteViewServiceViewControllerClassNameKey = "serviceViewControllerClassName";
inline constexpr const char* VLAURemoteViewServiceBundleIdentifierKey = "serviceBundleIdentifier";
inline constexpr const char* VLAURemoteViewServiceProcessIdentifierKey = "serviceProcessIdentifier";
inline constexpr const char* VLAURemoteViewServiceNameKey = "serviceName";
inline constexpr const char* VLAURemoteViewBridgeSnapshotKey = "bridgeSnapshot";

// Keys of the rendezvous properties dictionary.
inline constexpr const char* VLAURendezvousPropertyLevel = "level";
inline constexpr const char* VLAURendezvousPropertyIgnoresMouseEvents = "ignoresMouseEvents";
inline constexpr const char* VLAURendezvousPropertyHasShadow = "hasShadow";
inline constexpr const char* VLAURendezvousPropertyOpaque = "opaque";
inline constexpr const char* VLAURendezvousPropertyTitle = "title";
inline constexpr const char* VLAURendezvousPropertyAppearanceName = "appearanceName";
inline constexpr const char* VLAURendezvousPropertyCollectionBehavior = "collectionBehavior";
inline constexpr const char* VLAURendezvousPropertyHidesOnDeactivate = "hidesOnDeactivate";
inline constexpr const char* VLAURendezvousPropertyMovable = "movable";
inline constexpr const char* VLAURendezvousPropertyStyleMask = "styleMask";
inline constexpr const char* VLAURendezvousPropertyMinSize = "minSize";
inline constexpr const char* VLAURendezvousPropertyMaxSize = "maxSize";
inline constexpr const char* VLAURendezvousPropertyCanBecomeKey = "canBecomeKey";
inline constexpr const char* VLAURendezvousPropertyBecomesKeyOnlyIfNeeded = "becomesKeyOnlyIfNeeded";
inline constexpr const char* VLAURendezvousPropertyWorksWhenModal = "worksWhenModal";
inline constexpr const char* VLAURendezvousPropertyDefaultButtonToken = "defaultButtonToken";

// The keys of a frame glass dictionary besides "class", in the order they are read.
const std::array<std::string_view, 5>& VLAURendezvousGlassKeys();

// Writes "[RemoteView] " and `line` to the standard error, in one write.
void VLAURemoteViewLog(std::string_view line);
