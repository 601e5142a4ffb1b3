// HDXProcessReferenceMatching: the installed rules and the literal fallback.
#include "HDXProcessReferenceMatching.h"

#include "NSString+HDX.h"
#include "platform/Foundation/JSON.h"

#include <mutex>

using platform::foundation::Value;

namespace {

bool attributeEquals(std::string_view referenceText, std::string_view key, const std::string& expected)
{
    if (!hdx_isValidReferenceContainer(referenceText))
        return false;
    auto parsed = platform::foundation::JSON::read(referenceText);
    if (!parsed || !parsed->dictionary())
        return false;
    const Value* value = parsed->dictionary()->find(key);
    return value && value->string() && *value->string() == expected;
}

std::shared_ptr<const HDXProcessReferenceMatching> fallback()
{
    auto matching = std::make_shared<HDXProcessReferenceMatching>();
    matching->isMatchForBundleID
        = [](std::string_view text, const std::string& bundleID) { return attributeEquals(text, "bid", bundleID); };
    matching->isMatchForName
        = [](std::string_view text, const std::string& name) { return attributeEquals(text, "n", name); };
    return matching;
}

struct Installed {
    std::mutex mutex;
    std::shared_ptr<const HDXProcessReferenceMatching> matching = fallback(); // Guarded by mutex.
};

Installed& installed()
{
    static Installed* state = new Installed;
    return *state;
}

} // namespace

std::shared_ptr<const HDXProcessReferenceMatching> HDXProcessReferenceMatching::current()
{
    std::lock_guard lock(installed().mutex);
    return installed().matching;
}

void HDXProcessReferenceMatching::install(std::shared_ptr<const HDXProcessReferenceMatching> matching)
{
    std::lock_guard lock(installed().mutex);
    installed().matching = matching ? std::move(matching) : fallback();
}
