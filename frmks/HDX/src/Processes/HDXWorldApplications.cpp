// HDXWorldApplications: reading the HAL's process list into a running-applications list.
#include "HDXWorldApplications.h"

#include "HDXPropertyAddress.h"

#include "platform/System/RunningApplicationsList.h"

// Rebuilds the workspace's application list from the HAL: it reads the system object's process
// objects, asks each for its pid and bundle identifier, and installs the finished list in one
// call. A process whose pid cannot be read, or is not positive, is left out, while one without a
// bundle identifier stays with an empty identifier and name.
void HDXInstallWorldApplications()
{
    std::vector<platform::system::RunningApplication> applications;
    for (UInt32 process : HDXPropertyAddress::hardwareProcessObjectList().uint32ArrayForObjectID(kAudioObjectSystemObject)) {
        platform::system::RunningApplication application;
        application.pid = pid_t(HDXPropertyAddress::processPID().uint32ForObjectID(process).value_or(0));
        if (application.pid <= 0)
            continue;
        std::optional<platform::foundation::Value> bundleID = HDXPropertyAddress::processBundleID().objectForObjectID(process);
        if (bundleID && bundleID->string())
            application.bundleIdentifier = *bundleID->string();
        // Without a dot rfind() gives npos, and npos + 1 wraps to 0, so the whole identifier is
        // kept; "com.example.Player" gives "Player".
        application.localizedName = application.bundleIdentifier.substr(application.bundleIdentifier.rfind('.') + 1);
        applications.push_back(std::move(application));
    }
    platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create(std::move(applications)));
}
