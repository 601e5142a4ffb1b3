// VLAUDebugLoggerTests: what the shared logger writes, and when.
#include "VLAUDebugLog.h"
#include "VLAUDebugLogger.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Leaves the process-wide logger as it found it: off.
class LoggerSwitch : public ::testing::Test {
protected:
    // The logger is shared by the whole process, so a test that left it on would make later tests'
    // messages appear in their captures.
    void TearDown() override { VLAUDebugLogger::sharedLogger()->setEnabled(false); }
};

} // namespace

TEST_F(LoggerSwitch, WritesNothingUntilActivatedThenOneDebugLinePerMessage)
{
    ZLLogCapture capture;
    auto& logger = VLAUDebugLogger::sharedLogger();
    logger->logMessage("hidden");
    VLAUDebugLog("hidden too");
    EXPECT_TRUE(capture.records().empty());

    // Messages logged while the logger was off are dropped, not held back: the single record
    // expected below is the one logged after this call.
    logger->activate();
    logger->logMessage("loaded");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 0);
    EXPECT_EQ(records[0].text, "[Audio Unit] loaded\n");
}

TEST_F(LoggerSwitch, ValuesAreWrittenAsTheirStandardText)
{
    struct Row { const char* name; std::function<void()> log; const char* text; };
    const Row rows[] = {
        {"integer", [] { VLAUDebugLog(42); }, "[Audio Unit] 42\n"},
        {"negative", [] { VLAUDebugLog(-6000); }, "[Audio Unit] -6000\n"},
        {"string", [] { VLAUDebugLog(std::string("aufx.appl.raac")); }, "[Audio Unit] aufx.appl.raac\n"},
        {"boolean value", [] { VLAUDebugLog(platform::foundation::Value(true)); }, "[Audio Unit] 1\n"},
    };
    VLAUDebugLogger::sharedLogger()->setEnabled(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new capture for each row keeps the lines of earlier rows out of the comparison.
        ZLLogCapture capture;
        row.log();
        EXPECT_EQ(capture.texts(), std::vector<std::string> {row.text});
    }
}

TEST(VLAUDebugLogger, OneLoggerForEveryThreadWithItsFlagsAndName)
{
    const VLAUDebugLogger* fromThread = nullptr;
    // Joining before the comparison means that the thread has finished writing the pointer when it
    // is read.
    std::thread([&] { fromThread = VLAUDebugLogger::sharedLogger().get(); }).join();
    EXPECT_EQ(fromThread, VLAUDebugLogger::sharedLogger().get());
    auto& logger = VLAUDebugLogger::sharedLogger();
    EXPECT_EQ(logger->debuggerName(), "Audio Unit");
    EXPECT_FALSE(logger->samplerEnabled());
    EXPECT_FALSE(logger->isActive());
    logger->setSamplerEnabled(true);
    logger->setActive(true);
    EXPECT_TRUE(logger->samplerEnabled() && logger->isActive());
    // The sampler and active flags are separate from the switch that lets messages through, so
    // setting both leaves logging off.
    EXPECT_FALSE(logger->enabled());
    // This test has no fixture to tidy up after it, so it puts both flags of the shared logger
    // back itself.
    logger->setSamplerEnabled(false);
    logger->setActive(false);
}
