// Running markup scripts: the merged dictionary, what the scripts print, and the fatal alert on every failure.
#include <gtest/gtest.h>

#include "MarkupParser.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

// Thrown by the terminate hook to unwind out of evaluate(), so that a test goes on where the
// application would have quit. It carries no data because its arrival is all that stops() looks
// for.
struct Stopped { };

// The application object is shared by the whole process, so the fixture resets it before and after
// each test; alerts and the terminate count would otherwise run over into the next one.
class MarkupParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::appkit::Application::shared().reset();
        // Installed after the reset, so that the reset cannot undo it.
        platform::appkit::Application::shared().setTerminateHook([] { throw Stopped(); });
    }
    void TearDown() override { platform::appkit::Application::shared().reset(); }

    // Whether evaluate() stopped, with what it wrote.
    bool stops(const std::string& text, std::string* output = nullptr)
    {
        ::testing::internal::CaptureStdout();
        bool stopped = false;
        try {
            (void)MarkupParser::evaluate(text);
        } catch (const Stopped&) {
            stopped = true;
        }
        // Reached with or without the exception, so the capture is closed on both paths.
        // GoogleTest allows one capture of standard output at a time, and one left open would
        // break the next call.
        const std::string written = ::testing::internal::GetCapturedStdout();
        if (output)
            *output = written;
        return stopped;
    }

    platform::testing::World world;
};

} // namespace

// The merge works on top-level keys: the second "Volume" replaces the first one whole, so "steps"
// is gone and not merged in. "Pan" appears in the first object alone and survives. The log line
// says 1 because it runs between the two pushes.
TEST_F(MarkupParserTest, MergesTheMarkupObjectsInOrder)
{
    ::testing::internal::CaptureStdout();
    const Value merged = MarkupParser::evaluate(
        "markup.push({Volume: {pxNodeName: 'Volume', steps: [1, 2.5]}, Pan: {pxNodeName: 'Pan'}});\n"
        "console.log('loaded ' + markup.length);\n"
        "markup.push({Volume: {pxNodeName: 'Louder'}, flag: true});");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "JS Markup log: loaded 1\n");
    EXPECT_EQ(merged, Value(Dictionary{{"Volume", Dictionary{{"pxNodeName", "Louder"}}}, {"Pan", Dictionary{{"pxNodeName", "Pan"}}},
                          {"flag", true}}));
    EXPECT_TRUE(platform::appkit::Application::shared().alerts().empty());
}

TEST_F(MarkupParserTest, EveryFailureEndsInTheResourceAlert)
{
    struct Case {
        const char* what;
        const char* text;
        const char* output;  // what standard output begins with
    };
    // In JavaScript, declarations alone leave a program without a completion value, and so does
    // empty text. The last two rows end in "1", so they do leave a value and fail over what markup
    // holds. The throw stands on the second line of its text, which fixes the reported line as 2.
    const Case cases[] = {
        {"only declarations", "var list = markup;\nvar done = true;", ""},
        {"a function declaration", "function f() { markup.push({a: 1}); }", ""},
        {"empty text", "", ""},
        {"a throw", "markup.push({a: 1});\nnull.x;", "JS Markup Error, Line 2: TypeError"},
        {"a syntax error", "markup.push({a: 1}\n", "JS Markup Error, Line "},
        {"an element that is no object", "markup.push(3); 1", ""},
        {"markup taken away", "delete markup; markup = undefined; 1", "Markup Error\nLine -1\nMessage: \nNear: 1: delete markup"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row starts from a clean application, so one alert and a terminate count of 1 belong
        // to that row alone. The hook has to be set again after the reset.
        platform::appkit::Application::shared().reset();
        platform::appkit::Application::shared().setTerminateHook([] { throw Stopped(); });
        std::string output;
        EXPECT_TRUE(stops(row.text, &output));
        // Compares only the beginning, which leaves the rest of the engine's message open. A row
        // with empty output therefore asks nothing of what is printed.
        EXPECT_EQ(output.substr(0, std::string(row.output).size()), row.output) << output;
        const auto alerts = platform::appkit::Application::shared().alerts();
        // Has to stop the test on a mismatch, because the next line reads the first alert.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], (platform::appkit::AlertRecord{"critical", "Resource Loading Error",
                                 "Internal application resources are missing or damaged. Please delete the application and download a fresh copy.",
                                 {"Quit"}, false}));
        EXPECT_EQ(platform::appkit::Application::shared().terminateCount(), 1);
    }
}

TEST(MarkupFailureReport, ShowsTheLinesAroundTheErrorLine)
{
    std::string text;
    // The last line gets no newline, so the text has exactly twenty lines and no empty one after
    // them.
    for (int line = 1; line <= 20; ++line)
        text += "l" + std::to_string(line) + (line < 20 ? "\n" : "");
    struct Case {
        int line;
        int first;
        int last;
    };
    const Case cases[] = {{10, 6, 16}, {-1, 1, 5}, {2, 1, 8}, {18, 14, 20}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        std::string expected = "Markup Error\nLine " + std::to_string(row.line) + "\nMessage: oops\nNear: ";
        for (int line = row.first; line <= row.last; ++line)
            expected += std::to_string(line) + ": l" + std::to_string(line) + "\n";
        EXPECT_EQ(MarkupParser::failureReport(text, row.line, "oops"), expected);
    }
}

TEST(MarkupParserDeathTest, WithoutAHookTheProcessStops)
{
    // The "threadsafe" style starts the test binary afresh for the child process instead of going
    // on from a plain fork. The world and the reset are inside the statement, so the child sets up
    // all it needs itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::testing::World world;
            platform::appkit::Application::shared().reset();
            (void)MarkupParser::evaluate("var nothing;");
        },
        ::testing::ExitedWithCode(0), "");
}
