// The host as a real process: a unit rendered there answers its registration, and a unit that crashes or hangs
// takes only the host down, while the application keeps running and learns of it.
#include "../../Wrapper/process/HostProcess.h"
#include "VLAUDescriptor.h"
#include "VLAUWireTypes.h"
#include "VLAUXPCProtocols.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Dispatch/Semaphore.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCConnection.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;

#ifdef FARUNIT_HOST_PROGRAM
namespace {

using WrapperTestSupport::HostProcess;

// A host with a service name of its own.
std::unique_ptr<HostProcess> startHost(const std::string& serviceName, std::vector<std::string> extra = {})
{
    extra.push_back("VLAU_LAUNCHER_SERVICE_NAME=" + serviceName);
    return std::make_unique<HostProcess>(FARUNIT_HOST_PROGRAM, extra);
}

class HostProcessTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }

    std::string serviceName(const char* what) const
    {
        return std::string("com.velmora.tests.FarunitHost.") + what + "." + std::to_string(::getpid());
    }

    // Connects to the host's service, retrying while the process starts up, and tells when the connection ends.
    std::shared_ptr<Connection> connect(const std::string& name)
    {
        auto connection = Connection::withMachServiceName(name);
        connection->setRemoteObjectInterface(FarunitHostXPCInterface());
        connection->setExportedInterface(FarunitClientXPCInterface());
        connection->setExportedObject({});
        // The handlers may run after the test is over, on the connection's queue: they keep the semaphore.
        auto lost = m_lost;
        connection->setInvalidationHandler([lost] { lost->signal(); });
        connection->setInterruptionHandler([lost] { lost->signal(); });
        connection->resume();
        return connection;
    }

    // A connection once the host answers on it; the host needs a moment to start serving its name.
    std::shared_ptr<Connection> connectWhenServing(const std::string& name)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto connection = connect(name);
            auto done = std::make_shared<platform::dispatch::Semaphore>();
            VLAURegistration registration(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), "probe");
            // The host has no editors: this is answered at once, with nothing.
            connection->remoteObjectProxy().call("viewControllerForRegistrationWithRegistration:insets:completion:",
                {VLAUCodedObject(registration.encodeWithCoder()), Value(platform::foundation::Array {0, 0, 0, 0})},
                [done](Arguments) { done->signal(); });
            if (done->wait(200ms))
                return connection;
            connection->invalidate();
        }
        return nullptr;
    }

    struct Answer {
        std::shared_ptr<VLAUInitialState> state;
        int64_t status = -1;
    };
    // Registers a unit; nothing when no answer comes within `patience`.
    std::optional<Answer> registerUnit(const std::shared_ptr<Connection>& connection, const char* uid,
        std::chrono::seconds patience)
    {
        auto answer = std::make_shared<Answer>();
        auto done = std::make_shared<platform::dispatch::Semaphore>();
        VLAURegistration registration(VLAUDescriptor::unitWithUid(uid), std::string("process-") + uid);
        connection->remoteObjectProxy().call("registerWithRegistration:rate:channels:settings:completion:",
            {VLAUCodedObject(registration.encodeWithCoder()), Value(48000.0), Value(2), Value(Dictionary {})},
            [answer, done](Arguments arguments) {
                if (auto archive = VLAUArchiveOf(arguments.at(0)))
                    answer->state = VLAUInitialState::initWithCoder(*archive);
                answer->status = platform::xpc::valueAt(arguments, 1).integerValue().value_or(-1);
                done->signal();
            });
        if (!done->wait(patience))
            return std::nullopt;
        return *answer;
    }

    RemoteTestSupport::Directory m_bootstrap;
    std::shared_ptr<platform::dispatch::Semaphore> m_lost = std::make_shared<platform::dispatch::Semaphore>();
};

TEST_F(HostProcessTest, AUnitRenderedInTheHostProcessAnswersItsRegistration)
{
    const std::string name = serviceName("gain");
    auto host = startHost(name);
    ASSERT_GT(host->pid(), 0);
    auto connection = connectWhenServing(name);
    ASSERT_TRUE(connection) << "the host never served";
    auto answer = registerUnit(connection, "aufx.TnTs.gain", 10s);
    ASSERT_TRUE(answer) << "the host never answered";
    EXPECT_EQ(answer->status, 0);
    ASSERT_TRUE(answer->state);
    EXPECT_FALSE(answer->state->parameterTree->allParameters().empty());
    EXPECT_TRUE(host->isRunning());
    connection->invalidate();
    // Its only client gone, the host ends by itself.
    auto status = host->waitForEnd(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(HostProcessTest, AUnitThatCrashesOrHangsInTheHostLeavesTheApplicationRunningAndTold)
{
    struct Row {
        const char* name;
        const char* uid;
        const char* fault;
        bool crashes;
    };
    const Row rows[] = {
        {"a crash while the unit initialises", "aufx.TnTs.crsh", "TONARA_AU_CRASH_STEP=Initialize", true},
        {"a hang while the unit initialises", "aufx.TnTs.hang", "TONARA_AU_HANG_STEP=Initialize", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = serviceName(row.uid + 5);
        auto host = startHost(name, {row.fault});
        ASSERT_GT(host->pid(), 0);
        auto connection = connectWhenServing(name);
        ASSERT_TRUE(connection) << "the host never served";
        while (m_lost->wait(std::chrono::milliseconds(0))) {
        }
        auto answer = registerUnit(connection, row.uid, 3s);
        EXPECT_FALSE(answer && answer->status == 0) << "the unit never loads";
        if (row.crashes) {
            auto status = host->waitForEnd(10s);
            ASSERT_TRUE(status) << "the crashing host ends";
            EXPECT_TRUE(WIFSIGNALED(*status));
            EXPECT_TRUE(m_lost->wait(5s)) << "the application hears that its host went";
        } else {
            EXPECT_FALSE(answer.has_value()) << "the application's own wait runs out";
            EXPECT_TRUE(host->isRunning()) << "a hung host stays, unanswering";
        }
        connection->invalidate();
    }
}

} // namespace
#endif
