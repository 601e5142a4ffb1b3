// QXBoundKey: the value an info binds under a key, read against a model and written through.
#pragma once

// An info binds a key in one of three forms: a key-path text of the model,
// a script function that takes the model and answers the value, or a
// dictionary of exactly a "get" and a "set" function, the setter taking the
// model and the new value. A lone function is read-only. Evaluating never
// stops the process: a script that throws or runs past its budget is told on
// the system log (the key and the script's message) and reads as absent, or
// as a write that did not happen. Main thread, where the shared script
// context lives.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/Foundation/Value.h"

class QXModelBase;

// Whether `bound` has one of the three forms.
bool QXIsBoundKeyValue(const platform::foundation::Value& bound);

// The model's value for `bound`; absent without a model, for another form, or when the script fails.
std::optional<platform::foundation::Value> QXReadBoundKey(const platform::foundation::Value& bound,
    const std::shared_ptr<QXModelBase>& model, std::string_view key);

// Writes `value` through `bound`: the key path, or the setter of a pair.
// False, writing nothing, for a lone function, another form, or a failing script.
bool QXWriteBoundKey(const platform::foundation::Value& bound, const std::shared_ptr<QXModelBase>& model,
    const platform::foundation::Value& value, std::string_view key);
