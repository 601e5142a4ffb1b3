/* Application launched and terminated events of the platform as notifications on the process's default centre. */
#ifndef FARUNIT_CP_APPLICATION_NOTIFICATIONS_H
#define FARUNIT_CP_APPLICATION_NOTIFICATIONS_H

#include <stdint.h>

#ifdef __cplusplus
#include <memory>
#include <optional>
#include <string>
extern "C" {
#endif

#define CP_APPLICATION_EXPORT __attribute__((visibility("default"), used))

__attribute__((visibility("default"))) extern const char* const CPApplicationDidLaunchNotification;
__attribute__((visibility("default"))) extern const char* const CPApplicationDidTerminateNotification;
/* Installs the handler once per process, whatever the thread and however often it is called; always 0. */
CP_APPLICATION_EXPORT int32_t CPApplicationNotificationsActivate(void);

#ifdef __cplusplus
}

// The object every notice is posted with: the text "CPApplicationNotificationObject", one for the process.
const std::shared_ptr<const std::string>& CPApplicationNotificationObject();

// The platform's application events as the handler receives them: kind 5 launched, 6 terminated; a launch
// carries the application's process serial number, which may no longer resolve to a process.
struct CPApplicationEvent {
    uint32_t kind = 0;
    std::optional<uint64_t> processSerialNumber;
};
// Whether the handler is installed, and the handler itself, which answers 0 for every event.
bool CPApplicationNotificationsInstalled();
int32_t CPApplicationHandleEvent(const CPApplicationEvent& event);
// The serial number of a running process, and back; nothing for a process that is not running.
std::optional<uint64_t> CPProcessSerialNumberForPid(int32_t pid);
std::optional<int32_t> CPPidForProcessSerialNumber(uint64_t serialNumber);
#endif

#endif
