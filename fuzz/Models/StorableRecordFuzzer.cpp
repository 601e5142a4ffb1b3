// StorableRecordFuzzer: property-list bytes as one record, or an array of them, for the decoder and the synchroniser.
#include <cstddef>
#include <cstdint>

#include "StorableModelSync.h"
#include "platform/Foundation/PropertyList.h"
#include "testing/SampleModels.h"

using namespace sample;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // This runs for every input, ahead of the first decode.
    registerSampleModels();
    platform::Result<Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    // The same property list is tried under each of the four expected names, and a refusal under
    // one does not stop the others.
    for (const char* expected : {"SampleSource", "SampleAppSource", "SampleEffect", "SampleGroup"}) {
        platform::Result<std::shared_ptr<StorableModel>> model = StorableModel::makeModel(*plist, {LoadContext::load()}, expected);
        if (model)
            (void)(*model)->plist({StorageContext::store(), StorageContext::isModifiedCheck({IgnoredConfigSettings::volumes})});
        // This stands outside the `if`, so a refused record is held to it as well: the decoding
        // state must be null again before the next name is tried.
        platform::check(StorableModel::decodingPlist() == nullptr, "a decode left its record behind");
    }
    if (const platform::foundation::Array* records = plist->array()) {
        std::vector<std::shared_ptr<SampleSource>> list;
        // The list starts with three known uuids, so the records meet a list that already holds
        // models.
        for (const char* uuid : {"A", "B", "C"}) {
            list.push_back(std::make_shared<SampleSource>());
            list.back()->setUuid(uuid);
        }
        std::vector<Value> elements(records->begin(), records->end());
        SyncReport report = syncModels(list, elements, {LoadContext::load()});
        // Each record may add at most one model to the three already there: with 2 records the
        // list may hold up to 5.
        platform::check(list.size() <= 3 + elements.size(), "the synchroniser made more models than records");
        platform::check(report.failures.size() <= elements.size(), "the synchroniser reported more failures than records");
    }
    return 0;
}
