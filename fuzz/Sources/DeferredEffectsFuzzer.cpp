// DeferredEffectsFuzzer: property-list bytes as the effect records a source keeps back, then loads.
#include <cstddef>
#include <cstdint>

#include "MWErrorWindow.h"
#include "TNModelSource.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

namespace {

// Feeds the input to a source as deferred effect records and has effects() load them. The source
// is then asked what became of the records: none may still be deferred, and the loaded effects and
// the kept records together may not outnumber them. Each loaded effect is also written back under
// a store context.
class FuzzSource : public TNModelSource {
public:
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = new platform::testing::World();
    (void)world;
    platform::Result<platform::foundation::Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    std::vector<platform::foundation::Value> records;
    // An array gives one record per element, and an empty one gives none; a root of another type,
    // such as a single dictionary, becomes the only record.
    if (const platform::foundation::Array* array = plist->array())
        records.assign(array->begin(), array->end());
    else
        records.push_back(*plist);
    auto source = std::make_shared<FuzzSource>();
    source->setDeferredEffects(TNModelSource::DeferredEffects{records, {LoadContext::load()}});
    TNEffectList chain = source->effects();
    platform::check(!source->hasDeferredEffects(), "deferred effects stayed deferred after a load");
    // Records may vanish but not multiply: from three, two effects and one kept record pass, while
    // two of each fail.
    platform::check(chain.size() + source->unloadableEffectRecords().size() <= records.size(),
        "more effects and kept records than records");
    for (const auto& effect : chain)
        (void)effect->plist({StorageContext::store()});
    MWErrorWindow::shared()->removeAllTokens();
    return 0;
}
