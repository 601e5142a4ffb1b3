// TypedEntryTests: typed numbers judged against a slider's range (acceptable, incomplete, not a number, out of
// range and whether more typing could still reach it), keystrokes refused, and typing ended once: accepted
// into the slider's model, or cancelled.
#include "PXTypedEntryFace.h"

#include <chrono>

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXFormatter.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXSliderView.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;
using State = PXTypedEntryFace::DraftState;

namespace {

// A model with one number under the key "level" that also watches its own commits. Writes and
// commits are counted separately, so a test can tell a value that was merely set from one that was
// set and committed.
class Level : public QXModelTree, private QXModelObserver {
public:
    Level()
    {
        setRegisteringClass("Level");
        registerKey(
            "level", [this] { return AnyValue(level); },
            [this](const AnyValue& written) {
                // A value that holds no double is refused with false before anything changes, so
                // `writes` counts accepted numbers and `level` keeps its old value after a
                // refusal.
                const auto* number = written.get<double>();
                if (!number)
                    return false;
                level = *number;
                ++writes;
                return true;
            });
        addCommitObserver(*this);
    }
    // Takes back the registration made in the constructor, so the observer list holds no reference
    // to this object while it is being destroyed.
    ~Level() override { removeObserver(*this); }
    double level = 0;
    int writes = 0;
    int commits = 0;

private:
    void modelDidCommit(QXModelBase&) override { ++commits; }
};

TEST(TypedEntry, TextsAreClassifiedAgainstTheRange)
{
    struct Case {
        const char* text;
        double minimum, maximum;
        std::optional<double> defaultValue;
        State state;
        std::optional<double> candidate;
        // Whether further typing could still bring the number into the range. Text that is
        // incomplete or not a number counts as reachable too.
        bool reachable;
    };
    // The default stands in for empty text alone: "" with default 5 is acceptable as 5, while "+."
    // with the same default stays incomplete. An out-of-range number gets the nearest bound as its
    // candidate, so 12 in 0 to 10 gives 10. It is unreachable because more digits only take it
    // further away. The last row shows a small tolerance at the bounds: 10.000001 is acceptable,
    // and its candidate is exactly 10.
    const Case cases[] = {
        {"", 0, 10, 5.0, State::acceptable, 5.0, true},
        {"  ", 0, 10, std::nullopt, State::incomplete, std::nullopt, true},
        {"-", 0, 10, std::nullopt, State::incomplete, std::nullopt, true},
        {"+.", 0, 10, 5.0, State::incomplete, std::nullopt, true},
        {"abc", 0, 10, std::nullopt, State::notANumber, std::nullopt, true},
        {"1x", 0, 10, std::nullopt, State::notANumber, std::nullopt, true},
        {"inf", 0, 10, std::nullopt, State::notANumber, std::nullopt, true},
        {" 7.5 ", 0, 10, std::nullopt, State::acceptable, 7.5, true},
        {"+3", 0, 10, std::nullopt, State::acceptable, 3.0, true},
        {"12", 0, 10, std::nullopt, State::outOfRange, 10.0, false},
        // Below the range, but another digit can still bring it in.
        {"1", 5, 10, std::nullopt, State::outOfRange, 5.0, true},
        {"-1", -10, 10, std::nullopt, State::acceptable, -1.0, true},
        {"-11", -10, 10, std::nullopt, State::outOfRange, -10.0, false},
        {"-1", 0, 10, std::nullopt, State::outOfRange, 0.0, false},
        {"10.000001", 0, 10, std::nullopt, State::acceptable, 10.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // With no formatter the text is read as a plain number, which here allows surrounding
        // spaces and a leading plus sign but refuses "inf".
        const auto result = PXTypedEntryFace::classify(c.text, c.minimum, c.maximum, c.defaultValue, nullptr);
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.candidate, c.candidate);
        EXPECT_EQ(result.reachable, c.reachable);
    }
}

TEST(TypedEntry, AFormatterParsesTheText)
{
    // The formatter shows a value times 100, so "50%" is parsed back to 0.5. The range 0 to 1 is
    // checked against that parsed value; the typed 50 would lie outside it.
    const QXScaledFormatter percent(100, "%.0f%%");
    const auto result = PXTypedEntryFace::classify("50%", 0, 1, std::nullopt, &percent);
    EXPECT_EQ(result.state, State::acceptable);
    ASSERT_TRUE(result.candidate);
    EXPECT_NEAR(*result.candidate, 0.5, 1e-9);
}

// A slider over `minimum` … `maximum` bound to a level, and a face typing into it.
class Typing : public ::testing::Test {
protected:
    // May be called again within one test: it builds a new slider and hands it to the same face,
    // with the same model behind it.
    void make(double minimum, double maximum, std::optional<double> defaultValue = std::nullopt)
    {
        Dictionary keys {{"nsClass", Value(QXClass("QXSliderView"))}, {"qxValueKey", "level"},
            {"qxRangeMin", minimum}, {"qxRangeMax", maximum}};
        // The key is left out when there is no default, so that an empty draft is incomplete
        // instead of acceptable.
        if (defaultValue)
            keys.set("qxDefaultValue", *defaultValue);
        auto made = vlObjectFromInfo<QXSliderView>(QXInfo::infoWithDictionary(Value(keys)), "QXView");
        platform::check(made.ok(), "a slider");
        slider = made.value();
        // The slider's "qxValueKey" names the key that Level registers, and through this link an
        // accepted number reaches `level`.
        vlAttachViewsToModel(*slider, model);
        face->setSourceView(slider);
    }
    // The destructor body runs before the members are destroyed, so work that falls due within
    // this second still finds the face, slider and model alive.
    ~Typing() override { world.advance(1s); }

