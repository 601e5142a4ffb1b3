// ThreadTests: which thread is the main one, asked before anything else has run.
#include "platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <thread>

using platform::dispatch::isMainThread;

// Each test runs in a process of its own, so this is the process's first question.
TEST(Thread, TheMainThreadKnowsItselfOnItsFirstQuestion)
{
    EXPECT_TRUE(isMainThread());
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}
