// WindowAccessibilityTests: this process's exposed windows as accessibility elements: listed by the reading thread's
// answer, retitled, with content below the title, and gone once concealed.
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowAccessibility.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/AccessibilityElements.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using namespace platform::appkit;
using platform::foundation::Value;

namespace {

// A window that hides from accessibility on the main thread only.
class MainThreadHiddenWindow : public Window {
public:
    using Window::Window;
    bool accessibilityIsIgnored() const override { return platform::dispatch::isMainThread(); }
};

std::string text(const AXUIElementRef& element, const char* attribute)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, attribute, value) != kAXErrorSuccess)
        return "";
    const auto* plain = std::get_if<Value>(&value);
    return plain && plain->string() ? *plain->string() : "";
}

std::vector<AXUIElementRef> children(const AXUIElementRef& element)
{
    AXAttributeValue value;
    if (AXUIElementCopyAttributeValue(element, kAXChildrenAttribute, value) != kAXErrorSuccess)
        return {};
    const auto* list = std::get_if<std::vector<AXUIElementRef>>(&value);
    return list ? *list : std::vector<AXUIElementRef> {};
}

// The titles of the windows listed, as a thread of its own or the main thread reads them.
std::vector<std::string> listedTitles(bool fromMainThread)
{
    auto read = [] {
        std::vector<std::string> titles;
        for (const auto& window : children(AXUIElementCreateApplication(::getpid())))
            titles.push_back(text(window, "AXTitle"));
        return titles;
    };
    if (fromMainThread)
        return read();
    std::vector<std::string> titles;
    std::thread([&] { titles = read(); }).join();
    return titles;
}

TEST(WindowAccessibilityTest, ListsExposedWindowsByTheReadingThreadsAnswer)
{
    platform::testing::World world;
    auto& accessibility = WindowAccessibility::shared();
    auto plain = Window::create(CGRectMake(0, 0, 100, 100));
    auto hidden = Window::create<MainThreadHiddenWindow>(CGRectMake(0, 0, 100, 100));
    plain->setTitle("Plain");
    hidden->setTitle("Hidden");
    accessibility.expose(*plain);
    auto node = accessibility.expose(*hidden);
    EXPECT_EQ(accessibility.expose(*hidden), node) << "one element per window";

    EXPECT_EQ(listedTitles(true), std::vector<std::string> {"Plain"});
    EXPECT_EQ(listedTitles(false), (std::vector<std::string> {"Plain", "Hidden"}));
    plain->setAccessibilityElement(false);
    EXPECT_EQ(listedTitles(false), std::vector<std::string> {"Hidden"});

    // A new title reaches the element and its title child; content follows the title.
    hidden->setTitle("Renamed");
    accessibility.titleChanged(*hidden);
    auto tree = accessibility.tree();
    auto content = tree->add("content", {{"AXRole", Value("AXGroup")}});
    accessibility.setContent(*hidden, content);
    std::vector<std::string> seen;
    std::thread([&] {
        for (const auto& window : children(AXUIElementCreateApplication(::getpid()))) {
            seen.push_back(text(window, "AXTitle"));
            for (const auto& child : children(window))
                seen.push_back(text(child, "AXValue") + "/" + text(child, "AXRole"));
        }
    }).join();
    EXPECT_EQ(seen, (std::vector<std::string> {"Renamed", "Renamed/AXStaticText", "/AXGroup"}));

    accessibility.conceal(*plain);
    accessibility.conceal(*hidden);
    EXPECT_FALSE(accessibility.isExposed(*hidden));
    EXPECT_TRUE(listedTitles(false).empty());
}

} // namespace