    // Declared first, so it is built before the other members and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Level> model = std::make_shared<Level>();
    std::shared_ptr<QXSliderView> slider;
    std::shared_ptr<PXTypedEntryFace> face = std::make_shared<PXTypedEntryFace>();
};

TEST_F(Typing, KeystrokesThatCanNoLongerMakeANumberInRangeAreRefused)
{
    make(-10, 10);
    face->setEditing(true);
    ASSERT_TRUE(face->editing());
    // Typing starts with an empty draft, and this slider has no default to fall back on.
    EXPECT_EQ(face->draftState(), State::incomplete);
    EXPECT_TRUE(face->appendText("-"));
    EXPECT_TRUE(face->appendText("1"));
    EXPECT_EQ(face->textViewValue(), "-1");
    EXPECT_EQ(face->candidate(), -1.0);
    EXPECT_FALSE(face->appendText("1"));   // -11 is past the minimum for good
    // "-1x" is refused for not being a number, even though classify reports such text as
    // reachable. A refused keystroke leaves the draft as it was.
    EXPECT_FALSE(face->appendText("x"));
    EXPECT_EQ(face->textViewValue(), "-1");

    // Typing is ended and begun again under the new range, which also empties the draft. "1" fits
    // 0 to 10, but "12" is above 10 and more digits cannot bring it back.
    make(0, 10);
    face->setEditing(false);
    face->setEditing(true);
    EXPECT_TRUE(face->appendText("1"));
    EXPECT_FALSE(face->appendText("2"));
    EXPECT_EQ(face->textViewValue(), "1");
}

TEST_F(Typing, AcceptingWritesTheCandidateCommittedAndEndsOnce)
{
    make(0, 10);
    face->setEditing(true);
    face->appendText("4");
    EXPECT_TRUE(face->editorAccept());
    EXPECT_EQ(model->level, 4);
    EXPECT_EQ(model->commits, 1);
    EXPECT_FALSE(face->editing());
    // Once typing has ended, another accept returns false and endEditing adds nothing, so the
    // model still counts a single write.
    EXPECT_FALSE(face->editorAccept());
    face->endEditing();
    EXPECT_EQ(model->writes, 1);

    // Out of range is accepted clamped; the text shows the "invalid" style meanwhile.
    face->setEditing(true);
    // Setting the whole text skips the refusal that appendText applies to keystrokes; typed key by
    // key, the "2" would have been turned away.
    face->setTextViewValue("12");
    EXPECT_EQ(face->draftState(), State::outOfRange);
    EXPECT_EQ(face->styles(), std::vector<std::string> {"invalid"});
    EXPECT_TRUE(face->editorAccept());
    EXPECT_EQ(model->level, 10);

    // Nothing to accept yet.
    face->setEditing(true);
    // A lone sign is unfinished, not wrong: it gets no "invalid" style, the accept returns false
    // and typing goes on.
    face->setTextViewValue("-");
    EXPECT_TRUE(face->styles().empty());
    EXPECT_FALSE(face->editorAccept());
    EXPECT_TRUE(face->editing());
}

TEST_F(Typing, EndingAcceptsOnlyATypedAcceptableNumber)
{
    make(0, 10, 5.0);
    struct Case {
        const char* text;
        std::optional<double> written;
    };
    // Ending is stricter than editorAccept. 12 is dropped instead of being clamped to 10, and
    // empty text writes nothing although the default 5 makes it acceptable, because nothing was
    // typed.
    const Case cases[] = {{"7", 7.0}, {"12", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Set directly on the field, so that a row which writes nothing is seen as 0 and not as
        // the number left by the row before.
        model->level = 0;
        face->setEditing(true);
        ASSERT_TRUE(face->editing());
        face->setTextViewValue(c.text);
        face->setEditing(false);
        EXPECT_FALSE(face->editing());
        EXPECT_EQ(model->level, c.written.value_or(0));
    }
}

TEST_F(Typing, TypingNeedsAnUnlockedSourceView)
{
    // No slider has been made yet, so the face has no source view and the request to start typing
    // has no effect.
    face->setEditing(true);
    EXPECT_FALSE(face->editing());

    make(0, 10, 5.0);
    slider->vlHelper().setLocked(true);
    face->setEditing(true);
    EXPECT_FALSE(face->editing());

    // Unlocking is enough: the same face and slider can start typing without being connected
    // again.
    slider->vlHelper().setLocked(false);
    face->setEditing(true);
    EXPECT_TRUE(face->editing());
    EXPECT_EQ(face->draftState(), State::acceptable);   // the default is there to take
    EXPECT_EQ(face->candidate(), 5.0);
}

}   // namespace
