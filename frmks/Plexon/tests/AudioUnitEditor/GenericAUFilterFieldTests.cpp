// The parameter filter's field keeps what is being typed against its model's echo.
#include <gtest/gtest.h>

#include "PXGenericAUFilterField.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Value.h"

using platform::foundation::Value;

namespace {

// A model's echo must not overwrite a half-typed filter. The return value tells whether the field
// took the value.
TEST(GenericAUFilterField, ModelValuesWaitUntilTypingEnds)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
    auto field = std::make_shared<PXGenericAUFilterField>(CGRectMake(0, 0, 200, 28));
    window->contentView()->addSubview(field);
    EXPECT_TRUE(field->vlIsLeaf());

    EXPECT_TRUE(field->vlSetViewValue(Value("gain")));
    EXPECT_EQ(field->stringValue(), "gain");

    // Editing starts with the focus, which is why the field has to sit in a window.
    ASSERT_TRUE(window->makeFirstResponder(field));
    ASSERT_TRUE(field->isEditing());
    EXPECT_FALSE(field->vlSetViewValue(Value("")));
    EXPECT_EQ(field->stringValue(), "gain");

    // Giving up the focus ends editing. The refused value is not applied by itself; it has to be
    // set again.
    window->makeFirstResponder(nullptr);
    ASSERT_FALSE(field->isEditing());
    EXPECT_TRUE(field->vlSetViewValue(Value("")));
    EXPECT_EQ(field->stringValue(), "");
    window->close();
}

} // namespace
