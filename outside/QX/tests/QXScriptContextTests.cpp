// QXScriptContextTests: completion values, console.log, exceptions with their lines, values both ways, native callables, kept functions, and runaway scripts stopped.
#include "QXScriptContext.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXModelTree.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Each call makes a separate context, with the default limits unless the test passes its own. The
// check is an EXPECT because a gtest ASSERT leaves the function with a bare return, which does not
// compile in a function that returns a value.
std::unique_ptr<QXScriptContext> makeContext(QXScriptContext::Limits limits = {})
{
    auto made = QXScriptContext::create(limits);
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
}

// A model with one key a script reads.
class Volume : public QXModelTree {
public:
    Volume()
    {
        setRegisteringClass("Volume");
        // The getter reads m_level each time it is asked, so a changed field needs no second
        // registration. It captures this, so the key may only be read while the model lives.
        registerKey("level", [this] { return platform::observation::AnyValue(m_level); });
    }
    double m_level = 0.25;
};

} // namespace

TEST(QXScriptContext, CompletionValuesBecomePropertyListValues)
{
    struct Row {
        const char* name;
        const char* source;
        // Kept apart from the value because a null and an undefined completion would otherwise
        // look alike: both are written as Value() here.
        bool undefined;
        Value value;
    };
    // The backslashes are doubled so that the script's parser, not the C++ compiler, reads the
    // escapes. The pair d83c, dfb5 is one character, U+1F3B5, and must arrive as the four UTF-8
    // bytes F0 9F 8E B5. Half a pair has no UTF-8 form, so it arrives as U+FFFD, the bytes EF BF
    // BD.
    const Row rows[] = {
        {"a number", "1 + 2", false, Value(3)},
        {"a fraction", "1 / 4", false, Value(0.25)},
        {"a text beyond the first plane", "'\\ud83c\\udfb5 x'", false, Value("\xF0\x9F\x8E\xB5 x")},
        {"a lone surrogate becomes the replacement character", "'a\\ud800'", false, Value("a\xEF\xBF\xBD")},
        {"an object with an array", "({a: [1, 'b', null, true]})", false,
            Value(Dictionary{{"a", Array{Value(1), Value("b"), Value(), Value(true)}}})},
        {"undefined members are left out", "({a: undefined, b: 1})", false, Value(Dictionary{{"b", 1}})},
        {"a declaration completes undefined", "var x = 1;", true, Value()},
        {"the empty text completes undefined", "", true, Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new context for each row keeps a global such as x from reaching the rows after it.
        auto context = makeContext();
        auto completion = context->evaluate(row.source);
        ASSERT_TRUE(completion.ok()) << completion.error().message;
        EXPECT_EQ(completion->isUndefined, row.undefined);
        // Passing either comparison is enough. On a failure the description shows what the script
        // really gave.
        EXPECT_TRUE(completion->value.isIdenticalTo(row.value) || completion->value == row.value)
            << completion->value.description();
    }
}

TEST(QXScriptContext, EachContextIsAFreshHeap)
{
    auto first = makeContext();
    ASSERT_TRUE(first->evaluate("var markup = []; markup.push({a: 1}); markup.push({b: 'x'}); true").ok());
    auto markup = first->globalValue("markup");
    ASSERT_TRUE(markup.ok());
    // The first star opens the result, the second the optional inside it. Both entries were pushed
    // by the script after the array was made, so this reads the global as it stands now, not as it
    // was declared.
    EXPECT_EQ(**markup, Value(Array{Value(Dictionary{{"a", 1}}), Value(Dictionary{{"b", "x"}})}));
    auto second = makeContext();
    auto absent = second->globalValue("markup");
    ASSERT_TRUE(absent.ok());
    // A global that does not exist is a successful answer with an empty optional, not an error, so
    // callers have to test both layers.
    EXPECT_FALSE(absent->has_value());
}

TEST(QXScriptContext, ConsoleLogHandsOnItsFirstArgumentAsText)
{
    auto context = makeContext();
    ASSERT_TRUE(context->evaluate("console.log('hello'); console.log(42, 'ignored'); console.log({}); console.log(); 0").ok());
    // Four calls give four lines: the second argument 'ignored' is dropped, an object goes through
    // its ordinary text conversion, and a call without arguments still logs a line, "undefined".
    EXPECT_EQ(context->logLines(), (std::vector<std::string>{"hello", "42", "[object Object]", "undefined"}));
    std::vector<std::string> heard;
    context->setLogHandler([&](const std::string& line) { heard.push_back(line); });
    ASSERT_TRUE(context->evaluate("console.log('to the handler'); 0").ok());
    // The handler hears only what is logged after it was set. The four earlier lines are not
    // replayed to it.
    EXPECT_EQ(heard, (std::vector<std::string>{"to the handler"}));
}

TEST(QXScriptContext, ExceptionsCarryTheirMessageAndLine)
{
    struct Row {
        const char* name;
        const char* source;
        int line;
        const char* mentions;
    };
    const Row rows[] = {
        {"a throw on line 3", "var a = 1;\nvar b = 2;\nthrow new Error('boom');", 3, "boom"},
        {"a type error on line 2", "var o = null;\no.field = 1;", 2, "TypeError"},
        {"a syntax error on line 4", "1;\n2;\n3;\nvar = ;", 4, "SyntaxError"},
        {"a reference error on line 1", "missing()", 1, "ReferenceError"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = makeContext();
        // Declared inside the loop so that each row counts its own exceptions from zero.
        std::vector<QXScriptContext::Exception> heard;
        context->setExceptionHandler([&](const auto& exception) { heard.push_back(exception); });
        auto completion = context->evaluate(row.source, "markup.js");
        ASSERT_FALSE(completion.ok());
        EXPECT_EQ(completion.error().code, QXScriptContext::ScriptException);
        EXPECT_NE(completion.error().message.find(row.mentions), std::string::npos) << completion.error().message;
        // An ASSERT, because the next line reads through the optional.
        ASSERT_TRUE(context->lastException());
        EXPECT_EQ(context->lastException()->line, row.line);
        // One failed evaluation reaches the handler exactly once, with the same line that
        // lastException keeps.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].line, row.line);
        // The heap stays usable.
        auto after = context->evaluate("'still here'");
        ASSERT_TRUE(after.ok());
        EXPECT_EQ(after->value, Value("still here"));
    }
}

TEST(QXScriptContext, RunawayScriptsAreStoppedWithAnErrorAndTheHeapGoesOn)
{
    struct Row {
        const char* name;
        const char* source;
        QXScriptContext::ErrorCode code;
    };
    // The rows differ in which limit they hit first. In the second, a catch around the inner loop
    // must not swallow the stop, or the outer loop would run on for good. In the recursion, the +
    // 1 after the call keeps each frame alive, and the overflow surfaces as an ordinary script
    // exception. In the allocation row, a.length makes each text different, so equal strings
    // cannot share storage. The doubling text reaches 8 MiB after 23 rounds, long before the
    // budget is spent.
    const Row rows[] = {
        {"an endless loop", "while (true) {}", QXScriptContext::BudgetSpent},
        {"an endless loop that catches what stops it", "for (;;) { try { while (true) {} } catch (e) {} }",
            QXScriptContext::BudgetSpent},
        {"endless recursion", "function f() { return f() + 1; } f()", QXScriptContext::ScriptException},
        {"allocation without end", "(function () { var a = []; for (;;) a.push('x' + a.length + new Array(100).join('y')); })()",
            QXScriptContext::HeapExhausted},
        {"one huge text", "var s = 'x'; for (;;) s = s + s;", QXScriptContext::HeapExhausted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both limits are set for all rows, so the code that comes back shows which of them
        // stopped the script.
        QXScriptContext::Limits limits;
        limits.instructionBudget = 20'000'000;
        limits.heapBytes = 8 << 20;
        auto context = makeContext(limits);
        auto stopped = context->evaluate(row.source);
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.error().code, row.code) << stopped.error().message;
        // The same context is used again on purpose: a stop has to unwind the heap to a state in
        // which the next script runs.
        auto after = context->evaluate("6 * 7");
        ASSERT_TRUE(after.ok()) << after.error().message;
        EXPECT_EQ(after->value, Value(42));
    }
}

TEST(QXScriptContext, AHeapKeptFullByItsGlobalsRefusesCallsWithErrors)
{
    QXScriptContext::Limits limits;
    limits.heapBytes = 4 << 20;
    auto context = makeContext(limits);
    // keep is a global, so the collector cannot free its texts once the script has failed, unlike
    // an array local to a function. Each text has 999 z's and its index, so roughly 4,000 of them
    // fill the 4 MiB.
    auto filled = context->evaluate("var keep = []; for (;;) keep.push(new Array(1000).join('z') + keep.length);");
    ASSERT_FALSE(filled.ok());
    EXPECT_EQ(filled.error().code, QXScriptContext::HeapExhausted);
    // Whatever needs room now fails as a call, never as the process.
    Value big = Value(std::string(1 << 20, 'b'));
    // The text takes 1 MiB, a quarter of the whole limit. Whether it fits depends on how much the
    // failed script gave back, so success and HeapExhausted both pass, but no other error does.
    auto set = context->setGlobalValue("big", big);
    EXPECT_TRUE(set.ok() || set.error().code == QXScriptContext::HeapExhausted);
    // The outcome is left open here too. What counts is that the call returns at all.
    auto function = context->defineFunction({}, "return keep.length;");
    auto read = context->globalValue("keep");
    EXPECT_TRUE(read.ok() || read.error().code == QXScriptContext::HeapExhausted);
    // With room again, the same heap goes on.
    limits.heapBytes = 64 << 20;
    context->setLimits(limits);
    // n is read before keep is dropped, so a true answer shows that the array survived the
    // failures with its contents. The completion is a plain boolean and needs next to no room.
    auto after = context->evaluate("var n = keep.length; keep = null; n > 0");
    ASSERT_TRUE(after.ok()) << after.error().message;
    EXPECT_EQ(after->value, Value(true));
    (void)function;
}

TEST(QXScriptContext, TheBudgetCountsEachCallAfresh)
{
    QXScriptContext::Limits limits;
    limits.instructionBudget = 5'000'000;
    auto context = makeContext(limits);
    // Each call runs well within the budget; together they would not.
    for (int i = 0; i < 10; ++i) {
        // One run may spend 5,000,000 / 100,000 = 50 instructions on each turn of its loop. If the
        // ten runs shared one budget, only 5 would be left for a turn, too few for the comparison,
        // the addition, the increment and the access to the globals.
        auto run = context->evaluate("var n = 0; for (var i = 0; i < 100000; ++i) n += i; n");
        ASSERT_TRUE(run.ok()) << run.error().message;
    }
}

TEST(QXScriptContext, ValuesCrossBothWays)
{
    auto context = makeContext();
    Value settings = Dictionary{{"gain", 0.5}, {"bands", Array{Value(1), Value(2)}}, {"name", "EQ"}};
    ASSERT_TRUE(context->setGlobalValue("settings", settings).ok());
    auto echoed = context->evaluate("({gain: settings.gain * 2, count: settings.bands.length, name: settings.name})");
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed->value, Value(Dictionary{{"gain", 1}, {"count", 2}, {"name", "EQ"}}));

    struct Row {
        const char* name;
        const char* source;
        const char* mentions;
    };
    // The cycle is refused by a limit on depth, hence "deeper", instead of being followed without
    // end. The last message gives the path to the offending value: the completion is called
    // result, then comes the key a, then the index 1, counted from zero.
    const Row rows[] = {
        {"a function", "(function () {})", "function"},
        {"a cycle", "var o = {}; o.self = o; o", "deeper"},
        {"a function inside", "({a: [1, Math.max]})", "'result.a.1'"},
    };
    // The rows share one context, so each also shows that a refused conversion leaves it fit for
    // the next script.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = context->evaluate(row.source);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().code, QXScriptContext::NotConvertible);
        EXPECT_NE(value.error().message.find(row.mentions), std::string::npos) << value.error().message;
    }
}

