// QXComputedBindingTests: computed bindings' script functions, their source check and their conversions, over
// small model classes of the tests' own (the application's members are shown with their classes).
#include "QXComputedBinding.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/testing/SystemLogCapture.h"

#include "QXModelFace.h"
#include "QXModelTree.h"

using platform::foundation::Array;
using platform::foundation::Value;
using platform::foundation::testing::SystemLogCapture;

namespace {

// The model class that most bindings here name as their source. Its className is the text that a
// refused object of this kind would be reported by.
struct Meter : QXModelTree {
    std::string className() const override { return "Meter"; }
    std::string title = "Meter";
    bool on = false;
    double level = 0;
    std::vector<std::string> styles;
};
// Adds nothing but a className of its own, so it shows that the source check goes by type and not
// by name: "PeakMeter" passes where "Meter" is expected.
struct PeakMeter : Meter {
    std::string className() const override { return "PeakMeter"; }
};
// A model that neither is a Meter nor derives from it, so a binding over Meter has to refuse it,
// bare or behind a face.
struct Other : QXModelTree {
    std::string className() const override { return "Other"; }
};

} // namespace

// Supplies the name printed after "expected" in the source check's lines. A specialization has to
// stand in a namespace enclosing its template and come before the first use that would instantiate
// it, so the unnamed namespace is closed here and opened again below.
template<>
struct QXComputedBindingSourceName<Meter> {
    static constexpr const char* value = "Meter";
};

namespace {

// The tests read a null result as "this value holds no function", which is how they tell a bare
// getter from a get/set pair.
std::shared_ptr<QXScriptFunction> functionOf(const Value& value)
{
    return value.objectAs<QXScriptFunction>();
}

// Calls the bound getter as the runtime does.
std::optional<Value> got(const QXMarkupBindingBox& binding, const std::shared_ptr<QXModelBase>& object)
{
    // Kept in a local because find gives a pointer into the value. A binding without a setter
    // binds the bare getter, and one with a setter binds a dictionary, so both shapes are handled
    // here.
    const Value bound = binding.boundValue();
    auto getter = functionOf(bound.dictionary() ? *bound.find("get") : bound);
    auto answer = getter->callWithModel(object);
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    // None has two sources: a failed call, already reported by the expectation above, and a getter
    // that ran but refused its object. Callers that expect none therefore still fail if the call
    // itself went wrong.
    return answer.ok() ? *answer : std::nullopt;
}

// Calls the bound setter from a script, with no value when `value` is none.
void set(const QXMarkupBindingBox& binding, const std::shared_ptr<QXModelBase>& object, const std::optional<Value>& value)
{
    // The setter is passed in as an argument and called by script code, so the value crosses the
    // script boundary as it would in use. The model counts as the first argument: with a value of
    // 1 the relay gets model, set and 1, a length of 3; without a value the length is 2 and the
    // setter is called with the model alone, not with a null.
    auto relay = QXScriptContext::shared().defineFunctionOrStop({"model", "set", "value"},
        "if (arguments.length > 2) set(model, value); else set(model);");
    // The entry is dereferenced unchecked, so the binding must be one built with a setter.
    std::vector<Value> arguments{*binding.boundValue().find("set")};
    if (value)
        arguments.push_back(*value);
    auto done = relay->callWithModel(object, arguments);
    EXPECT_TRUE(done.ok()) << done.error().message;
}

} // namespace

TEST(QXComputedBinding, ItsBoundValueIsTheGetterOrAGetSetPairThatCopiesShare)
{
    platform::testing::World world;
    const QXComputedBinding<Meter, std::string> getterOnly("QXComputedBinding", [](Meter& meter) { return meter.title; });
    EXPECT_TRUE(functionOf(getterOnly.boundValue()));

    const QXComputedBinding<Meter, bool> twoWay("QXComputedBinding", [](Meter& meter) { return meter.on; },
        [](Meter& meter, const bool& on) { meter.on = on; });
    // With a setter the bound value changes shape, from a function to a dictionary of exactly
    // "get" and "set".
    const Value pair = twoWay.boundValue();
    ASSERT_TRUE(pair.dictionary());
    EXPECT_EQ(pair.dictionary()->size(), 2u);
    EXPECT_TRUE(pair.find("get") && functionOf(*pair.find("get")));
    EXPECT_TRUE(pair.find("set") && functionOf(*pair.find("set")));
    const auto copy = twoWay;
    // Compares the function objects themselves: a copied binding hands out the same setter, not a
    // new one of equal behaviour, even though boundValue is called again.
    EXPECT_EQ(functionOf(*copy.boundValue().find("set")), functionOf(*pair.find("set")));

    // The getter hands the script a string, a Boolean number, a number and an array of strings.
    auto meter = std::make_shared<Meter>();
    meter->level = 0.5;
    meter->styles = {"loud", "peak"};
    EXPECT_EQ(got(getterOnly, meter), Value("Meter"));
    EXPECT_EQ(got(twoWay, meter), Value(false));
    // The source here is the base class, and the closure returns a constant, so this checks the
    // conversion of a double alone.
    EXPECT_EQ(got(QXComputedBinding<QXModelBase, double>("QXComputedBinding", [](QXModelBase&) { return 0.5; }), meter),
        Value(0.5));
    EXPECT_EQ(got(QXComputedBinding<Meter, std::vector<std::string>>("QXComputedBinding",
                      [](Meter& source) { return source.styles; }),
                  meter),
        Value(Array{Value("loud"), Value("peak")}));
}

