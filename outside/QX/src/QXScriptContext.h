// QXScriptContext: a script heap of its own, evaluating our markup scripts, calling back into native code and keeping compiled functions.
#pragma once

// A context is used on the thread that made it. create() makes a fresh heap
// (one per evaluation of markup) with `console.log` installed; shared() is
// the one main-thread heap that compiled functions and native callables
// live in.
//
// Script text is ours, but stored presets and models can carry it back, so
// every call into a heap runs under limits: an execution budget, counted in
// the engine's instructions (so it is the same on every machine and under
// a virtual clock), and a cap on the heap's bytes. A script that runs past
// the budget or allocates past the cap is stopped with an error; the heap
// stays usable for the next call.
//
// Values cross as property-list values: null, booleans, numbers (integral
// ones as integers), texts, arrays and plain objects (dictionaries of text
// keys), nested at most kMaxNesting deep; a function of the same heap passed
// in crosses as itself. Models cross as script objects
// that keep the model alive until the heap lets them go, answer
// `valueForKey(key)` through key-value coding, and take
// `setValueForKey(value, key)` as a binding's write (announced as a change).
//
//     auto context = QXScriptContext::create();
//     auto completion = context->evaluate("var markup = []; markup.push({a: 1}); 1", "markup.js");
//     auto markup = context->globalValue("markup");   // [{a = 1;}]

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

class QXModelBase;
class QXScriptFunction;

inline constexpr const char* QXScriptErrorDomain = "QXScriptErrorDomain";

// What one call into a heap may use.
struct QXScriptLimits {
    // Engine instructions, counted in steps of 256 Ki.
    uint64_t instructionBudget = 100'000'000;
    size_t heapBytes = size_t(64) << 20;
};

class QXScriptContext {
public:
    using Value = platform::foundation::Value;

    enum ErrorCode : int64_t {
        ScriptException = 1,   // The script threw; lastException() says what and where.
        BudgetSpent = 2,       // It ran past the execution budget.
        HeapExhausted = 3,     // It allocated past the heap cap.
        NotConvertible = 4,    // A value that has no property-list form.
        ContextGone = 5,       // A function outlived its context.
        BadDefinition = 6,     // A parameter name that is no identifier.
    };

    using Limits = QXScriptLimits;

    struct Exception {
        std::string message;  // "TypeError: x is not a function"
        int line = -1;        // 1-based; -1 when the engine gave none.
        std::string fileName;
    };

    struct Completion {
        Value value;               // Null also for an undefined completion.
        bool isUndefined = false;
    };

    static constexpr int kMaxNesting = 32;

    // A fresh heap, or an error when none could be made.
    [[nodiscard]] static platform::Result<std::unique_ptr<QXScriptContext>> create(Limits limits = Limits());
    // Main thread only; made on first use and never destroyed.
    static QXScriptContext& shared();
    ~QXScriptContext();
    QXScriptContext(const QXScriptContext&) = delete;
    QXScriptContext& operator=(const QXScriptContext&) = delete;

    const Limits& limits() const { return m_limits; }
    void setLimits(Limits limits) { m_limits = limits; }

    // Runs `source` as a program; the completion value is its last statement's.
    [[nodiscard]] platform::Result<Completion> evaluate(std::string_view source, std::string_view fileName = "script");
    // The last exception a call into the heap ended with.
    const std::optional<Exception>& lastException() const { return m_lastException; }
    // Hears every exception a call ends with, before the call returns.
    void setExceptionHandler(std::function<void(const Exception&)> handler) { m_exceptionHandler = std::move(handler); }
    // `console.log(x)` hands x's text here; by default the lines are kept (logLines()).
    void setLogHandler(std::function<void(const std::string&)> handler) { m_logHandler = std::move(handler); }
    const std::vector<std::string>& logLines() const { return m_logLines; }

    // The global's value, nothing for an undefined global, or an error for a value without a property-list form.
    [[nodiscard]] platform::Result<std::optional<Value>> globalValue(std::string_view name);
    [[nodiscard]] platform::Result<void> setGlobalValue(std::string_view name, const Value& value);