TEST(QXScriptContext, NativeFunctionsAnswerAndThrow)
{
    auto context = makeContext();
    // A native function has three ways to answer: a value, an empty optional that the script sees
    // as undefined, and an error that is thrown into the script.
    context->defineNativeFunction("sum", [](std::span<const Value> arguments) -> platform::Result<std::optional<Value>> {
        double total = 0;
        for (const auto& argument : arguments) {
            if (!argument.isNumber())
                return platform::Error{"Test", 1, "sum takes numbers"};
            total += *argument.doubleValue();
        }
        return std::optional<Value>(Value(total));
    });
    context->defineNativeFunction("nothing", [](std::span<const Value>) -> platform::Result<std::optional<Value>> {
        return std::optional<Value>();
    });
    auto sum = context->evaluate("sum(1, 2, 3.5)");
    ASSERT_TRUE(sum.ok());
    EXPECT_EQ(sum->value, Value(6.5));
    auto nothing = context->evaluate("typeof nothing()");
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(nothing->value, Value("undefined"));
    // The completion of a try statement is that of the block that ran last, here the text built in
    // the catch. The message arrives without its domain or code.
    auto caught = context->evaluate("try { sum('a') } catch (e) { 'caught: ' + e.message }");
    ASSERT_TRUE(caught.ok());
    EXPECT_EQ(caught->value, Value("caught: sum takes numbers"));
}

