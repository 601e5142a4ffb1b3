// ModelsFileFuzzer: bytes as the models file, refused or applied to the sources, then written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "ModelsFiles.h"
#include "ModelsList.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/testing/World.h"
#include "fuzz/ScratchSettings.h"

#include <filesystem>
#include <string>

#include <stdlib.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {


// Each input gets a list of its own, dropped when the input ends: a list kept from one input to the next held the
// earlier input's sources and records until the next decode, so most inputs allocated more than they freed and
// libFuzzer ran each again with a scan of the whole heap.
std::shared_ptr<ModelsList> freshModels()
{
    static bool settings = (useScratchSettings(), true);
    static platform::testing::World* world = new platform::testing::World();
    static bool once = [] {
        // A list that never loaded never writes: nothing reaches the file system.
        TNPresetGroupList::setSettingsFolder(std::filesystem::path("/nonexistent/tonara-models-fuzz"));
        TNOutputGroupList::shared()->setLoadFailure(platform::Error{"Fuzz", 1, "not loaded"});
        return true;
    }();
    (void)settings;
    (void)world;
    (void)once;
    return ModelsList::create(SourceList::create());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<ModelsList> made = freshModels();
    ModelsList& list = *made;
    platform::Result<Dictionary> root = decodeModelsFile(std::span<const uint8_t>(data, size));
    if (root) {
        (void)list.decode(*root, {LoadContext::load()});
        Dictionary written = list.plist({StorageContext::store()});
        const Value* records = written.find("models");
        platform::check(records && records->array(), "a decoded list wrote no source records");
        // A record kept unread goes back unchanged, unless the file cannot hold it (a string XML cannot carry),
        // which the store keeps out with its reason rather than refuse the whole file.
        size_t storable = 0;
        for (const auto& [index, kept] : list.keptRecords()) {
            if (!whyNotStorable(kept).empty())
                continue;
            ++storable;
            const Array& array = *records->array();
            platform::check(std::find(array.begin(), array.end(), kept) != array.end(), "a kept record was changed");
        }
        platform::check(records->count() >= storable, "a record kept unread was not written back");
        for (const Value& record : *records->array())
            platform::check(whyNotStorable(record).empty(), "a record the file cannot hold was written");
    }
    made.reset();
    MWErrorWindow::shared()->removeAllTokens();
    platform::testing::World::current()->runUntilIdle();
    // The clock never moves here, so no deadline ever comes: what an input left waiting on it (its sources' device
    // selections settling, the list's store and refresh, cancelled with it but held until their time) would stay
    // for good, about 21 allocations an input, and libFuzzer ran nearly every input again with a scan of the whole
    // heap. Moving the clock instead runs the process's own timers (the scan of running applications) each input.
    platform::dispatch::Scheduler::shared().clearDeadlines();
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
        debugger->clearLines();
    return 0;
}
