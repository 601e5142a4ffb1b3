// VLAURemoteViewRendezvousAcrossProcessesTests: a panel a guest opens in another process, on that process's own
// timer, shown here in a host window of its own at the guest's virtual time, and closed through the guest.
#include "VLAURemoteView.h"
#include "VLAURemoteViewController.h"
#include "VLAURemoteViewRendezvous.h"
#include "VLAURemoteViewService.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "../RemoteViewService/GreenGuestSupport.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/ClockLink.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/QuartzCore/WindowServer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::testing::ClockLink;

namespace {

constexpr auto kPanelDelay = 250ms;

// Opens a closable panel a while after its host associated, as an editor opens its settings.
class PanelController : public platform::appkit::ViewController, public VLAURemoteGuestViewControllerHooks {
public:
    void loadView() override { setView(platform::appkit::View::create(CGRectMake(0, 0, 120, 80))); }
    void remoteViewDidAssociate() override
    {
        platform::dispatch::Queue::main()->after(kPanelDelay, [] {
            static auto* panel = new std::shared_ptr<VLAURemoteGuestWindow>(VLAURemoteGuestWindow::createServiceWindow(
                CGRectMake(300, 300, 160, 100),
                platform::appkit::kWindowStyleMaskTitled | platform::appkit::kWindowStyleMaskClosable, true));
            (*panel)->orderFront();
        });
    }
};

int servePanelGuest(const std::string& name)
{
    platform::testing::World world;
    auto follower = ClockLink::follow(world);
    if (!follower)
        return 4;
    VLAURemoteViewServiceMarshal::registerViewControllerClass("PanelController",
        [] { return std::make_shared<PanelController>(); });
    return green_guest::offerOpenService(name, [&] { follower->run(); });
}

const RemoteTestSupport::Roles kRoles {{"panel-guest", servePanelGuest}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

} // namespace

TEST(RendezvousAcrossProcesses, APanelTheGuestOpensOnItsOwnTimerShowsHereAtItsTimeAndClosesThroughIt)
{
    (void)kRolesInstalled;
    RemoteTestSupport::Directory directory;
    platform::testing::World world;
    ClockLink link(world);
    ASSERT_TRUE(platform::quartz::WindowServer::serve());
    const std::string name = "com.velmora.test.rendezvous.panel";
    RemoteTestSupport::Peer guest("panel-guest", name);
    ASSERT_TRUE(guest.ready());
    VLAURemoteViewInstallRendezvous();

    auto window = platform::appkit::Window::create(CGRectMake(50, 50, 400, 300), platform::appkit::WindowStyleMask(0));
    window->orderFront();
    bool connected = false;
    auto controller = VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(
        "PanelController", name, [&](auto, auto error) { connected = !error; });
    auto view = controller->remoteView();
    view->setFrame(CGRectMake(40, 40, 120, 80));
    window->contentView()->addSubview(view);
    world.runUntil([&] { return connected && view->hostingContent(); });
    world.runUntilIdle();
    auto* rendezvous = dynamic_cast<VLAURemoteViewRendezvous*>(view->rendezvousWindows());
    ASSERT_TRUE(rendezvous);

    // Virtual time has not moved since the guest associated: its panel is due 250 ms from now.
    const auto associated = world.now();
    world.advance(kPanelDelay - 1ms);
    EXPECT_TRUE(rendezvous->records().empty()) << "the guest's timer has not fired yet";
    ASSERT_TRUE(world.advanceUntil([&] { return !rendezvous->records().empty(); }, 1ms));
    auto record = rendezvous->records().begin()->second;
    EXPECT_EQ(record->parameters.kind, int64_t(VLAURendezvousKind::FreeStanding));
    EXPECT_TRUE(record->window->guestClosable());
    // Shown once the panel's own content arrives over its own connection, well before the 1 s fallback.
    world.runUntil([&] { return record->window->isVisible(); });
    EXPECT_EQ(world.now() - associated, kPanelDelay) << "at the guest's virtual time, with no fallback waited for";
    EXPECT_FALSE(record->show);

    // Closing asks the guest, which closes its panel and so ends the rendezvous.
    record->window->performClose();
    world.runUntil([&] { return rendezvous->records().empty(); });
    EXPECT_TRUE(record->ended);
    EXPECT_FALSE(record->window->isVisible());
    world.advance(2s);
    EXPECT_TRUE(guest.isRunning()) << "the guest lives on without its panel";
    EXPECT_EQ(link.followers(), 1);

    controller->disconnect();
    view->removeFromSuperview();
    window->orderOut();
    guest.kill();
    world.runUntilIdle();
}
