// HDXProcessStateArchiveFuzzer: process-state archives as another process could send them, read and written back.
#include "HDXDeviceDirectory.h"
#include "HDXProcessState.h"
#include "ZLLogCapture.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

using platform::foundation::Value;

namespace {

// One known device, so resolved and unresolved references both occur.
void installDevices()
{
    static const auto owner = std::make_shared<int>(0);
    static const std::shared_ptr<HDXDevice> device(owner, reinterpret_cast<HDXDevice*>(owner.get()));
    auto directory = std::make_shared<HDXDeviceDirectory>();
    directory->deviceWithReference = [](const HDXDeviceReference& reference) {
        return reference.deviceUID() == "A" ? device : nullptr;
    };
    directory->referenceOfDevice = [](const HDXDevice&) { return HDXDeviceReference::initWithString(R"({"i":false,"uid":"A"})"); };
    HDXDeviceDirectory::install(directory);
}

} // namespace

// The first byte picks the outer form: 'J' for JSON text, anything else a property list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (installDevices(), true);
    (void)ready;
    static ZLLogCapture capture;   // Rejections log; keep them off the trace ring.
    if (size == 0)
        return 0;
    std::span<const uint8_t> body(data + 1, size - 1);
    platform::Result<Value> archive = data[0] == 'J'
        ? platform::foundation::JSON::read(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))
        : platform::foundation::PropertyList::read(body);
    capture.clear();
    if (!archive)
        return 0;
    auto state = HDXProcessState::initWithArchive(&*archive);
    if (!state)
        return 0;
    // What was accepted writes an archive that reads back alike.
    Value written = (*state)->archive();
    auto reread = HDXProcessState::initWithArchive(&written);
    if (!reread || !((*reread)->archive() == written))
        abort();
    (void)(*state)->description();
    (void)(*state)->signature();
    return 0;
}
