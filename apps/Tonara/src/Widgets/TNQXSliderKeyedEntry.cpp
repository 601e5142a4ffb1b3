// TNQXSliderKeyedEntry: the registry's list and the readout's styles.
#include "TNQXSliderKeyedEntry.h"

#include <algorithm>

#include "QXKeyValue.h"
#include "QXModelBase.h"

namespace TNQXSliderKeyedEntry {

namespace {

// Main thread; never destroyed.
std::vector<Entry>& list()
{
    static auto* entries = new std::vector<Entry>();
    return *entries;
}

} // namespace

const std::vector<Entry>& entries()
{
    return list();
}

std::optional<double> value(const QXModelBase& model, const std::string& key)
{
    for (const Entry& entry : list()) {
        // The entry of a released model locks to null and so cannot match, even if a new model has
        // the same address.
        if (auto live = entry.model.lock(); live.get() == &model && entry.key == key)
            return entry.value;
    }
    return std::nullopt;
}

void set(std::optional<double> value, const std::shared_ptr<QXModelBase>& model, const std::string& key)
{
    if (!model)
        return;
    // One pass drops released models and the old entry for this pair, so the push below cannot
    // create a duplicate. A replaced entry moves to the end of the list.
    std::erase_if(list(), [&](const Entry& entry) {
        auto live = entry.model.lock();
        return !live || (live == model && entry.key == key);
    });
    if (value)
        list().push_back({model, key, *value});
    // Sent last, so a readout that asks again during the call finds the list already settled.
    model->modelChanged();
}

} // namespace TNQXSliderKeyedEntry

std::vector<std::string> keyedEntryReadoutStyles(const std::shared_ptr<QXModelBase>& model,
    const std::string& key, const std::string& entryStyle, bool boostAware, const std::string& boostStyle)
{
    if (!model)
        return {};
    return keyedEntryReadoutStyles(*model, key, entryStyle, boostAware, boostStyle);
}

std::vector<std::string> keyedEntryReadoutStyles(const QXModelBase& model, const std::string& key,
    const std::string& entryStyle, bool boostAware, const std::string& boostStyle)
{
    std::vector<std::string> styles = model.styles();
    // A typed number decides alone, and on its own scale. Typing 80 while the model holds 1.5 adds
    // only the entry style; typing 120 while it holds 0.8 adds both styles when boost-aware.
    if (auto typed = TNQXSliderKeyedEntry::value(model, key)) {
        styles.push_back(entryStyle);
        if (boostAware && *typed > 100)
            styles.push_back(boostStyle);
        return styles;
    }
    if (boostAware) {
        // A missing or non-numeric value counts as not boosted, and so does exactly 1.
        auto shown = QXPlistValue(model.valueForKey(key));
        if (shown && shown->isNumber() && shown->doubleValue().value_or(0) > 1)
            styles.push_back(boostStyle);
    }
    return styles;
}
