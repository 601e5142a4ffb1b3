// SourceRowFaceTests: a source row's face keeps the row's own state and hands every other key to its source; the advanced
// options are one stored setting of every source row, which the disclosure's press turns.
#include <gtest/gtest.h>

#include "QXMarkupAccessibilityActions.h"
#include "SourceRowKeys.h"
#include "SourceTesting.h"
#include "platform/Defaults/StandardDefaults.h"

using namespace sourcetesting;
using platform::foundation::Value;

// The setting lives in the standard user defaults under one key and not in a face, which is why
// one press has to reach the observers of both rows.
TEST_F(SourceTest, TheAdvancedOptionsAreOneStoredSettingOfEveryRowThatTheDisclosuresPressTurns)
{
    auto first = listed();
    auto second = listed();
    Recorder recorder;
    first->rowFace()->addChangeObserver(recorder);
    second->rowFace()->addChangeObserver(recorder);
    // Reads the defaults directly, so the checks compare what was stored with what the face class
    // answers, instead of asking the class twice.
    const auto stored = [] {
        return platform::defaults::standardUserDefaults()->objectForKey(TNQXSourceRowFace::kOptionsAdvancedExpandedKey);
    };
    // The key must be absent here: a missing value reads as collapsed, and the first press then
    // turns it to true.
    EXPECT_FALSE(stored());
    EXPECT_FALSE(TNQXSourceRowFace::optionsAdvancedExpanded());

    // The action is pressed with no object at all, so it works on the shared setting alone. Two
    // presses go to true and back to false.
    QXAccessibilityPerform press = toggleAdvancedOptionsAction<TNQXSourceRowFace>();
    for (bool expanded : {true, false}) {
        press(nullptr);
        EXPECT_EQ(stored(), Value(expanded));
        EXPECT_EQ(TNQXSourceRowFace::optionsAdvancedExpanded(), expanded);
    }
    // Two presses with two real changes give 2 notifications for each face, although neither face
    // was named in the press.
    EXPECT_EQ(recorder.changesOf(first->rowFace().get()), 2);
    EXPECT_EQ(recorder.changesOf(second->rowFace().get()), 2);

    TNQXSourceRowFace::setOptionsAdvancedExpanded(false);
    EXPECT_EQ(stored(), Value(false));
    EXPECT_EQ(recorder.changesOf(second->rowFace().get()), 2) << "the stored value again tells no row";
    // Removes the key so that no later test finds the setting already stored.
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->removeObject(TNQXSourceRowFace::kOptionsAdvancedExpandedKey));
}

TEST_F(SourceTest, TheRowFaceKeepsItsOwnStateAndAnswersEveryOtherKeyFromItsSource)
{
    auto source = listed();
    source->setName("Music");
    // The key is added to the table of source keys and is unknown to the face itself, so the
    // answer can come only through the source.
    SourceRowKeys::add("rowFaceTestName", [](TNModelSource& answering) { return platform::observation::AnyValue(answering.name()); });
    const std::shared_ptr<TNQXSourceRowFace>& face = source->rowFace();
    const platform::observation::AnyValue name = face->valueForKey("rowFaceTestName");
    ASSERT_TRUE(name.get<std::string>());
    EXPECT_EQ(*name.get<std::string>(), "Music");
    EXPECT_EQ(face->source(), source);

    Recorder recorder;
    face->addChangeObserver(recorder);
    // Three writes follow and each returns true, even the repeated one: the result says that the
    // key was accepted, not that a value changed. Just the first write notifies, hence the count
    // of 1 below.
    EXPECT_TRUE(face->setValueForKey(platform::observation::AnyValue(true), "optionsPresented"));
    EXPECT_TRUE(face->setValueForKey(platform::observation::AnyValue(true), "optionsPresented"));
    EXPECT_TRUE(face->optionsPresented());
    EXPECT_TRUE(face->setValueForKey(platform::observation::AnyValue(true), "effectDropActive"));
    EXPECT_TRUE(face->effectDropActive);
    EXPECT_EQ(recorder.changesOf(face.get()), 1) << "a second open and a hovering drop tell nobody";

    // A face over something else answers no source.
    TNQXSourceRowFace foreign(std::make_shared<QXModelObject>());
    // The model behind this face is no TNModelSource, so there is nothing to hand to the key's
    // function, and the answer is an absent value rather than a failure.
    EXPECT_FALSE(foreign.source());
    EXPECT_FALSE(foreign.valueForKey("rowFaceTestName").isPresent());
}
