// HDXProcessReferenceMatching: the installed rules and the literal fallback.
#include "HDXProcessReferenceMatching.h"

#include "HDXInstalledSlot.h"
#include "NSString+HDX.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Value;

namespace {

// Answers whether a stored process reference text names a given bundle identifier or name, through
// a replaceable set of rules. The fallback parses the text as JSON and compares one attribute
// exactly; a text that does not parse to an object matches nothing. One process-wide slot holds
// the current rules.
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

// Never destroyed: asked until the process ends.
HDXInstalledSlot<const HDXProcessReferenceMatching>& installed()
{
    // The slot starts out with the fallback, so current() has rules to return before any
    // install().
    static auto* slot = new HDXInstalledSlot<const HDXProcessReferenceMatching>(fallback());
    return *slot;
}

} // namespace

std::shared_ptr<const HDXProcessReferenceMatching> HDXProcessReferenceMatching::current()
{
    return installed().get();
}

void HDXProcessReferenceMatching::install(std::shared_ptr<const HDXProcessReferenceMatching> matching)
{
    // Null is turned into a fresh fallback here, so the slot is never handed a null pointer.
    installed().install(matching ? std::move(matching) : fallback());
}
