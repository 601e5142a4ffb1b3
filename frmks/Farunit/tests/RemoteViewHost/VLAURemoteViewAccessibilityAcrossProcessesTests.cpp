// VLAURemoteViewAccessibilityAcrossProcessesTests: the host asks a guest served by a second process for the roles
// and values of its elements and presses them there, by the tokens the guest handed out.
#include "VLAURemoteView.h"
#include "VLAURemoteViewController.h"
#include "VLAURemoteViewService.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "../RemoteViewService/GreenGuestSupport.h"

#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/QuartzCore/WindowServer.h"

#include <gtest/gtest.h>

#include <atomic>

using platform::appkit::AccessibleElement;
using platform::appkit::RemoteAccessibilityElement;
using platform::foundation::Value;
using Kind = VLAURemoteAccessibilityQueryKind;
using Status = VLAURemoteAccessibilityStatus;

namespace {

// The views here live in a second process, where the role function registers their controller and
// serves it; the test in the host process connects to it by service name and class name. The host
// then holds one token per guest view and sends questions by token, so a press changes state only
// in the guest and is seen by asking again. The rows therefore depend on their order, as do the
// checks after them. The last part breaks the tokens and then the guest itself, to see who refuses
// and with what reason.
class CheckBox : public platform::appkit::View, public AccessibleElement {
public:
    using View::View;
    std::string accessibilityRole() const override { return "AXCheckBox"; }
    std::optional<Value> accessibilityValue() const override { return Value(int64_t(m_checked ? 1 : 0)); }
    bool accessibilityPerformPress() override
    {
        // The state flips on each press, so a second accepted press would bring the value back to
        // 0. That is how the test can tell that later presses were not carried out.
        m_checked = !m_checked;
        return true;
    }

private:
    bool m_checked = false;
};

// It doesn't override the press, which is why the guest answers Unsupported for it and not a false
// result.
class Label : public platform::appkit::View, public AccessibleElement {
public:
    using View::View;
    std::string accessibilityRole() const override { return "AXStaticText"; }
    std::optional<Value> accessibilityValue() const override { return Value("Volume"); }
};

// Pressed, it takes the label out of the guest and lets it go, so the label's token goes stale.
class ForgetButton : public platform::appkit::View, public AccessibleElement {
public:
    // The label is taken by reference to the controller's own pointer. A copy here would leave the
    // controller's reference in place after a press, and the label would live on with a valid
    // token.
    ForgetButton(CGRect frame, std::shared_ptr<platform::appkit::View>& label) : View(frame), m_label(label) { }
    std::string accessibilityRole() const override { return "AXButton"; }
    bool accessibilityPerformPress() override
    {
        // Two owners must let go before the label can die: the superview first, reached through
        // the pointer, then the controller's pointer itself. A second press finds it empty and
        // still reports success.
        if (m_label) {
            m_label->removeFromSuperview();
            m_label.reset();
        }
        return true;
    }

private:
    // Refers to a member of the controller, so the button may be pressed only while that
    // controller lives.
    std::shared_ptr<platform::appkit::View>& m_label;
};

class AccessibleController : public platform::appkit::ViewController {
public:
    void loadView() override
    {
        auto root = platform::appkit::View::create(CGRectMake(0, 0, 200, 80));
        label = std::make_shared<Label>(CGRectMake(50, 10, 60, 20));
        // The order of these four additions is the order of the children the host sees, and the
        // Child values index into it. Adding or moving a view means changing the enum too.
        root->addSubview(std::make_shared<CheckBox>(CGRectMake(10, 10, 30, 20)));
        root->addSubview(label);
        // A plain view that offers no accessible element of its own; the guest still lists it and
        // gives it the group role.
        root->addSubview(platform::appkit::View::create(CGRectMake(120, 10, 30, 20)));
        root->addSubview(std::make_shared<ForgetButton>(CGRectMake(160, 10, 30, 20), label));
        setView(root);
    }
    std::shared_ptr<platform::appkit::View> label;
};

int serveAccessibleGuest(const std::string& name)
{
    // The name must match the class name the host asks for, and it is registered before the
    // service is offered, so that a request can find it.
    VLAURemoteViewServiceMarshal::registerViewControllerClass("AccessibleController",
        [] { return std::make_shared<AccessibleController>(); });
    return green_guest::offerOpenService(name, [] { platform::dispatch::RunLoop::main().run(); });
}

const RemoteTestSupport::Roles kRoles {{"accessible-guest", serveAccessibleGuest}};
// Evaluated during static initialization, before any test body runs, so a process started for the
// role can serve the guest. It has to follow kRoles, since statics of one file are set up in the
// order they are written.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// kChildren comes last and so equals the number of children, 4, which the test waits for.
enum Child { kCheckBox, kLabel, kGroup, kForget, kChildren };

} // namespace

