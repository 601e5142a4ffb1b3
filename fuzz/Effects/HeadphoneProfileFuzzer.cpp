// HeadphoneProfileFuzzer: a headphone profile file's bytes. A profile is refused, or gives at most ten bands that
// the headphone EQ's node takes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TNHeadphoneProfileFile.h"
#include "WLHeadphoneEQNode.h"
#include "platform/Foundation/Check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto settings = TNParseHeadphoneProfile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!settings)
        return 0;
    const platform::foundation::Value* bands = settings->find(platform::foundation::Value("bands"));
    platform::check(bands && bands->array() && bands->array()->size() <= 10, "a profile gave more bands than the node holds");
    auto node = WLNode::createWithClassName("WLHeadphoneEQNode");
    platform::check(bool(node->updateFromConfig(platform::foundation::Value(*settings))), "the node refused a profile's bands");
    return 0;
}
