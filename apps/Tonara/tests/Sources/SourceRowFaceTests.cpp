// SourceRowFaceTests: the advanced options are one setting of every source row, which the disclosure's press turns.
#include <gtest/gtest.h>

#include "QXMarkupAccessibilityActions.h"
#include "SourceTesting.h"
#include "platform/Defaults/StandardDefaults.h"

using namespace sourcetesting;
using platform::foundation::Value;

TEST_F(SourceTest, TheAdvancedOptionsAreOneStoredSettingOfEveryRowThatTheDisclosuresPressTurns)
{
    auto first = listed();
    auto second = listed();
    Recorder recorder;
    first->rowFace()->addChangeObserver(recorder);
    second->rowFace()->addChangeObserver(recorder);
    const auto stored = [] {
        return platform::defaults::standardUserDefaults()->objectForKey(TNQXSourceRowFace::kOptionsAdvancedExpandedKey);
    };
    EXPECT_FALSE(stored());
    EXPECT_FALSE(TNQXSourceRowFace::optionsAdvancedExpanded());

    QXAccessibilityPerform press = toggleAdvancedOptionsAction<TNQXSourceRowFace>();
    for (bool expanded : {true, false}) {
        press(nullptr);
        EXPECT_EQ(stored(), Value(expanded));
        EXPECT_EQ(TNQXSourceRowFace::optionsAdvancedExpanded(), expanded);
    }
    EXPECT_EQ(recorder.changesOf(first->rowFace().get()), 2);
    EXPECT_EQ(recorder.changesOf(second->rowFace().get()), 2);

    TNQXSourceRowFace::setOptionsAdvancedExpanded(false);
    EXPECT_EQ(stored(), Value(false));
    EXPECT_EQ(recorder.changesOf(second->rowFace().get()), 3) << "the rows hear it even when the value stays";
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->removeObject(TNQXSourceRowFace::kOptionsAdvancedExpandedKey));
}
