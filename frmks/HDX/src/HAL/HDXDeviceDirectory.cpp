// HDXDeviceDirectory: the installed answers behind one lock, with the fallbacks.
#include "HDXDeviceDirectory.h"

#include <mutex>
#include <utility>

namespace {

struct InstalledDirectory {
    std::mutex lock;
    std::shared_ptr<const HDXDeviceDirectory> directory;   // Guarded by lock.
    const std::shared_ptr<const HDXDeviceDirectory> empty = std::make_shared<const HDXDeviceDirectory>();
};
// Never destroyed: queue threads may still look devices up while the process exits.
InstalledDirectory& installedDirectory()
{
    static auto* installed = new InstalledDirectory();
    return *installed;
}

} // namespace

std::shared_ptr<const HDXDeviceDirectory> HDXDeviceDirectory::current()
{
    InstalledDirectory& installed = installedDirectory();
    std::lock_guard lock(installed.lock);
    return installed.directory ? installed.directory : installed.empty;
}

void HDXDeviceDirectory::install(std::shared_ptr<const HDXDeviceDirectory> directory)
{
    InstalledDirectory& installed = installedDirectory();
    std::shared_ptr<const HDXDeviceDirectory> previous;
    std::lock_guard lock(installed.lock);
    // The previous directory's functions may own objects; they go after unlocking.
    previous = std::exchange(installed.directory, std::move(directory));
}

bool HDXDeviceDirectory::isInternalDeviceUID(const std::string* uid)
{
    return !uid || uid->starts_with("HDX:") || uid->starts_with("com.velmora.ORB:IOAudio");
}

bool HDXDeviceDirectory::internalDevice(const std::string* uid)
{
    auto directory = current();
    return directory->isInternalDevice ? directory->isInternalDevice(uid) : isInternalDeviceUID(uid);
}

std::shared_ptr<HDXDevice> HDXDeviceDirectory::device(const HDXDeviceReference& reference)
{
    auto directory = current();
    return directory->deviceWithReference ? directory->deviceWithReference(reference) : nullptr;
}

std::optional<bool> HDXDeviceDirectory::deviceIsInput(const HDXDevice& device)
{
    auto directory = current();
    if (!directory->isInput)
        return std::nullopt;
    return directory->isInput(device);
}

std::shared_ptr<HDXDevice> HDXDeviceDirectory::defaultDeviceForRole(HDXDefaultDeviceRole role)
{
    auto directory = current();
    return directory->defaultDevice ? directory->defaultDevice(role) : nullptr;
}

std::optional<HDXDeviceReference> HDXDeviceDirectory::reference(const HDXDevice& device)
{
    auto directory = current();
    return directory->referenceOfDevice ? directory->referenceOfDevice(device) : std::nullopt;
}
