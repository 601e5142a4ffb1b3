// ApplicationDropFuzzer: the bytes another program drops on the source list as an application: a file URL or a
// source's uid. A drop is refused with one of its messages or answers an application source, and adds nothing to the list.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "MWErrorWindow.h"
#include "SourceList.h"
#include "TNSourceDrops.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = new platform::testing::World();
    static const std::set<std::string> messages{kInvalidApplicationDrop, kDroppedFileIsNoApplication, kCannotDropIntoItself,
        kDroppedApplicationRefused, kDroppedApplicationUnresolved};
    const size_t listed = SourceList::main()->sources().size();
    auto dropped = TNApplicationDrop(platform::foundation::Data(std::span<const uint8_t>(data, size)));
    if (dropped)
        platform::check(*dropped != nullptr, "an accepted drop answered no source");
    else
        platform::check(messages.contains(dropped.error().message), "a drop was refused without one of its messages");
    platform::check(SourceList::main()->sources().size() == listed, "a drop added to the list");
    world->runUntilIdle();
    MWErrorWindow::shared()->removeAllTokens();
    return 0;
}
