// TNAudioSmartRoutingTests: each setting reaches the session, and every way of failing is logged and swallowed.
#include "TNAudioSmartRouting.h"

#include "MWDebugCenter.h"

#include "platform/ObjectRuntime/ClassRegistry.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::foundation::Value;
using namespace platform::runtime;

namespace {

std::vector<std::string> debugLines()
{
    return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines();
}

// A session class whose shared instance records each setting it is given.
struct FakeSession {
    // The class is registered last, once its shared instance and the setter are in place. The
    // setter's block holds a plain pointer to this FakeSession, so the session must stay alive and
    // in place for as long as it can be called.
    FakeSession()
    {
        cls->addClassMethod("sharedInstance", [object = object] { return object; });
        object->addMethod(TNAVAudioSessionSetEligibleSelector, [this](const Value& eligible) -> platform::Result<Value> {
            // Recorded before the refusal is considered, so a refused setting still counts as
            // having arrived. A value that is not a boolean is recorded as false.
            settings.push_back(eligible.boolean().value_or(false));
            if (refuse)
                return platform::Error{"AVAudioSessionErrorDomain", 1, "session busy"};
            return Value(true);
        });
        ClassRegistry::registerClass(cls);
    }
    // Removes the class by name, so the next test row can register its own and a lookup without a
    // FakeSession finds none.
    ~FakeSession() { ClassRegistry::unregisterClass(TNAVAudioSessionClassName); }

    // Must come before object, whose initializer uses it.
    std::shared_ptr<RuntimeClass> cls = std::make_shared<RuntimeClass>(TNAVAudioSessionClassName);
    std::shared_ptr<RuntimeObject> object = std::make_shared<RuntimeObject>(cls);
    std::vector<bool> settings;
    bool refuse = false;
};

// The debug log decides once per process whether it writes: each test runs
// in a child of its own with the debugger active from the start.
template<typename Body>
void withActiveDebugLog(Body&& body)
{
    // In this style the child process starts the test program afresh and runs the test up to the
    // statement below, instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child do not reach the parent by themselves. The child
    // therefore turns them into exit code 1, and the parent, which expects 0, fails. The empty
    // pattern accepts any error output.
    EXPECT_EXIT(
        {
            MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST(TNAudioSmartRouting, EachSettingReachesTheSession)
{
    withActiveDebugLog([] {
    FakeSession session;
    setSmartRoutingEligible(true);
    setSmartRoutingEligible(false);
    setSmartRoutingEligible(true);
    EXPECT_EQ(session.settings, (std::vector<bool>{true, false, true}));
    // The fake never adds this protocol itself; setSmartRoutingEligible does so on the class it
    // looked up.
    EXPECT_TRUE(session.cls->conformsToProtocol(TNAVAudioSessionProtocol));
    EXPECT_TRUE(debugLines().empty());
    });
}

// No FakeSession is created, so the class lookup fails. Two changes give two lines: the failure is
// reported per call, not just the first time.
TEST(TNAudioSmartRouting, WithoutTheClassEachChangeLogsOnce)
{
    withActiveDebugLog([] {
    setSmartRoutingEligible(true);
    setSmartRoutingEligible(false);
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"Failed to get AVAudioSession class.", "Failed to get AVAudioSession class."}));
    });
}

TEST(TNAudioSmartRouting, EveryOtherFailureIsLoggedAndSwallowed)
{
    withActiveDebugLog([] {
    struct Row {
        const char* name;
        void (*arrange)(FakeSession&);
        std::vector<std::string> lines;
        size_t settings;
    };
    // The last column shows how far the call got. The first two rows fail before the setter, so
    // nothing is recorded; the refusing session records one setting and then returns its error.
    // The last row expects no line at all.
    const Row rows[] = {
        {"the protocol is refused", [](FakeSession& s) { s.cls->setRefusesNewProtocols(true); },
            {"Failed to add ZAVURuvuvOzeradi protocol."}, 0},
        {"no shared instance", [](FakeSession& s) { s.cls->addClassMethod("sharedInstance", [] { return std::shared_ptr<RuntimeObject>(); }); },
            {"Failed to get AVAudioSession sharedInstance."}, 0},
        {"the session refuses", [](FakeSession& s) { s.refuse = true; },
            {"Failed to set smart routing consideration: session busy"}, 1},
        {"the session does not answer the setting", [](FakeSession& s) {
             // The setter was added to the fake's own object, not to the class, so this second
             // object of the same class lacks it. Adding sharedInstance again replaces the one
             // from the constructor.
             auto silent = std::make_shared<RuntimeObject>(s.cls);
             s.cls->addClassMethod("sharedInstance", [silent] { return silent; });
         }, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows run in one child and share its log, so the lines of the row before must go
        // first. Each session ends with its loop pass, which unregisters the class before the next
        // row registers it again.
        MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
        FakeSession session;
        row.arrange(session);
        setSmartRoutingEligible(true);
        EXPECT_EQ(debugLines(), row.lines);
        EXPECT_EQ(session.settings.size(), row.settings);
    }
    });
}
