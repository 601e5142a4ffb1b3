// TextViewTests: each of the nine switches read back after its setter alone, the look's settings, and the frame hook every frame change reaches.
#include "platform/AppKit/TextView.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::graphics::Color;

// Walks the table once per row and per value: a new view is made, all nine getters are read, one
// setter is called, and the getters are read again. A tenth switch is covered by adding one row,
// since both loops take their range from the table.
TEST(TextView, EachSwitchReadsBackWhatItsSetterSetAndNoOtherMoves)
{
    using Getter = bool (TextView::*)() const;
    using Setter = void (TextView::*)(bool);
    struct Row {
        // Names the row in the trace and in the "moved" message, because the member pointers
        // themselves print nothing useful.
        const char* name;
        Getter get;
        Setter set;
    };
    const Row rows[] = {
        {"text completion", &TextView::isAutomaticTextCompletionEnabled, &TextView::setAutomaticTextCompletionEnabled},
        {"spelling correction", &TextView::isAutomaticSpellingCorrectionEnabled, &TextView::setAutomaticSpellingCorrectionEnabled},
        {"text replacement", &TextView::isAutomaticTextReplacementEnabled, &TextView::setAutomaticTextReplacementEnabled},
        {"quote substitution", &TextView::isAutomaticQuoteSubstitutionEnabled, &TextView::setAutomaticQuoteSubstitutionEnabled},
        {"dash substitution", &TextView::isAutomaticDashSubstitutionEnabled, &TextView::setAutomaticDashSubstitutionEnabled},
        {"continuous spell checking", &TextView::isContinuousSpellCheckingEnabled, &TextView::setContinuousSpellCheckingEnabled},
        {"grammar checking", &TextView::isGrammarCheckingEnabled, &TextView::setGrammarCheckingEnabled},
        {"link detection", &TextView::isAutomaticLinkDetectionEnabled, &TextView::setAutomaticLinkDetectionEnabled},
        {"data detection", &TextView::isAutomaticDataDetectionEnabled, &TextView::setAutomaticDataDetectionEnabled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool value : {true, false}) {
            // A view of its own for each value keeps a switch set in an earlier pass from showing
            // up as a starting value here.
            auto view = TextView::create();
            // Filled in row order, so before[i] belongs to rows[i] in the comparison below.
            // Reading the values from the view keeps the test free of assumptions about which
            // switches start on.
            std::vector<bool> before;
            for (const Row& other : rows)
                before.push_back(((*view).*other.get)());
            ((*view).*row.set)(value);
            // Trying both values is what exposes a setter that does nothing: for a switch that
            // starts on, the true pass would succeed anyway, but the false pass would fail.
            EXPECT_EQ(((*view).*row.get)(), value);
            for (size_t index = 0; index < std::size(rows); ++index) {
                // The row being set is recognised by its address, which works because the outer
                // loop binds by reference. With a copied row no address would match, and the
                // changed switch would be compared with its old value.
                if (&rows[index] != &row) {
                    EXPECT_EQ(((*view).*rows[index].get)(), before[index]) << rows[index].name << " moved";
                }
            }
        }
    }
}

TEST(TextView, KeepsItsLookAndItsSelectedTextAttributes)
{
    auto view = TextView::create(CGRectMake(0, 0, 100, 20));
    EXPECT_EQ(view->className(), "NSTextView");
    EXPECT_TRUE(view->drawsBackground());
    // Both keys are asserted rather than expected because the later reads use at(), which throws
    // on a missing key.
    ASSERT_TRUE(view->selectedTextAttributes().contains(kBackgroundColorAttributeName));
    ASSERT_TRUE(view->selectedTextAttributes().contains(kForegroundColorAttributeName));

    view->setDrawsBackground(false);
    view->setBackgroundColor(Color::clear());
    view->setInsertionPointColor(Color::displayP3(1, 0, 0));
    // This is a copy, so changing it leaves the view alone until it is handed back. Only the
    // background entry is replaced; the foreground entry returns with it unchanged, which is why
    // black is still expected at the end.
    TextAttributes attributes = view->selectedTextAttributes();
    attributes[kBackgroundColorAttributeName] = Color::displayP3(1, 0, 0, 0.3);
    view->setSelectedTextAttributes(attributes);

    EXPECT_FALSE(view->drawsBackground());
    EXPECT_EQ(view->backgroundColor(), Color::clear());
    EXPECT_EQ(view->insertionPointColor(), Color::displayP3(1, 0, 0));
    EXPECT_EQ(std::get<Color>(view->selectedTextAttributes().at(kBackgroundColorAttributeName)), Color::displayP3(1, 0, 0, 0.3));
    EXPECT_EQ(std::get<Color>(view->selectedTextAttributes().at(kForegroundColorAttributeName)), Color::black())
        << "the other attributes stay";
}

TEST(TextView, EveryFrameChangeOfEveryTextViewReachesTheHookAfterTheFrameIsSet)
{
    std::vector<CGRect> framesSeen;
    // The hook belongs to the class, not to one view, so a single install hears both text views
    // made below. The name is the key by which restore() finds it again.
    ASSERT_TRUE(TextView::frameDidSetHook().install("restyle", [&](const auto& previous, TextView& view) {
        // Calls what was installed before, so this handler adds to the existing behaviour instead
        // of replacing it.
        previous(view);
        framesSeen.push_back(view.frame());
        // A visible effect on the view itself, checked for both text views below.
        view.setContinuousSpellCheckingEnabled(false);
    }));
    auto direct = TextView::create(CGRectMake(0, 0, 10, 10));
    auto arranged = TextView::create(CGRectMake(0, 0, 10, 10));
    auto plain = View::create(CGRectMake(0, 0, 10, 10));
    ASSERT_TRUE(direct->isContinuousSpellCheckingEnabled());
    // Drops anything recorded while the views were being created, so the count covers just the
    // explicit frame changes that follow.
    framesSeen.clear();

    direct->setFrame(CGRectMake(1, 2, 30, 40));
    direct->setFrame(CGRectMake(1, 2, 30, 40));   // the same frame again
    plain->setFrame(CGRectMake(0, 0, 5, 5));
    // Through the base class, as layout code sets frames.
    View& asView = *arranged;
    // Sets the size alone; the origin stays at (0, 0), so the frame recorded here is (0, 0, 50,
    // 60).
    asView.setFrameSize(CGSizeMake(50, 60));

    // Restored before the remaining checks: the handler refers to the local vector, and an
    // assertion that ended the test early would otherwise leave it installed.
    ASSERT_TRUE(TextView::frameDidSetHook().restore("restyle"));
    // The entries in order are direct's first change, its repeat with an equal frame, and
    // arranged's resize. It is an assertion because indexes 0 and 2 are read next.
    ASSERT_EQ(framesSeen.size(), 3u) << "two of the one view, one of the other, none of the plain view";
    EXPECT_TRUE(CGRectEqualToRect(framesSeen[0], CGRectMake(1, 2, 30, 40))) << "the hook runs once the frame is set";
    EXPECT_TRUE(CGRectEqualToRect(framesSeen[2], CGRectMake(0, 0, 50, 60)));
    EXPECT_FALSE(direct->isContinuousSpellCheckingEnabled());
    EXPECT_FALSE(arranged->isContinuousSpellCheckingEnabled());

    // The hook had switched this off, so it is turned on again first; a handler still in place
    // would turn it off at the next frame change.
    direct->setContinuousSpellCheckingEnabled(true);
    direct->setFrame(CGRectMake(0, 0, 1, 1));
    EXPECT_TRUE(direct->isContinuousSpellCheckingEnabled()) << "restored: the original does nothing more";
}
