// Services: supervision on the virtual clock: a kept-alive service started again no sooner than the throttle allows, a start interval, and a start on demand by a look-up.
#include "Services.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class ServicesSupervision : public ::testing::Test {
protected:
    // A service whose every start adds a line to the report and ends at once.
    Dictionary config(const std::string& label, Dictionary extra)
    {
        Dictionary settings {{"label", label}, {"program", "/bin/sh"},
            {"program-arguments", Value(Array {"-c", "echo started >> " + m_report})}};
        for (const auto& [key, value] : extra)
            settings.set(key, value);
        return settings;
    }
    void load(const Dictionary& settings) { ASSERT_TRUE(m_services.answer(Dictionary {{"action", "load"}, {"config", Value(settings)}})); }

    size_t starts() const
    {
        std::ifstream file(m_report);
        std::string line;
        size_t count = 0;
        while (std::getline(file, line))
            ++count;
        return count;
    }
    // Waits (in real time: a process's end is a real event) until `label` has ended its run and `count` starts were seen.
    void untilEnded(const std::string& label, size_t count)
    {
        m_world.runUntil([&] { return starts() == count && !m_services.runningProcess(label); });
    }

    platform::testing::World m_world;
    RemoteTestSupport::Directory m_bootstrap;
    std::string m_report = m_bootstrap.path() + "/starts";
    orbaudiod::Services m_services {""};
};

TEST_F(ServicesSupervision, AKeptAliveServiceIsStartedAgainAfterTheThrottle)
{
    load(config("com.velmora.test.kept", Dictionary {{"keep-alive", true}}));
    untilEnded("com.velmora.test.kept", 1);
    m_world.advance(orbaudiod::Services::kRestartThrottle - 1s);
    EXPECT_EQ(starts(), 1u) << "not within the throttle";
    m_world.advance(1s);
    untilEnded("com.velmora.test.kept", 2);

    ASSERT_TRUE(m_services.answer(Dictionary {{"action", "unload"}, {"label", "com.velmora.test.kept"}}));
    m_world.advance(orbaudiod::Services::kRestartThrottle * 2);
    EXPECT_EQ(starts(), 2u) << "an unloaded service stays ended";
}

TEST_F(ServicesSupervision, AStartIntervalStartsTheServiceEveryInterval)
{
    load(config("com.velmora.test.periodic", Dictionary {{"start-interval", 5.0}}));
    m_world.advance(4s);
    EXPECT_EQ(starts(), 0u) << "neither at load nor before the interval";
    m_world.advance(1s);
    untilEnded("com.velmora.test.periodic", 1);
    m_world.advance(5s);
    untilEnded("com.velmora.test.periodic", 2);
}

TEST_F(ServicesSupervision, ALookUpStartsAServiceThatDoesNotRun)
{
    load(config("com.velmora.test.demand", Dictionary {}));
    EXPECT_EQ(starts(), 0u);
    // This program never checks in: the look-up ends with its process.
    auto found = m_services.lookUp("com.velmora.test.demand");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "service not checked in");
    untilEnded("com.velmora.test.demand", 1);
    m_world.advance(orbaudiod::Services::kRestartThrottle * 2);
    EXPECT_EQ(starts(), 1u) << "without keep-alive nothing starts it again";
}

} // namespace
