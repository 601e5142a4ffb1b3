/*
 * Turns the process id that the window server scene holds as frontmost into an application record,
 * taken from the shared list when it has a match, otherwise a record with just the pid filled in.
 */
#include "platform/AppKit/FrontmostApplication.h"

#include "platform/System/WindowServerScene.h"

namespace platform::appkit {

std::optional<system::RunningApplication> frontmostApplication()
{
    std::optional<pid_t> pid = system::WindowServerScene::current()->frontmostApplication;
    if (!pid)
        return std::nullopt;
    if (auto applications = system::RunningApplications::shared()) {
        for (const auto& application : applications->applications()) {
            if (application.pid == *pid)
                return application;
        }
    }
    system::RunningApplication application;
    application.pid = *pid;
    return application;
}

} // namespace platform::appkit
