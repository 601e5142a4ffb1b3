// HDXDeviceDirectory: the installed answers behind one lock, with the fallbacks.
#include "HDXDeviceDirectory.h"

#include <mutex>
#include <utility>

namespace {

std::mutex s_lock;
std::shared_ptr<const HDXDeviceDirectory> s_directory;   // Guarded by s_lock.

} // namespace

std::shared_ptr<const HDXDeviceDirectory> HDXDeviceDirectory::current()
{
    static const auto empty = std::make_shared<const HDXDeviceDirectory>();
    std::lock_guard lock(s_lock);
    return s_directory ? s_directory : empty;
}

void HDXDeviceDirectory::install(std::shared_ptr<const HDXDeviceDirectory> directory)
{
    std::shared_ptr<const HDXDeviceDirectory> previous;
    std::lock_guard lock(s_lock);
    // The previous directory's functions may own objects; they go after unlocking.
    previous = std::exchange(s_directory, std::move(directory));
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
