// TNAudioStoredApplicationList: a list of applications as the user's defaults keep it, one property-list form each.
#include "TNAudioStoredApplicationList.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Only the address of this constant matters: it is the key under which the cached form hangs on a
// reference. Its value is never read.
const char kPlistCacheKey = 0;

} // namespace

std::optional<std::vector<std::shared_ptr<MWApplicationReference>>> TNAudioReferencesFromStoredList(const Value* stored)
{
    // No array gives nullopt, while a stored empty array gives an empty list, so callers can tell
    // nothing stored from no applications chosen.
    if (!stored || !stored->array())
        return std::nullopt;
    std::vector<std::shared_ptr<MWApplicationReference>> list;
    for (const Value& element : *stored->array()) {
        if (auto reference = MWApplicationReference::objectWithPlistRepresentation(element)) {
            (void)reference->verifyApplicationFile();
            list.push_back(std::move(reference));
        }
    }
    return list;
}

Value TNAudioStoredListOf(const std::vector<std::shared_ptr<MWApplicationReference>>& references)
{
    Array forms;
    for (const auto& reference : references) {
        if (auto form = tnPlistRepresentation(*reference))
            forms.append(std::move(*form));
    }
    return Value(std::move(forms));
}

// A form found on the reference is returned as a copy, and plistRepresentation() is not asked
// again.
std::optional<Value> tnPlistRepresentation(MWApplicationReference& reference)
{
    if (auto cached = std::static_pointer_cast<Value>(reference.associatedObject(&kPlistCacheKey)))
        return *cached;
    Value form = reference.plistRepresentation();
    // Null and an empty dictionary both count as no form. Neither is cached, so the next call asks
    // the reference afresh.
    const bool empty = form.isNull() || (form.dictionary() && form.dictionary()->empty());
    if (empty)
        return std::nullopt;
    reference.setAssociatedObject(&kPlistCacheKey, std::make_shared<Value>(form));
    return form;
}
