// QXBoundKeyTests: key paths, script getters and get/set pairs read and written for a model, native functions
// made from callables, and a failing script told and read as absent.
#include "QXBoundKey.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/testing/SystemLogCapture.h"

#include "QXModelFace.h"
#include "QXModelTree.h"
#include "QXScriptContext.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::foundation::testing::SystemLogCapture;

namespace {

// A model with one writable key. The key's setter reports whether it took the value: anything but
// a string is refused and leaves the name as it was.
class Channel : public QXModelTree {
public:
    Channel()
    {
        setRegisteringClass("Channel");
        registerKey("name", [this] { return platform::observation::AnyValue(name); },
            [this](const platform::observation::AnyValue& value) {
                const auto* text = value.get<std::string>();
                if (text)
                    name = *text;
                return text != nullptr;
            });
    }
    std::string className() const override { return "Channel"; }
    std::string name = "Speakers";
};

// Wraps a compiled script function as a Value, ready to be used as a binding. The default
// parameter list suits a getter; a setter has to pass {"model", "value"}.
Value function(const char* body, std::vector<std::string> parameters = {"model"})
{
    return Value(QXScriptContext::shared().defineFunctionOrStop(parameters, body));
}

} // namespace

TEST(QXBoundKey, EachFormReadsAndWritesAsItSays)
{
    // Declared first so that it is destroyed last, after the log capture and the script values.
    platform::testing::World world;
    SystemLogCapture log;
    // The marks tell which way a value went: "Speakers!" can only come out of this getter and
    // "Out?" only through the setter below, while a plain key path adds neither.
    const Value getter = function("return model.valueForKey('name') + '!';");
    const Value setter = function("model.setValueForKey(value + '?', 'name');", {"model", "value"});
    struct Row {
        const char* name;
        Value bound;
        bool isBound;
        std::optional<Value> read;
        bool writes;
        const char* nameAfterWrite;
    };
    // Being bound and being readable are separate answers: the empty key path counts as bound, yet
    // reads as absent and refuses a write. A pair counts only with exactly get and set, both of
    // them functions.
    const Row rows[] = {
        {"a key path", Value("name"), true, Value("Speakers"), true, "Out"},
        {"the empty key path", Value(""), true, std::nullopt, false, "Speakers"},
        {"a lone getter is read-only", getter, true, Value("Speakers!"), false, "Speakers"},
        {"a get/set pair writes through its setter", Value(Dictionary{{"get", getter}, {"set", setter}}), true,
            Value("Speakers!"), true, "Out?"},
        {"a pair with a third key", Value(Dictionary{{"get", getter}, {"set", setter}, {"x", 1}}), false, std::nullopt,
            false, "Speakers"},
        {"a pair whose setter is a text", Value(Dictionary{{"get", getter}, {"set", "name"}}), false, std::nullopt, false,
            "Speakers"},
        {"a number", Value(3), false, std::nullopt, false, "Speakers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new model for every row, since the write changes the name that the next row expects to
        // read as "Speakers". For the same reason the read comes before the write.
        auto channel = std::make_shared<Channel>();
        EXPECT_EQ(QXIsBoundKeyValue(row.bound), row.isBound);
        EXPECT_EQ(QXReadBoundKey(row.bound, channel, "qxValueKey"), row.read);
        EXPECT_EQ(QXReadBoundKey(row.bound, nullptr, "qxValueKey"), std::nullopt);
        EXPECT_EQ(QXWriteBoundKey(row.bound, channel, Value("Out"), "qxValueKey"), row.writes);
        EXPECT_EQ(channel->name, row.nameAfterWrite);
    }
    // Absent values and refused writes are silent; a log line is kept for scripts that fail while
    // running.
    EXPECT_TRUE(log.lines().empty());
}

TEST(QXBoundKey, AFailingScriptIsToldAndReadsAsAbsent)
{
    platform::testing::World world;
    SystemLogCapture log;
    auto& context = QXScriptContext::shared();
    auto channel = std::make_shared<Channel>();
    // This compiles without trouble and throws only when called, so the failure happens during the
    // read.
    const Value throwing = function("throw new Error('no level');");
    EXPECT_EQ(QXReadBoundKey(throwing, channel, "axTitleKeyPath"), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    // The line carries the key name given as the last argument, which is how a reader of the log
    // finds the binding, followed by the script's own error.
    EXPECT_EQ(log.lines()[0], "QXElement: the binding of axTitleKeyPath failed: Error: no level (line 1)");

    // A runaway getter is stopped by the budget; the heap answers the next call.
    auto limits = context.limits();
    // The context is shared with the other tests, so only the budget is lowered and the old limits
    // are put back below. The checks in between are EXPECTs, which do not return early, so the
    // restore is reached.
    context.setLimits({.instructionBudget = 1'000'000, .heapBytes = limits.heapBytes});
    const Value runaway = function("for (;;) {}");
    const Value pair = Value(Dictionary{{"get", runaway}, {"set", function("for (;;) {}", {"model", "value"})}});
    EXPECT_EQ(QXReadBoundKey(runaway, channel, "qxValueKey"), std::nullopt);
    EXPECT_FALSE(QXWriteBoundKey(pair, channel, Value("x"), "qxValueKey"));
    context.setLimits(limits);
    // One line from the throwing getter, one from the runaway read and one from the runaway write
    // make three. The write adds a single line although both halves of the pair would loop, so it
    // runs the setter alone.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(QXReadBoundKey(function("return 1;"), channel, "qxValueKey"), Value(1));
}

TEST(QXBoundKey, NativeFunctionsTakeTheModelItselfAndLiveWithTheirHandles)
{
    platform::testing::World world;
    auto& context = QXScriptContext::shared();
    auto channel = std::make_shared<Channel>();
    auto face = std::make_shared<QXModelFace>(channel);
    std::vector<std::string> heard;
    auto marker = std::make_shared<int>(0);
    // Follows the callable's lifetime: the getter captures a copy of marker, and once marker is
    // reset that copy is the only strong reference left.
    std::weak_ptr<int> held = marker;
    auto getter = context.functionWithGetter([&heard, marker](const std::shared_ptr<QXModelBase>& object) {
        heard.push_back(object->className());
        return std::optional<Value>(Value(object->className()));
    });
    // Declared before the setter because its callable refers to both by reference and must not
    // outlive them.
    std::vector<std::optional<Value>> written;
    std::shared_ptr<QXModelBase> writtenTo;
    auto setter = context.functionWithSetter([&](const std::shared_ptr<QXModelBase>& object, std::optional<Value> value) {
        writtenTo = object;
        written.push_back(std::move(value));
    });
    marker.reset();

    // The first star unwraps the call's result, the second the optional value inside it.
    EXPECT_EQ(**getter->callWithModel(channel), Value("Channel"));
    // A face crosses as the face, not its model.
    EXPECT_EQ(**getter->callWithModel(face), Value("QXModelFace"));
    EXPECT_EQ(heard, (std::vector<std::string>{"Channel", "QXModelFace"}));

    // Called from a script, the callable gets the same model object back.
    auto relay = context.defineFunctionOrStop({"model", "set", "v"}, "set(model, v); set(model); set(model, null); return 0;");
    // The model fills the relay's first parameter, and these two follow as set and v.
    Value arguments[] = {Value(setter), Value(0.5)};
    ASSERT_TRUE(relay->callWithModel(channel, arguments).ok());
    EXPECT_EQ(writtenTo, channel);
    // A missing argument and an explicit null both reach the callable as no value, so the three
    // calls record 0.5 and then two empty entries.
    EXPECT_EQ(written, (std::vector<std::optional<Value>>{Value(0.5), std::nullopt, std::nullopt}));
    // Anything but a model object is refused in the script.
    {
        auto bad = context.defineFunctionOrStop({"get"}, "return get(3);");
        // This array holds a handle to the getter. The block ends its life before the expiry check
        // below, which would otherwise still find the callable alive.
        Value getterArgument[] = {Value(getter)};
        auto refused = bad->call(getterArgument);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find("expected a model object"), std::string::npos);
    }

    // The callable, and what it holds, goes with the last handle.
    EXPECT_FALSE(held.expired());
    getter.reset();
    EXPECT_TRUE(held.expired());
}

TEST(QXBoundKey, NamedFunctionsAreCheckedLikeTheirParameters)
{
    platform::testing::World world;
    auto& context = QXScriptContext::shared();
    auto named = context.defineFunction("qxMarkupGetter", {"model"}, "return 2;");
    ASSERT_TRUE(named.ok()) << named.error().message;
    // Called without a model although it declares one; the body never uses it, so the missing
    // argument does no harm.
    EXPECT_EQ(**(*named)->call(), Value(2));
    // A name has to be a plain identifier. This one contains script text that would close one
    // function and start another, and it is refused as a bad definition.
    auto injected = context.defineFunction("a() {} function b", {}, "return 1;");
    ASSERT_FALSE(injected.ok());
    EXPECT_EQ(injected.error().code, QXScriptContext::BadDefinition);
    // A body that does not parse is reported when the function is defined, not at its first call.
    EXPECT_FALSE(context.defineFunction("qxMarkupSetter", {"model", "value"}, "return (;").ok());
}
