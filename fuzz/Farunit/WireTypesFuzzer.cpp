// WireTypesFuzzer: a keyed archive from the unit host or the application, decoded as each wire class and as the
// accent colour.
#include "VLAUAccentColor.h"
#include "VLAUWireTypes.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Mach/Mach.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The first byte says how many of these endpoints came with the archive.
const std::vector<platform::xpc::Endpoint>& endpoints()
{
    static const auto& made = *new std::vector<platform::xpc::Endpoint>([] {
        namespace mach = platform::mach;
        std::vector<platform::xpc::Endpoint> list;
        for (int i = 0; i < 3; ++i) {
            mach::PortName port = mach::MACH_PORT_NULL;
            (void)mach::allocate(mach::Right::Receive, &port);
            (void)mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND);
            list.push_back(platform::xpc::Endpoint::adopting(port));
        }
        return list;
    }());
    return made;
}

// Descriptors are interned for good, so a registration names a fixed unit:
// the fuzzer stops at the descriptor's own decode, fuzzed with the catalogue.
platform::foundation::Value withKnownUnit(const platform::foundation::Value& root)
{
    const auto* fields = root.dictionary();
    if (!fields || !fields->contains("descriptor"))
        return root;
    platform::foundation::Dictionary copy = *fields;
    const auto* descriptor = fields->find("descriptor");
    if (const auto* inner = descriptor->dictionary(); inner && inner->contains("uid")) {
        platform::foundation::Dictionary known = *inner;
        known.set(platform::foundation::Value("uid"), platform::foundation::Value("aufx.TnTs.gain"));
        copy.set(platform::foundation::Value("descriptor"), platform::foundation::Value(std::move(known)));
    }
    return platform::foundation::Value(std::move(copy));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool units = (VLAUUseBuiltInUnitsForTests(), true);
    (void)units;
    const size_t count = data[0] % 4;
    auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(std::span(data + 1, size - 1),
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    if (!root.ok())
        return 0;
    VLAUKeyedArchive archive {root.value(), std::vector<platform::xpc::Endpoint>(endpoints().begin(), endpoints().begin() + long(count))};
    (void)VLAUInitialState::initWithCoder(archive);
    (void)VLAUClientWindowState::initWithCoder(archive);
    (void)VLAUViewSizingPolicy::initWithCoder(archive);
    (void)VLAUServiceWindowInitialState::initWithCoder(archive);
    (void)VLAUAccentColorFromArchive(archive);
    archive.root = withKnownUnit(archive.root);
    (void)VLAURegistration::initWithCoder(archive);
    return 0;
}
