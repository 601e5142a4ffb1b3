// QXEnvironmentTests: the view stack nests, unwinds, and is its own on each thread.
#include "QXEnvironment.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/AppKit/View.h"

using platform::appkit::View;

TEST(QXEnvironment, ScopesNestAndUnwindPerThread)
{
    auto outer = View::create();
    auto inner = View::create();
    EXPECT_EQ(QXEnvironment::view(), nullptr);
    {
        // Each scope lasts as long as its block, so leaving the inner block uncovers the outer
        // view and leaving both empties the stack.
        QXEnvironment::ViewScope outerScope(outer);
        {
            QXEnvironment::ViewScope innerScope(inner);
            EXPECT_EQ(QXEnvironment::view(), inner);
            // Both locals start with values the thread must replace: a view that is not null and a
            // depth that is not 0. Joining at once means they are written before they are read.
            std::shared_ptr<View> seenElsewhere = outer;
            std::size_t depthElsewhere = 99;
            std::thread([&] {
                seenElsewhere = QXEnvironment::view();
                depthElsewhere = QXEnvironment::depth();
            }).join();
            EXPECT_EQ(seenElsewhere, nullptr);
            EXPECT_EQ(depthElsewhere, 0u);
            EXPECT_EQ(QXEnvironment::depth(), 2u);
        }
        EXPECT_EQ(QXEnvironment::view(), outer);
    }
    EXPECT_EQ(QXEnvironment::depth(), 0u);
}
