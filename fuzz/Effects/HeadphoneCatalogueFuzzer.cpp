// HeadphoneCatalogueFuzzer: JSON bytes as an installed headphone profile's file and as a profile catalogue. A profile
// always converts to settings whose bands the headphone EQ's node takes once built; a catalogue of the right shape
// groups and sorts, and any other is refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TNHeadphoneEQCatalogue.h"
#include "WLHeadphoneEQNode.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto read = platform::foundation::JSON::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read)
        return 0;
    if (const platform::foundation::Dictionary* profile = read->dictionary()) {
        const platform::foundation::Dictionary settings = headphoneEQSettingsFromProfile(*profile);
        const Value* bands = settings.find("bands");
        platform::check(settings.contains("graphNode") || (bands && bands->array()), "a converted profile without its bands");
        const platform::foundation::Dictionary built = headphoneEQBands(headphoneEQNodeBands(settings));
        auto node = WLNode::createWithClassName("WLHeadphoneEQNode");
        platform::check(bool(node->updateFromConfig(Value(built))), "the node refused a profile's built bands");
    }
    if (isHPEQCatalogue(*read)) {
        std::vector<HPEQProvider> providers = HPEQProvider::providers(*read->dictionary());
        platform::check(providers.size() == read->dictionary()->size(), "a provider lost in grouping");
        HPEQProvider::sortForBrowsing(providers);
    }
    return 0;
}
