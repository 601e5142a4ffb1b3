// FarunitHostEditorWindowsTests: the host service's editor requests: a window per registered instance with its
// controller and remote-view listener, answered once the editor has loaded; the cached window on the next request;
// nothing for an unregistered instance, a generic editor, bad arguments, or an editor that goes before it loads; the
// unit's policy (a forced backing scale, an editor kept loaded after its window closes).
#include "../Service/UnitPolicyForTests.h"
#include "FarunitHost.h"
#include "FarunitHostEditorWindows.h"
#include "FarunitHostWindow.h"
#include "HostEditorTestSupport.h"

#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "VLAUSubUnitEditorViews.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUXPCProtocols.h"

#include "platform/AudioToolbox/Editors/TestUnitEditors.h"
#include "platform/Foundation/PropertyList.h"

#include <atomic>
#include <filesystem>
#include <fstream>

using namespace hosteditor::testing;
using platform::audiotoolbox::TestEditorStyle;
using platform::audiotoolbox::TestUnitEditors;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Fixture whose tests ask a host made in this process for editors. The host's work is driven by
// running `m_world`, so after a request a test runs the world until its condition holds and then
// checks that it does.
class EditorWindowsTest : public HostEditorTest {
protected:
    void SetUp() override
    {
        HostEditorTest::SetUp();
        VLAUSubUnitEditorViews::install();
        m_host = FarunitHost::create(nullptr);
        // The host runs inside the test's process, so a terminator that does nothing keeps an exit
        // it asks for from ending the test run.
        m_host->setTerminator([](FarunitHost::Exit, const std::string&) { });
        // The editor windows are built with the host they serve, so the host has to exist first
        // and is given them afterwards.
        m_host->setEditors(FarunitHostEditorWindows::create(m_host));
    }
    // The order matters: registrations end while the host still exists, the world then finishes
    // what that set going, and only then is the host released. The second run takes up whatever
    // the release itself queued. Style and policy paths are set through static or free functions,
    // not held by the fixture, so they are put back for the next test.
    void TearDown() override
    {
        for (const auto& registration : m_registrations)
            m_host->deregister(registration);
        m_world.runUntilIdle();
        m_host.reset();
        m_world.runUntilIdle();
        TestUnitEditors::setStyle(std::nullopt);
        VLAUSetPolicyResourcePaths(std::nullopt, std::nullopt);
        HostEditorTest::TearDown();
    }

    // A registered instance of a built-in unit, its processor made in this process.
    std::shared_ptr<VLAURegistration> registered(const char* uid)
    {
        // Static, so the count runs on through all the tests in the process: the names go
        // "editor-0", "editor-1" and so on, and two instances of one unit, as in the tests with
        // rows, never share a name.
        static int instances = 0;
        auto made = registration(VLAUDescriptor::unitWithUid(uid), "editor-" + std::to_string(instances++));
        // Answered on a global queue's thread, which may outlive this scope.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        // The error code is ignored and the flag set for any answer, so the check below proves
        // that the host answered, not that the unit was made without an error.
        m_host->registerUnit(made, 48000, 2, Value(Dictionary {}), [answered](auto, int32_t) { *answered = true; });
        m_world.runUntil([&] { return answered->load(); });
        EXPECT_TRUE(answered->load());
        m_registrations.push_back(made);
        return made;
    }

    // Two fields, because an empty `state` alone is ambiguous: with `answered` false the host has
    // not replied yet, with `answered` true it replied with nothing.
    struct Answer {
        bool answered = false;
        std::shared_ptr<VLAUServiceWindowInitialState> state;
    };
    // Returns once the answer is in or the world stops waiting, so a caller checks `answered`
    // before it reads anything into an empty `state`. The completion shares ownership of the
    // answer, which keeps a late reply from writing to something gone.
    std::shared_ptr<Answer> request(const std::shared_ptr<VLAURegistration>& registration, VLAUEdgeInsets insets = {})
    {
        auto answer = std::make_shared<Answer>();
        m_host->viewController(registration, insets, [answer](std::shared_ptr<VLAUServiceWindowInitialState> state) {
            answer->answered = true;
            answer->state = std::move(state);
        });
        m_world.runUntil([&] { return answer->answered; });
        return answer;
    }

    // Null for no window, and also for a window whose controller is of another type.
    std::shared_ptr<FarunitHostViewController> controllerOf(const std::shared_ptr<platform::appkit::Window>& window)
    {
        return window ? std::dynamic_pointer_cast<FarunitHostViewController>(FarunitHostWindowViewController(*window))
                      : nullptr;
    }