TEST(QXComputedBinding, TheSourceCheckTakesTheClassItsSubclassesAndFacesOverThem)
{
    platform::testing::World world;
    SystemLogCapture log;
    auto meter = std::make_shared<Meter>();
    auto peak = std::make_shared<PeakMeter>();
    // A row has either a source or a line. The line is turned into a string just when source is
    // null, so a row without a source must supply one.
    struct Row {
        const char* name;
        std::shared_ptr<QXModelBase> received;
        QXModelBase* source;  // What the closure receives; none when the check fails.
        const char* line;
    };
    // A face is judged by the model behind it: over a PeakMeter it passes and the closure gets the
    // PeakMeter, not the face. The line of a refusal still names the object that was handed in, so
    // a face over Other is reported as QXModelFace.
    const Row rows[] = {
        {"its own class", meter, meter.get(), nullptr},
        {"a subclass", peak, peak.get(), nullptr},
        {"a face over a model of the class", std::make_shared<QXModelFace>(peak), peak.get(), nullptr},
        {"a face without a model", std::make_shared<QXModelFace>(nullptr), nullptr,
            "[QXComputedBinding] sourceHotkeyTitle received QXModelFace; expected Meter"},
        {"a face over another class", std::make_shared<QXModelFace>(std::make_shared<Other>()), nullptr,
            "[QXComputedBinding] sourceHotkeyTitle received QXModelFace; expected Meter"},
        {"another class", std::make_shared<Other>(), nullptr,
            "[QXComputedBinding] sourceHotkeyTitle received Other; expected Meter"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        // Collects the address of whatever the closure receives, fresh for each row.
        std::vector<QXModelBase*> called;
        const QXComputedBinding<Meter, std::string> binding("sourceHotkeyTitle", [&](Meter& source) {
            called.push_back(&source);
            return std::string("closure called");
        });
        auto answer = got(binding, row.received);
        if (row.source) {
            EXPECT_EQ(answer, Value("closure called"));
            // Equality of one-element lists checks two things at once: the closure ran a single
            // time, and its argument was the very object expected, unwrapped where a face was
            // given.
            EXPECT_EQ(called, std::vector<QXModelBase*>{row.source});
            EXPECT_TRUE(log.lines().empty());
        } else {
            // A refused source gives the script no value at all, which differs from an empty
            // string.
            EXPECT_EQ(answer, std::nullopt);
            EXPECT_TRUE(called.empty());
            EXPECT_EQ(log.lines(), std::vector<std::string>{row.line});
        }
    }

    // The base class takes any object as it is, a face included, and never checks.
    log.clear();
    std::vector<std::string> classes;
    const QXComputedBinding<QXModelBase, std::string> any("sampleRateText", [&](QXModelBase& source) {
        classes.push_back(source.className());
        return std::string("closure called");
    });
    // The pointers are converted to the base type by hand because the elements of a braced list
    // must share one type.
    for (const auto& object : {std::shared_ptr<QXModelBase>(std::make_shared<QXModelFace>(meter)),
             std::shared_ptr<QXModelBase>(std::make_shared<Other>())})
        EXPECT_EQ(got(any, object), Value("closure called"));
    // The first name is the face's and not "Meter", although a Meter stands behind it: with the
    // base class as source, the face is not unwrapped.
    EXPECT_EQ(classes, (std::vector<std::string>{"QXModelFace", "Other"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(QXComputedBinding, ASetDecodesItsValueTypeOnlyAndTellsWhatItCouldNot)
{
    platform::testing::World world;
    SystemLogCapture log;
    struct Row {
        const char* name;
        // A maker instead of a finished binding, because the closure writes into a list that
        // belongs to the row's own run. The binding must not outlive the list it was given.
        std::function<std::shared_ptr<QXMarkupBindingBox>(std::vector<std::string>& stored)> binding;
        std::optional<Value> value;
        std::vector<std::string> stored;
        std::vector<std::string> lines;
    };
    // The makers turn what the setter receives into texts, so that rows of different value types
    // can share one expected list.
    auto truth = [](std::vector<std::string>& stored) {
        return std::make_shared<QXComputedBinding<Meter, bool>>("L", [](Meter&) { return false; },
            [&stored](Meter&, const bool& on) { stored.push_back(on ? "true" : "false"); });
    };
    auto text = [](std::vector<std::string>& stored) {
        return std::make_shared<QXComputedBinding<Meter, std::string>>("L", [](Meter&) { return std::string(); },
            [&stored](Meter&, const std::string& value) { stored.push_back(value); });
    };
    // std::to_string prints a double with six decimals, so 0.5 is stored as "0.500000".
    auto real = [](std::vector<std::string>& stored) {
        return std::make_shared<QXComputedBinding<Meter, double>>("L", [](Meter&) { return 0.0; },
            [&stored](Meter&, const double& value) { stored.push_back(std::to_string(value)); });
    };
    // Stores one entry for each element, so a list of two texts gives two entries from a single
    // call.
    auto texts = [](std::vector<std::string>& stored) {
        return std::make_shared<QXComputedBinding<Meter, std::vector<std::string>>>("L",
            [](Meter&) { return std::vector<std::string>(); },
            [&stored](Meter&, const std::vector<std::string>& value) {
                for (const auto& each : value)
                    stored.push_back(each);
            });
    };
    // Decoding does not convert between texts and numbers: "0.5" is no double and 1 is no string,
    // while a Boolean takes the numbers 0 and 1. In the last row "a" would decode by itself, but
    // the 1 beside it fails the list, so the closure is not called and nothing is stored, not even
    // "a". A value that was passed prints as Optional(...), a missing one as nil.
    const Row rows[] = {
        {"a Boolean from the number 1", truth, Value(1), {"true"}, {}},
        {"a Boolean from the number 0", truth, Value(0), {"false"}, {}},
        {"a Boolean from a script's true", truth, Value(true), {"true"}, {}},
        {"a Boolean refuses a text", truth, Value("on"), {}, {"[QXComputedBinding] L could not decode Optional(on) as Bool"}},
        {"a text refuses a number", text, Value(1), {}, {"[QXComputedBinding] L could not decode Optional(1) as String"}},
        {"a text given nothing", text, std::nullopt, {}, {"[QXComputedBinding] L could not decode nil as String"}},
        {"a text", text, Value("Desk"), {"Desk"}, {}},
        {"a double", real, Value(0.5), {"0.500000"}, {}},
        {"a double refuses a text of a number", real, Value("0.5"), {},
            {"[QXComputedBinding] L could not decode Optional(0.5) as Double"}},
        {"a list of texts", texts, Value(Array{Value("a"), Value("b")}), {"a", "b"}, {}},
        {"a list holding one number fails whole", texts, Value(Array{Value("a"), Value(1)}), {},
            {"[QXComputedBinding] L could not decode Optional((\n    a,\n    1\n)) as Array<String>"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        // Declared before the binding, whose setter keeps a reference to it.
        std::vector<std::string> stored;
        // The setter is then called on a PeakMeter, which passes the source check, so a line
        // logged in this loop can come from the decoding alone.
        auto binding = row.binding(stored);
        set(*binding, std::make_shared<PeakMeter>(), row.value);
        EXPECT_EQ(stored, row.stored);
        EXPECT_EQ(log.lines(), row.lines);
    }

    // A source that fails the check is told alone: the value is not decoded, the closure not called.
    log.clear();
    // Both things are wrong in this call: Other is not a Meter, and "on" is no Boolean. A single
    // line about the source shows that its check comes first and ends the call.
    std::vector<std::string> stored;
    set(*truth(stored), std::make_shared<Other>(), Value("on"));
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[QXComputedBinding] L received Other; expected Meter"});
}

TEST(QXComputedBinding, TwoLabelsOfOneMemberDifferOnlyInTheirLines)
{
    platform::testing::World world;
    SystemLogCapture log;
    std::vector<std::string> results;
    // The second label repeats the word in the brackets, to show that the label is plain text in
    // the lines and has no bearing on how the binding works.
    for (const char* label : {"hotkeyRecorderHelp", "QXComputedBinding"}) {
        std::vector<std::string> stored;
        QXComputedBinding<Meter, bool> binding(label, [](Meter& meter) { return meter.on; },
            [&stored](Meter&, const bool& on) { stored.push_back(on ? "true" : "false"); });
        auto meter = std::make_shared<Meter>();
        // The getter's answer for a Meter is used without a check, so it must be present; the
        // answer for Other must be none.
        results.push_back(got(binding, meter)->description() + " " + (got(binding, std::make_shared<Other>()) ? "value" : "none"));
        set(binding, meter, Value(1));
        set(binding, meter, Value("x"));
        // The setter was called with 1 and then with "x". The first is stored as "true" and the
        // second is refused, so the result ends in "none true 1" under both labels.
        results.back() += " " + stored.at(0) + " " + std::to_string(stored.size());
    }
    EXPECT_EQ(results[0], results[1]);
    // Two lines per label, in the order of the calls: the getter refusing Other, then the setter
    // refusing "x". The calls that succeeded leave no line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "[QXComputedBinding] hotkeyRecorderHelp received Other; expected Meter",
                             "[QXComputedBinding] hotkeyRecorderHelp could not decode Optional(x) as Bool",
                             "[QXComputedBinding] QXComputedBinding received Other; expected Meter",
                             "[QXComputedBinding] QXComputedBinding could not decode Optional(x) as Bool",
                         }));
}