TEST(RemoteAccessibilityAcrossProcesses, TheHostReadsRolesAndValuesOfTheGuestsElementsAndPressesThemThere)
{
    (void)kRolesInstalled;
    RemoteTestSupport::Directory directory;
    platform::testing::World world;
    ASSERT_TRUE(platform::quartz::WindowServer::serve());
    const std::string name = "com.velmora.test.remotehost.accessible";
    RemoteTestSupport::Peer guest("accessible-guest", name);
    ASSERT_TRUE(guest.ready());

    auto window = platform::appkit::Window::create(CGRectMake(50, 50, 400, 300), platform::appkit::WindowStyleMask(0));
    window->orderFront();
    bool connected = false;
    // A failed request leaves connected false, so the wait below can't take an error for a
    // connection.
    auto controller = VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(
        "AccessibleController", name, [&](auto, auto error) { connected = !error; });
    auto view = controller->remoteView();
    view->setFrame(CGRectMake(40, 40, 200, 80));
    window->contentView()->addSubview(view);
    // The connection alone is not enough: the children come later, and indexing them needs all
    // four.
    world.runUntil([&] { return connected && view->remoteAccessibilityChildren().size() == kChildren; });
    // A copy, because the tokens are used again after the label has gone and after the guest has
    // been killed.
    const auto children = view->remoteAccessibilityChildren();
    for (const auto& child : children)
        EXPECT_EQ(child.token.pid, guest.pid());

    // An assistive technology's question waits for the answer; asked off the main thread, the wait's 0.25 s run on
    // the virtual clock, which stands still while the main thread is pumped until the answer is in.
    auto queue = platform::dispatch::Queue::createSerial("com.velmora.test.remotehost.accessibility");
    auto waited = [&](auto question) {
        std::atomic<bool> done = false;
        // Starts as an error, so a value can come only from the question. It is written before
        // done is set, and the wait on done keeps both locals alive for the queue's block.
        decltype(question()) result = platform::Error {};
        queue->async([&] {
            result = question();
            done = true;
        });
        world.runUntil([&] { return done.load(); });
        return result;
    };
    // An error means that no answer came, and it fails the test. Unsupported and NoElement are
    // answers and pass through for the caller to compare.
    auto ask = [&](const RemoteAccessibilityElement& element, Kind kind) -> VLAURemoteAccessibilityAnswer {
        auto answer = waited([&] { return view->askRemoteElement(element, kind); });
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? *answer : VLAURemoteAccessibilityAnswer {};
    };
    struct Row {
        const char* name;
        Child child;
        Kind kind;
        VLAURemoteAccessibilityAnswer answer;
    };
    const Row rows[] = {
        {"a check box's role", kCheckBox, Kind::Role, {Status::Answered, Value("AXCheckBox")}},
        {"its value before a press", kCheckBox, Kind::Value, {Status::Answered, Value(int64_t(0))}},
        {"its press, taken", kCheckBox, Kind::Press, {Status::Answered, Value(true)}},
        {"its value after the press, changed over there", kCheckBox, Kind::Value, {Status::Answered, Value(int64_t(1))}},
        {"a label's role", kLabel, Kind::Role, {Status::Answered, Value("AXStaticText")}},
        {"a label's text", kLabel, Kind::Value, {Status::Answered, Value("Volume")}},
        {"a label takes no press", kLabel, Kind::Press, {Status::Unsupported, Value()}},
        {"a plain view is a group", kGroup, Kind::Role, {Status::Answered, Value("AXGroup")}},
        {"without a value", kGroup, Kind::Value, {Status::Unsupported, Value()}},
        {"that takes no press", kGroup, Kind::Press, {Status::Unsupported, Value()}},
        {"a button that lets the label go", kForget, Kind::Press, {Status::Answered, Value(true)}},
        {"the label's token, now stale", kLabel, Kind::Role, {Status::NoElement, Value()}},
        {"the check box, still there", kCheckBox, Kind::Value, {Status::Answered, Value(int64_t(1))}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(children[row.child], row.kind), row.answer);
    }

    // Several questions travel in one request and come back in their order.
    auto batch = waited([&] {
        return controller->marshal()->askGuestAccessibility(
            {{Kind::Role, children[kForget].token.encode()}, {Kind::Value, children[kCheckBox].token.encode()},
                {Kind::Value, children[kLabel].token.encode()}},
            0.25);
    });
    ASSERT_TRUE(batch) << batch.error().message;
    // The label's stale token spoils only its own entry; the two questions before it are still
    // answered.
    EXPECT_EQ(*batch, (std::vector<VLAURemoteAccessibilityAnswer> {{Status::Answered, Value("AXButton")},
                          {Status::Answered, Value(int64_t(1))}, {Status::NoElement, Value()}}));

    // A token with the guest's pid but not its nonce is forged: the guest finds nothing for it.
    RemoteAccessibilityElement forged = children[kCheckBox];
    // Flipping one bit makes sure the nonce differs, whatever it was.
    forged.token.nonce ^= 1;
    EXPECT_EQ(ask(forged, Kind::Press), (VLAURemoteAccessibilityAnswer {Status::NoElement, Value()}));
    EXPECT_EQ(ask(children[kCheckBox], Kind::Value), (VLAURemoteAccessibilityAnswer {Status::Answered, Value(int64_t(1))}))
        << "the forged press changed nothing";
    // One naming another process never leaves this one.
    RemoteAccessibilityElement elsewhere = children[kCheckBox];
    elsewhere.token.pid = ::getpid();
    // Asked directly on the main thread, since the refusal comes from this process and there is no
    // reply to pump for.
    auto refused = view->askRemoteElement(elsewhere, Kind::Role);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "an element that is not the guest's");

    // Once the guest is gone, questions fail at once with the reason.
    guest.kill();
    // The host learns of the guest's death a little later, so the question waits for the view's
    // end. The token used next names the right process, which makes the lost guest the only reason
    // to refuse.
    world.runUntil([&] { return view->invalidated(); });
    auto gone = view->askRemoteElement(children[kCheckBox], Kind::Role);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "the guest is gone");
    view->removeFromSuperview();
    window->orderOut();
    world.runUntilIdle();
}
