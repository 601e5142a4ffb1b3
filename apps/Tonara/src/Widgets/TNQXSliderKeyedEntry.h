// TNQXSliderKeyedEntry: the process-wide registry of numbers being typed into sliders, per model and key,
// which readouts show in place of the model's value; and the styles such a readout takes.
#pragma once

// Main thread only; a plain list. At most one live entry per (model, key);
// entries of released models are dropped at the next set(). Each set()
// tells the model it changed, so that readouts bound to it ask again.
//
//     TNQXSliderKeyedEntry::set(42, model, "volume");         // a readout of "volume" shows 42
//     TNQXSliderKeyedEntry::value(*model, "volume");          // 42
//     TNQXSliderKeyedEntry::set(std::nullopt, model, "volume"); // typing ended

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QXModelBase;

namespace TNQXSliderKeyedEntry {

struct Entry {
    std::weak_ptr<QXModelBase> model;
    std::string key;
    double value = 0; // The number as typed, not divided by the slider's scale.
};

// The entries in the order they were set.
const std::vector<Entry>& entries();
// The value of the first live entry for this model and key.
std::optional<double> value(const QXModelBase& model, const std::string& key);
// Replaces the entry for (model, key) with `value` (none removes it), then sends the model modelChanged().
void set(std::optional<double> value, const std::shared_ptr<QXModelBase>& model, const std::string& key);

} // namespace TNQXSliderKeyedEntry

// The styles of a readout of `key` in `model`: the model's own, then
// `entryStyle` while a number is being typed for it, and `boostStyle` when
// boost-aware and the number shown is past full (a typed value over 100, or
// a model value over 1).
std::vector<std::string> keyedEntryReadoutStyles(const std::shared_ptr<QXModelBase>& model,
    const std::string& key, const std::string& entryStyle, bool boostAware, const std::string& boostStyle);
std::vector<std::string> keyedEntryReadoutStyles(const QXModelBase& model, const std::string& key,
    const std::string& entryStyle, bool boostAware, const std::string& boostStyle);
