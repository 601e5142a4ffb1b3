// SourceComputedBindingsTests: the computed bindings whose sources are sources and effects, and the base class's,
// checked against the objects the runtime may hand them.
#include "QXComputedBindingMembers.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QXModelFace.h"
#include "SourceTesting.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"

using platform::foundation::Value;
using sourcetesting::SourceTest;
using sourcetesting::TestSource;

namespace {

// Calls each computed binding's getter with a model object and checks three results together: the
// value returned, the object the closure received, and the line logged. A fitting object, or a
// face over one, reaches the closure. Any other gives no value and logs one line naming the class
// received and the class expected. The fixture collects the log lines, and the test clears them
// between rows.
class SourceComputedBindings : public SourceTest {
protected:
    SourceComputedBindings()
    {
        platform::foundation::setSystemLogCapture([this](const std::string& line) { lines.push_back(line); });
    }
    // The capture closure holds this and appends to lines. It is removed in the destructor's body,
    // which runs before the members are destroyed, so that later log output cannot reach a vector
    // that is gone.
    ~SourceComputedBindings() override { platform::foundation::setSystemLogCapture(nullptr); }

    // The getter called as the runtime calls it.
    static std::optional<Value> got(const QXMarkupBindingBox& binding, const std::shared_ptr<QXModelBase>& object)
    {
        // The answer has two layers: a failed call is an error, while a refused object is a
        // successful call without a value. The error is reported here, because returning only an
        // empty optional would let it pass for a refusal.
        auto answer = binding.boundValue().objectAs<QXScriptFunction>()->callWithModel(object);
        EXPECT_TRUE(answer.ok()) << answer.error().message;
        return answer.ok() ? *answer : std::nullopt;
    }

    std::vector<std::string> lines;
};

} // namespace

TEST_F(SourceComputedBindings, EachMemberTakesItsClassSubclassesAndFacesOverThemAndNamesWhatItGotInstead)
{
    auto source = std::make_shared<TestSource>();
    auto effect = std::make_shared<TNEffectModel>();
    auto balance = std::make_shared<TNBalanceOrTNPanEffectModel>();
    std::vector<QXModelBase*> called;
    // The generic parameter lets one closure serve bindings with different model types. The
    // address is stored as a QXModelBase pointer, so the rows can compare objects of any of these
    // classes.
    auto closure = [&called](auto& model) {
        called.push_back(&model);
        return std::string("closure called");
    };
    const auto sourceText = std::make_shared<TNModelSourceTextBinding>("QXComputedBinding", closure);
    const auto sourceShown = std::make_shared<TNModelSourceBoolBinding>("QXComputedBinding", [&called](TNModelSource& model) {
        called.push_back(&model);
        return true;
    });
    const auto effectText = std::make_shared<TNEffectModelTextBinding>("QXComputedBinding", closure);
    const auto balanceText = std::make_shared<TNBalanceOrTNPanEffectModelTextBinding>("QXComputedBinding", closure);
    const auto anyText = std::make_shared<QXModelBaseTextBinding>("sampleRateText", closure);
    struct Row {
        const char* name;
        std::shared_ptr<QXMarkupBindingBox> binding;
        std::shared_ptr<QXModelBase> received;
        // Null means that the closure must not be called at all for this row.
        QXModelBase* source;
        std::optional<Value> answer;
        const char* line;
    };
    // A face is unwrapped before the closure runs, so a face over a source delivers the source
    // itself. When the wrapped model does not fit or is missing, the log names QXModelFace, the
    // object received, and not the model inside. Subclasses are accepted where their base is
    // expected but not the reverse: balance fits effectText, while effect does not fit
    // balanceText.
    const Row rows[] = {
        {"a source subclass", sourceText, source, source.get(), Value("closure called"), nullptr},
        {"a face over a source", sourceText, std::make_shared<QXModelFace>(source), source.get(), Value("closure called"), nullptr},
        {"a face over an effect", sourceText, std::make_shared<QXModelFace>(effect), nullptr, std::nullopt,
            "[QXComputedBinding] QXComputedBinding received QXModelFace; expected TNModelSource"},
        {"a face without a model", sourceShown, std::make_shared<QXModelFace>(nullptr), nullptr, std::nullopt,
            "[QXComputedBinding] QXComputedBinding received QXModelFace; expected TNModelSource"},
        {"an effect for a source's truth value", sourceShown, effect, nullptr, std::nullopt,
            "[QXComputedBinding] QXComputedBinding received TNEffectModel; expected TNModelSource"},
        {"a source's truth value as a Boolean number", sourceShown, source, source.get(), Value(true), nullptr},
        {"an effect of its own class", effectText, effect, effect.get(), Value("closure called"), nullptr},
        {"an effect subclass", effectText, balance, balance.get(), Value("closure called"), nullptr},
        {"a source for an effect", effectText, source, nullptr, std::nullopt,
            "[QXComputedBinding] QXComputedBinding received TestSource; expected TNEffectModel"},
        {"a balance of its own class", balanceText, balance, balance.get(), Value("closure called"), nullptr},
        {"a face over a balance", balanceText, std::make_shared<QXModelFace>(balance), balance.get(), Value("closure called"),
            nullptr},
        {"a plain effect for a balance", balanceText, effect, nullptr, std::nullopt,
            "[QXComputedBinding] QXComputedBinding received TNEffectModel; expected TNBalanceOrTNPanEffectModel"},
        {"the base class takes a source", anyText, source, source.get(), Value("closure called"), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both records are filled through references held by the closure and the fixture, so they
        // must be emptied before the getter runs.
        called.clear();
        lines.clear();
        EXPECT_EQ(got(*row.binding, row.received), row.answer);
        EXPECT_EQ(called, row.source ? std::vector<QXModelBase*>{row.source} : std::vector<QXModelBase*>{});
        // Rows that succeed expect an empty log, so a needless warning fails them too.
        EXPECT_EQ(lines, row.line ? std::vector<std::string>{row.line} : std::vector<std::string>{});
    }

    // The base class passes a face on unchanged.
    called.clear();
    // The face wraps a source, so the address tells the two outcomes apart: anyText must deliver
    // the face, where sourceText delivered the source.
    auto face = std::make_shared<QXModelFace>(source);
    EXPECT_EQ(got(*anyText, face), Value("closure called"));
    EXPECT_EQ(called, std::vector<QXModelBase*>{face.get()});
}
