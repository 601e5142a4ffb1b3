// QXBoundKey: key paths, script getters and get/set pairs evaluated for a view's model.
#include "QXBoundKey.h"

#include <string>

#include "platform/Foundation/SystemLog.h"

#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXScriptContext.h"

using platform::foundation::Value;

namespace {

// Evaluates a bound value by its form: key-path text goes to the key-value functions, and a script
// function or get/set pair is called with the model. Reading and writing both try the text form
// first, and a script failure is logged and turned into an absent value or false.
std::shared_ptr<QXScriptFunction> functionIn(const Value& value)
{
    return value.objectAs<QXScriptFunction>();
}

// The pair's function under `name`; none unless `bound` is a dictionary of exactly "get" and "set" functions.
std::shared_ptr<QXScriptFunction> pairFunction(const Value& bound, const char* name)
{
    const auto* pair = bound.dictionary();
    if (!pair || pair->size() != 2)
        return nullptr;
    const Value* get = bound.find("get");
    const Value* set = bound.find("set");
    // Both functions are required whichever one is asked for, so a broken pair is neither readable
    // nor writable.
    if (!get || !set || !functionIn(*get) || !functionIn(*set))
        return nullptr;
    // The result of find() is dereferenced unchecked, so `name` must be "get" or "set".
    return functionIn(*bound.find(name));
}

void logFailure(std::string_view key, const std::string& message)
{
    platform::foundation::systemLog("QXElement: the binding of " + std::string(key) + " failed: " + message);
}

} // namespace

bool QXIsBoundKeyValue(const Value& bound)
{
    // Only the form is tested: an empty text counts as bound, though reading it gives nothing and
    // writing it gives false.
    return bound.isString() || functionIn(bound) || pairFunction(bound, "get");
}

std::optional<Value> QXReadBoundKey(const Value& bound, const std::shared_ptr<QXModelBase>& model, std::string_view key)
{
    if (!model)
        return std::nullopt;
    if (const auto* path = bound.string())
        return path->empty() ? std::nullopt : QXValueForKeyPath(*model, *path);
    auto getter = functionIn(bound);
    if (!getter)
        getter = pairFunction(bound, "get");
    if (!getter)
        return std::nullopt;
    auto answer = getter->callWithModel(model);
    if (!answer) {
        logFailure(key, answer.error().message);
        return std::nullopt;
    }
    return *answer;
}

bool QXWriteBoundKey(const Value& bound, const std::shared_ptr<QXModelBase>& model, const Value& value, std::string_view key)
{
    if (!model)
        return false;
    if (const auto* path = bound.string())
        return !path->empty() && QXSetValueForKeyPath(*model, value, *path);
    // A lone function is no dictionary, so it yields no setter and the write is refused.
    auto setter = pairFunction(bound, "set");
    if (!setter)
        return false;
    Value arguments[] = {value};
    auto answer = setter->callWithModel(model, arguments);
    if (!answer) {
        logFailure(key, answer.error().message);
        return false;
    }
    return true;
}
