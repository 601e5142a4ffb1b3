// KSAudiodServer: the client stubs of the daemon's per-client server port (4800-4896).
#pragma once

#include <cstdint>

// Each call blocks without time-out until the reply arrives and returns 0 or the
// code of Mach or of the reply check (-300, -301, -308, or the daemon's own code).
// Out-values are written only on 0. Reply data arrives as a fresh mapping that
// belongs to the caller (KSAudiodTakeReplyData copies and releases it); so do
// received rights. Request data is the keyed archive of the request dictionary.
// Rights passed as `port` are made from the caller's receive right, which stays.

// 4800: the daemon's process identifier and its version text (NUL-terminated).
[[nodiscard]] int32_t KSAudiodServerCheckIn(
    uint32_t server, int32_t* processID, void** data, uint32_t* dataCount);
// 4801: {"service"} → "status" or "error".
[[nodiscard]] int32_t KSAudiodServerGetAuthorizationStatus(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4802: {"service"}, `port` a fresh receive right for the later answer → "error" or empty.
[[nodiscard]] int32_t KSAudiodServerRequestAccess(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount);
// 4803: → "error" or empty.
[[nodiscard]] int32_t KSAudiodServerRestart(uint32_t server, void** reply, uint32_t* replyCount);
// 4804: the caller's control dictionary → the daemon's reply dictionary.
[[nodiscard]] int32_t KSAudiodServerControl(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4810: {"config"} → "error" or empty.
[[nodiscard]] int32_t KSAudiodServerCreateDevice(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4811: {"config"}.
[[nodiscard]] int32_t KSAudiodServerUpdateDevice(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4812: {"uid"}.
[[nodiscard]] int32_t KSAudiodServerDeleteDevice(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4813: {"uid"} → "config" or "error".
[[nodiscard]] int32_t KSAudiodServerDeviceForUID(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4814: → "uids".
[[nodiscard]] int32_t KSAudiodServerDeviceUIDs(uint32_t server, void** reply, uint32_t* replyCount);
// 4820: → the virtual-device version.
[[nodiscard]] int32_t KSAudiodServerGetWirefoldDeviceVersion(uint32_t server, uint32_t* version);
// 4821: the version.
[[nodiscard]] int32_t KSAudiodServerSetWirefoldDeviceVersion(uint32_t server, uint32_t version);
// 4830: {"config"}, `port` the meter's receive right → "size" or "error", and a memory entry.
[[nodiscard]] int32_t KSAudiodServerCreateMeter(uint32_t server, const void* data, uint32_t dataCount,
    uint32_t port, void** reply, uint32_t* replyCount, uint32_t* memoryEntry);
// 4831: {"config"}.
[[nodiscard]] int32_t KSAudiodServerUpdateMeter(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4841: {"config"}, `port` the tap's receive right.
[[nodiscard]] int32_t KSAudiodServerCreateTap(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount);
// 4842: {"config"}.
[[nodiscard]] int32_t KSAudiodServerUpdateTap(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4851: {"prefs"}.
[[nodiscard]] int32_t KSAudiodServerExcludeProcessesFromMonitoring(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4852: empty dictionary, `port` the process notifier port.
[[nodiscard]] int32_t KSAudiodServerRegisterProcessClient(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount);
// 4853: → "states".
[[nodiscard]] int32_t KSAudiodServerProcessStates(uint32_t server, void** reply, uint32_t* replyCount);
// 4860: → "policy".
[[nodiscard]] int32_t KSAudiodServerGetClientInstallPolicy(
    uint32_t server, void** reply, uint32_t* replyCount);
// 4861: {"client"}.
[[nodiscard]] int32_t KSAudiodServerUpdateClientRegistry(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4862.
[[nodiscard]] int32_t KSAudiodServerRemoveClientRegistry(uint32_t server);
// 4863: {"action"} → "clients".
[[nodiscard]] int32_t KSAudiodServerWarnAboutClientsForAction(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4864.
[[nodiscard]] int32_t KSAudiodServerResetClientRegistry(uint32_t server);
// 4870: {"config"}, `port` the capture's receive right.
[[nodiscard]] int32_t KSAudiodServerCreateCapture(
    uint32_t server, const void* data, uint32_t dataCount, uint32_t port, void** reply, uint32_t* replyCount);
// 4871: {"config"}.
[[nodiscard]] int32_t KSAudiodServerUpdateCapture(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4880: {"action", "config" or "label"}.
[[nodiscard]] int32_t KSAudiodServerServiceControl(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4881: → a send right and reply data.
[[nodiscard]] int32_t KSAudiodServerServiceLookUp(uint32_t server, const void* data, uint32_t dataCount,
    uint32_t* port, void** reply, uint32_t* replyCount);
// 4890: {"uid"}, `port` the notifier port → the graph runner's server port.
[[nodiscard]] int32_t KSAudiodServerConnectGraphRunner(uint32_t server, const void* data, uint32_t dataCount,
    uint32_t port, uint32_t* replyPort, void** reply, uint32_t* replyCount);
// 4891: {"config"}.
[[nodiscard]] int32_t KSAudiodServerCreateGraph(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4892: {"config"}.
[[nodiscard]] int32_t KSAudiodServerUpdateGraph(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4893: {"uid"}.
[[nodiscard]] int32_t KSAudiodServerDeleteGraph(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4894: {"uid"} → "config" or "error".
[[nodiscard]] int32_t KSAudiodServerGraphForUID(
    uint32_t server, const void* data, uint32_t dataCount, void** reply, uint32_t* replyCount);
// 4895: → "uids".
[[nodiscard]] int32_t KSAudiodServerGraphUIDs(uint32_t server, void** reply, uint32_t* replyCount);
// 4896: empty dictionary, `port` the registry's notifier port → the registrar.
[[nodiscard]] int32_t KSAudiodServerConnectGraphRegistrar(uint32_t server, const void* data,
    uint32_t dataCount, uint32_t port, uint32_t* replyPort, void** reply, uint32_t* replyCount);

// On a graph runner's port (from 4890): 5900 → {"started", "nodes": node uid → its state} or "error".
[[nodiscard]] int32_t KSAudiodGraphRunnerCopyState(uint32_t runner, void** reply, uint32_t* replyCount);
