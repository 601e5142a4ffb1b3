// HDXRetainCounterTests: lines about tracked objects carry their level and reference count, and stop when the object is gone.
#include "HDXRetainCounter.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string addressOf(const void* object)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

struct Counted {
    int value = 0;
};

} // namespace

TEST(HDXRetainCounter, LogsTheCountOfTheObjectTrackedUnderAName)
{
    ZLLogCapture capture;
    auto object = std::make_shared<Counted>();
    const std::string address = addressOf(object.get());
    HDXRetainCounter::track(object, 3, "widget");
    auto extra = object;
    HDXRetainCounter::logf("widget", "copied %d\n", 1);
    HDXRetainCounter::logf("nobody", "untracked name\n");
    extra.reset();
    HDXRetainCounter::logf("widget", "released\n");

    // Another object under the same name, while the first is still alive.
    auto replacement = std::make_shared<Counted>();
    const std::string replacementAddress = addressOf(replacement.get());
    HDXRetainCounter::track(replacement, 0, "widget");
    object.reset();
    HDXRetainCounter::logf("widget", "replaced\n");
    replacement.reset();
    HDXRetainCounter::logf("widget", "gone\n");

    struct Expected {
        int32_t level;
        std::string text;
    };
    const std::vector<Expected> expected = {
        {3, "### (1) " + address + " widget: Tracking enabled\n"},
        {3, "### (2) " + address + " widget: copied 1\n"},
        {3, "### (1) " + address + " widget: released\n"},
        {0, "### (1) " + replacementAddress + " widget: Tracking enabled\n"},
        {0, "### (1) " + replacementAddress + " widget: replaced\n"},
    };
    auto records = capture.records();
    ASSERT_EQ(records.size(), expected.size()) << "nothing for an untracked name or a freed object";
    for (size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(records[index].level, expected[index].level);
        EXPECT_EQ(records[index].text, expected[index].text);
    }
}