TEST(QXScriptContext, FunctionsLiveAsLongAsTheirHandlesAndTakeModels)
{
    platform::testing::World world;
    auto& context = QXScriptContext::shared();
    context.defineModelCallable("levelPercent", [](QXModelBase& model) -> std::optional<Value> {
        platform::observation::AnyValue value = model.valueForKey("level");
        // The pointer is null when the key holds something other than a double, and the callable
        // then answers with no value. It points into the local value, which therefore has to stay
        // alive until the multiplication is done.
        const auto* level = value.get<double>();
        return level ? std::optional<Value>(Value(*level * 100)) : std::nullopt;
    });
    auto getter = context.defineFunctionOrStop({"model"}, "return model.valueForKey('level');");
    // The script passes its model argument on to the native callable, so the model object has to
    // lead back to the same C++ model: 0.25 * 100 gives 25, and the suffix makes it "25 %".
    auto viaNative = context.defineFunctionOrStop({"model", "suffix"}, "return levelPercent(model) + suffix;");
    auto volume = std::make_shared<Volume>();
    std::weak_ptr<Volume> weakVolume = volume;

    auto level = getter->callWithModel(volume);
    ASSERT_TRUE(level.ok()) << level.error().message;
    EXPECT_EQ(**level, Value(0.25));
    // Arguments after the model go in as a span, in the order of the remaining parameter names.
    Value suffix[] = {Value(" %")};
    auto percent = viaNative->callWithModel(volume, suffix);
    ASSERT_TRUE(percent.ok()) << percent.error().message;
    EXPECT_EQ(**percent, Value("25 %"));

    // The heap lets the model go once nothing in it refers to the model object any more.
    volume.reset();
    ASSERT_TRUE(context.evaluate("0").ok());

    // A collection may need more than one pass before the last reference goes, so up to three are
    // tried, ending as soon as the model is gone. Both function handles are still held here, so a
    // kept function must not hold on to the model it was last called with.
    for (int i = 0; i < 3 && !weakVolume.expired(); ++i)
        ASSERT_TRUE(context.evaluate("Duktape.gc(); 0").ok());
    EXPECT_TRUE(weakVolume.expired());

    // A compile failure names its line; a bad parameter name is refused before compiling.
    auto broken = context.defineFunction({"model"}, "\nreturn model.;");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(context.lastException()->line, 2);
    // Pasted into a function's head, this text would close the parameter list and start code of
    // its own, so it has to be turned down as a name.
    auto injected = context.defineFunction({"a) { evil(); } function ("}, "return 1;");
    ASSERT_FALSE(injected.ok());
    EXPECT_EQ(injected.error().code, QXScriptContext::BadDefinition);

    // A function outliving its context answers an error instead of reaching the heap.
    std::shared_ptr<QXScriptFunction> orphan;
    {
        auto own = makeContext();
        // The handle outlives own, which goes at the end of this block. The call inside the block
        // shows that the function worked until then.
        orphan = own->defineFunctionOrStop({}, "return 1;");
        EXPECT_EQ(**orphan->call(), Value(1));
    }
    auto gone = orphan->call();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, QXScriptContext::ContextGone);
}

// gtest runs suites whose names end in DeathTest before the others. The world is made inside the
// dying statement, so it belongs to the child process alone, and the text is matched against what
// that process writes to its error output.
TEST(QXScriptContextDeathTest, TheSharedContextStopsTheProcessOnACompileFailure)
{
    EXPECT_DEATH(
        {
            platform::testing::World world;
            QXScriptContext::shared().defineFunctionOrStop({}, "return (;");
        },
        "does not compile");
}
