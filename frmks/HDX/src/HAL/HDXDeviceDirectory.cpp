// HDXDeviceDirectory: the installed answers behind one lock, with the fallbacks.
#include "HDXDeviceDirectory.h"

#include "HDXInstalledSlot.h"

namespace {

// Never destroyed: queue threads may still look devices up while the process exits.
HDXInstalledSlot<const HDXDeviceDirectory>& installedDirectory()
{
    // The static holds a pointer, so the exit-time destruction of statics leaves the slot itself
    // standing.
    static auto* slot = new HDXInstalledSlot<const HDXDeviceDirectory>();
    return *slot;
}

// One shared directory with no functions set, so the lookups below that test a function take their
// fallback.
const std::shared_ptr<const HDXDeviceDirectory>& emptyDirectory()
{
    static const auto* empty
        = new std::shared_ptr<const HDXDeviceDirectory>(std::make_shared<const HDXDeviceDirectory>());
    return *empty;
}

} // namespace

std::shared_ptr<const HDXDeviceDirectory> HDXDeviceDirectory::current()
{
    // The local shared pointer keeps this directory alive for the caller even when install
    // replaces it a moment later.
    auto directory = installedDirectory().get();
    return directory ? directory : emptyDirectory();
}

void HDXDeviceDirectory::install(std::shared_ptr<const HDXDeviceDirectory> directory)
{
    installedDirectory().install(std::move(directory));
}

bool HDXDeviceDirectory::isInternalDeviceUID(const std::string* uid)
{
    // The null test comes first because the prefix tests dereference the pointer. Matching is
    // case-sensitive: "HDX:a" is internal, "hdx:a" is not.
    return !uid || uid->starts_with("HDX:") || uid->starts_with("com.velmora.ORB:IOAudio");
}

bool HDXDeviceDirectory::internalDevice(const std::string* uid)
{
    // Test and call use the same snapshot, so an install between them cannot swap in a directory
    // whose function is empty.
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
    // Nothing means the side is unknown, which callers must keep apart from false, an output
    // device.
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
