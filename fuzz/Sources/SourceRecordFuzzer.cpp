// SourceRecordFuzzer: property-list bytes as a source's stored record, read under a load context, then written back and read again.
#include <cstddef>
#include <cstdint>

#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "TNAppModelSource.h"
#include "TNModelSource.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/testing/World.h"
#include "fuzz/ScratchSettings.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {


class FuzzSource : public TNModelSource {
public:
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return true; }
};

class FuzzDeviceSource : public FuzzSource {
public:
    bool isDeviceSource() const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool settings = (useScratchSettings(), true);
    (void)settings;
    static platform::testing::World* world = new platform::testing::World();
    static bool once = [] {
        // An audio system without devices: stored devices resolve to disconnected ones, or to none.
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create());
        return true;
    }();
    (void)once;
    if (size == 0)
        return 0;
    // The first byte picks the settings the load leaves alone (its low six bits) and the kind of source
    // (its top two: a plain source, a device source, an application source).
    const uint8_t selector = data[0];
    platform::Result<platform::foundation::Value> plist =
        platform::foundation::PropertyList::read(std::span<const uint8_t>(data + 1, size - 1));
    if (!plist || !plist->dictionary())
        return 0;
    IgnoredSettings ignored;
    for (size_t bit = 0; bit < allIgnoredConfigSettings().size() && bit < 6; ++bit) {
        if (selector & (1u << bit))
            ignored.insert(allIgnoredConfigSettings()[bit]);
    }
    std::shared_ptr<TNModelSource> source;
    switch (selector >> 6) {
    case 0:
        source = std::make_shared<FuzzSource>();
        break;
    case 1:
        source = std::make_shared<FuzzDeviceSource>();
        break;
    default:
        source = TNAppModelSource::create();
        break;
    }
    source->setDeviceSelection(DeviceSelectionController::create(std::make_shared<DeviceList>(false), false, nullptr));
    const platform::foundation::Dictionary& record = *plist->dictionary();
    platform::Result<void> decoded = source->decode(record, {LoadContext::load(ignored)});
    platform::foundation::Dictionary written = source->plist({StorageContext::store()});
    (void)source->undoActionName(record, written);
    if (decoded) {
        platform::Result<void> again = source->decode(written, {LoadContext::undoRedo()});
        platform::check(again.ok(), "a source could not read the record it wrote");
    }
    (void)source->settingsUnchanged();
    // The device selection settles after a wait of no time, which only moving the clock ends: then the stored
    // volume is applied as after a real load. The source goes within the input, and the clock moves on until
    // the deadlines it left (the fade after that volume, its throttles) have passed: a cancelled wait stays in the
    // clock's heap until its deadline, and an input that keeps memory sets off libFuzzer's whole-heap leak check.
    world->advance({});
    source.reset();
    world->advanceUntil([] { return !platform::dispatch::Scheduler::shared().nextDeadline(); }, std::chrono::seconds(10));
    MWErrorWindow::shared()->removeAllTokens();
    // What the decoders logged goes with the input too.
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
        debugger->clearLines();
    return 0;
}
