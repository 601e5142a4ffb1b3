// SourceRowKeys: the one table of the row values every source answers by name to the markup's bindings.
#pragma once

// The values a source row binds to (its help texts, flags, volume readout,
// height, alerts ...) are derived from the source by the layer above the
// sources, which fills this table once at start-up; a source answers a key it
// does not register itself from here (TNModelSource::valueForUndefinedKey).
// Main thread: filled before any row reads, read where the rows read.
//
//     SourceRowKeys::add("axDesc", [](TNModelSource& source) { return AnyValue(source.name()); });
//     source->valueForKey("axDesc");   // the source's name
//
// A key may also take writes (addSetter): a source's setValueForKey for a key
// it does not register itself lands there.

#include <functional>
#include <string>
#include <vector>

#include "platform/Observation/AnyValue.h"

class TNModelSource;

class SourceRowKeys {
public:
    // Non-const: a few values keep a cache on the source or decode its deferred effects first.
    using Getter = std::function<platform::observation::AnyValue(TNModelSource& source)>;

    // False refuses the value (of the wrong kind).
    using Setter = std::function<bool(TNModelSource& source, const platform::observation::AnyValue& value)>;

    // A second getter for a key replaces the first.
    static void add(const std::string& key, Getter getter);
    // A second setter for a key replaces the first; the key reads through its getter.
    static void addSetter(const std::string& key, Setter setter);
    // False for a key without a setter, or one that refuses the value.
    static bool setValue(TNModelSource& source, const std::string& key, const platform::observation::AnyValue& value);
    // Absent for a key the table does not hold.
    static platform::observation::AnyValue value(TNModelSource& source, const std::string& key);
    static bool contains(const std::string& key);
    // In the order they were first added.
    static std::vector<std::string> keys();
};