    void writePolicy(const char* uid, Dictionary entry)
    {
        VLAUUsePolicyForTests(std::filesystem::path(m_settings.path()), uid, std::move(entry));
    }

    std::shared_ptr<FarunitHost> m_host;
    // What TearDown still has to deregister. A test that ends a registration itself takes it out
    // of here, so that it is not ended twice.
    std::vector<std::shared_ptr<VLAURegistration>> m_registrations;
};

TEST_F(EditorWindowsTest, ALoadedEditorIsAnsweredWithItsWindowsEndpointsAndPolicyAndTheWindowIsKeptForTheNextRequest)
{
    struct Row {
        const char* name;
        TestEditorStyle style;
        VLAUEdgeInsets insets;
        // Empty where the row expects no particular content size; the check of the size is then
        // skipped.
        std::optional<CGSize> content;
    };
    const Row rows[] = {
        {"a fixed editor", TestEditorStyle::Fixed, {}, platform::audiotoolbox::kFixedTestEditorSize},
        {"a resizable editor with insets", TestEditorStyle::Resizable, {10, 4, 6, 8}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the request, since the editor is built in the style in force at that time.
        TestUnitEditors::setStyle(row.style);
        auto registration = registered("aufx.TnTs.edit");
        auto answer = request(registration, row.insets);
        ASSERT_TRUE(answer->answered);
        ASSERT_TRUE(answer->state) << "a loaded editor of the unit's own is answered";

        auto window = m_host->serviceWindow(registration);
        ASSERT_TRUE(std::dynamic_pointer_cast<FarunitHostWindow>(window));
        auto controller = controllerOf(window);
        ASSERT_TRUE(controller);
        EXPECT_EQ(FarunitHostWindowRegistration(*window), registration);
        EXPECT_EQ(FarunitHostWindowProcessor(*window), m_host->processorForUUID(registration->uuid()));
        EXPECT_EQ(window->title(), "");
        // The window as it is once it took the editor's size.
        EXPECT_EQ(answer->state->frame, window->frame());
        // The answer holds the window's frame, so it is converted to its content rectangle before
        // it is compared with the editor's size.
        if (row.content) {
            EXPECT_EQ(window->contentRectForFrameRect(answer->state->frame).size, *row.content);
        }

        ASSERT_TRUE(controller->remoteViewListener());
        EXPECT_EQ(answer->state->endpoint.port(), controller->endpoint().port());
        EXPECT_EQ(answer->state->remoteViewEndpoint.port(), controller->remoteViewListener()->endpoint().port());
        EXPECT_TRUE(answer->state->remoteViewEndpoint.isValid());
        EXPECT_EQ(answer->state->sizingPolicy, controller->auHostingView()->sizingPolicy());

        // The next request is answered from the same window, at once.
        auto again = request(registration, row.insets);
        ASSERT_TRUE(again->state);
        EXPECT_EQ(m_host->serviceWindow(registration), window);
        // Equal ports show that the second answer hands out the same listeners, not new ones for
        // the same window.
        EXPECT_EQ(again->state->remoteViewEndpoint.port(), answer->state->remoteViewEndpoint.port());
        EXPECT_EQ(again->state->endpoint.port(), answer->state->endpoint.port());
    }
}

TEST_F(EditorWindowsTest, RequestsTheHostCannotServeAreAnsweredWithNothing)
{
    auto unregistered = registration(VLAUDescriptor::unitWithUid("aufx.TnTs.edit"), "never-registered");
    auto answer = request(unregistered);
    EXPECT_TRUE(answer->answered);
    EXPECT_FALSE(answer->state);
    // The refused request must not leave a window behind either.
    EXPECT_FALSE(m_host->serviceWindow(unregistered));

    // A unit without an editor of its own gets the generic one, which the application shows itself.
    auto generic = registered("aufx.TnTs.gain");
    answer = request(generic);
    EXPECT_TRUE(answer->answered);
    EXPECT_FALSE(answer->state);

    // What arrives over the connection that does not decode.
    auto method = m_host->exportedMethods().at("viewControllerForRegistrationWithRegistration:insets:completion:");
    auto good = registered("aufx.TnTs.edit");
    struct Row {
        const char* name;
        platform::xpc::Arguments arguments;
        // Whether the reply carries a state. A reply as such is expected in every row, as a caller
        // would otherwise wait for good. The last row, with both arguments good, shows that the
        // others fail by their bad argument alone.
        bool answers;
    };
    const Row rows[] = {
        {"no arguments", {}, false},
        {"a registration that is no archive", {Value("registration"), VLAURemoteViewEncodeInsets({})}, false},
        {"insets that are no insets", {VLAUCodedObject(good->encodeWithCoder()), Value("insets")}, false},
        {"both good", {VLAUCodedObject(good->encodeWithCoder()), VLAURemoteViewEncodeInsets({})}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool replied = false;
        std::shared_ptr<VLAUServiceWindowInitialState> state;
        method(row.arguments, [&](platform::xpc::Arguments reply) {
            replied = true;
            // An empty reply and one whose first value is no archive both count as nothing.
            auto archive = reply.empty() ? std::nullopt : VLAUArchiveOf(reply[0]);
            state = archive ? VLAUServiceWindowInitialState::initWithCoder(*archive) : nullptr;
        });
        m_world.runUntil([&] { return replied; });
        EXPECT_TRUE(replied);
        EXPECT_EQ(bool(state), row.answers);
    }
}

TEST_F(EditorWindowsTest, AnEditorThatNeverLoadsIsAnsweredWithNothingOnceItsRegistrationGoes)
{
    TestUnitEditors::setStyle(TestEditorStyle::NeverLoads);
    auto registration = registered("aufx.TnTs.edit");
    // The request is made by hand because `request` would wait for an answer that must not come
    // yet.
    auto answer = std::make_shared<Answer>();
    m_host->viewController(registration, {}, [answer](std::shared_ptr<VLAUServiceWindowInitialState> state) {
        answer->answered = true;
        answer->state = std::move(state);
    });
    m_world.advance(std::chrono::seconds(5));
    EXPECT_FALSE(answer->answered) << "an editor below the least size is not shown yet";
    // The window is already listed while its editor loads; only the answer is held back.
    EXPECT_TRUE(m_host->serviceWindow(registration));

    // Ending the registration is what releases the waiting completion, with an empty state.
    m_host->deregister(registration);
    m_registrations.clear();
    m_world.runUntil([&] { return answer->answered; });
    EXPECT_TRUE(answer->answered);
    EXPECT_FALSE(answer->state);
}

TEST_F(EditorWindowsTest, TheUnitsPolicySetsTheWindowsScaleAndKeepsItsWindowListedAfterItCloses)
{
    struct Row {
        const char* name;
        Dictionary policy;
        // The factor counts only as a floating-point value: `Value(2.0)` gives a scale of 2, while
        // the integer `Value(2)` leaves the window without a forced one.
        std::optional<double> scale;
        bool keptAfterClosing;
    };
    const Row rows[] = {
        {"no policy", {}, std::nullopt, false},
        {"a forced scale", {{"forcedBackingScaleFactor", Value(2.0)}}, 2.0, false},
        {"a scale that is no floating-point number", {{"forcedBackingScaleFactor", Value(2)}}, std::nullopt, false},
        {"an editor kept loaded", {{"keepUILoaded", Value(true)}}, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written before the unit is registered and its window made, so that both find the row's
        // policy in place.
        writePolicy("aufx.TnTs.edit", row.policy);
        auto registration = registered("aufx.TnTs.edit");
        ASSERT_TRUE(request(registration)->state);
        auto window = std::dynamic_pointer_cast<FarunitHostWindow>(m_host->serviceWindow(registration));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->forcedBackingScaleFactor(), row.scale);

        // The test makes this call itself, while the window is still open: here the host either
        // drops the window from its list or, with `keepUILoaded`, goes on listing it.
        m_host->serviceWindowWillClose(window);
        window->close();
        EXPECT_EQ(m_host->serviceWindow(registration) == window, row.keptAfterClosing);
        auto next = request(registration);
        EXPECT_TRUE(next->state);
        // `window` still owns the closed window, so a new one cannot turn up at the same address
        // and pass for it.
        EXPECT_EQ(m_host->serviceWindow(registration) == window, row.keptAfterClosing)
            << "a closed editor is built anew unless the unit keeps it loaded";
        // The registration's end lets go of the kept editor.
        m_host->deregister(registration);
        std::erase(m_registrations, registration);
        m_world.runUntilIdle();
        EXPECT_FALSE(m_host->serviceWindow(registration));
        // The test's own reference keeps the window object alive, so it can be asked whether its
        // controller is gone, for a kept editor as for one already closed.
        EXPECT_FALSE(FarunitHostWindowViewController(*window));
    }
}

} // namespace