    // A global function calling `function` with its arguments; an answer of
    // nothing is undefined in the script, and an error is thrown there.
    using NativeFunction = std::function<platform::Result<std::optional<Value>>(std::span<const Value> arguments)>;
    void defineNativeFunction(std::string_view name, NativeFunction function);
    // A global function of one model object answering a text, number, array or nothing.
    using ModelCallable = std::function<std::optional<Value>(QXModelBase& model)>;
    void defineModelCallable(std::string_view name, ModelCallable callable);

    // Compiles `body` as a function of `parameters`. The function lives as
    // long as the returned handle (infos hold it).
    [[nodiscard]] platform::Result<std::shared_ptr<QXScriptFunction>> defineFunction(
        const std::vector<std::string>& parameters, std::string_view body);
    // The same under `name`, which the engine's stack traces show; a name
    // that is no identifier is refused like a parameter's.
    [[nodiscard]] platform::Result<std::shared_ptr<QXScriptFunction>> defineFunction(
        std::string_view name, const std::vector<std::string>& parameters, std::string_view body);

    // Function values made from native callables, living as long as their
    // handles, which hold the callables. The first argument must be a model
    // object (the callable receives that very model), else the call throws a
    // TypeError in the script. A setter's second argument is absent when the
    // script passed none, undefined or null.
    using ObjectGetter = std::function<std::optional<Value>(const std::shared_ptr<QXModelBase>& object)>;
    using ObjectSetter = std::function<void(const std::shared_ptr<QXModelBase>& object, std::optional<Value> value)>;
    [[nodiscard]] std::shared_ptr<QXScriptFunction> functionWithGetter(ObjectGetter getter);
    [[nodiscard]] std::shared_ptr<QXScriptFunction> functionWithSetter(ObjectSetter setter);
    // The same, stopping the process with the compile error: for bodies the
    // runtime's own markup gives, where a failure is a broken build.
    std::shared_ptr<QXScriptFunction> defineFunctionOrStop(const std::vector<std::string>& parameters, std::string_view body);

    struct Heap;
    struct Bridge;

private:
    friend class QXScriptFunction;
    friend struct Bridge;
    QXScriptContext(Limits limits);

    std::unique_ptr<Heap> m_heap;
    Limits m_limits;
    std::optional<Exception> m_lastException;
    std::function<void(const Exception&)> m_exceptionHandler;
    std::function<void(const std::string&)> m_logHandler;
    std::vector<std::string> m_logLines;
    std::vector<NativeFunction> m_natives;
    std::vector<ModelCallable> m_modelCallables;
    using ObjectCallable = std::function<std::optional<Value>(const std::shared_ptr<QXModelBase>&, std::optional<Value>)>;
    std::map<uint64_t, ObjectCallable> m_objectCallables;
    std::shared_ptr<QXScriptFunction> functionWithCallable(ObjectCallable callable);
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// A function compiled in a context. Calls run under the context's limits.
// Markup holds one as an info value (an object, equal only to itself).
class QXScriptFunction : public platform::foundation::ObjectValue {
public:
    std::string objectTypeName() const override { return "script function"; }
    ~QXScriptFunction() override;
    QXScriptFunction(const QXScriptFunction&) = delete;
    QXScriptFunction& operator=(const QXScriptFunction&) = delete;

    // Nothing for an undefined answer.
    [[nodiscard]] platform::Result<std::optional<QXScriptContext::Value>> call(
        std::span<const QXScriptContext::Value> arguments = {});
    // `model` first, as a model object, then `arguments`.
    [[nodiscard]] platform::Result<std::optional<QXScriptContext::Value>> callWithModel(
        const std::shared_ptr<QXModelBase>& model, std::span<const QXScriptContext::Value> arguments = {});

    struct PassKey {
        explicit PassKey() = default;
    };
    QXScriptFunction(PassKey, QXScriptContext& context, uint64_t id);

private:
    friend struct QXScriptContext::Bridge;
    QXScriptContext* m_context;
    std::weak_ptr<int> m_contextAlive;
    uint64_t m_id;
};
