// The editor of a unit that runs in a real host process, as the application shows it: the container asks the proxy
// unit, the host shows the unit's editor in a window of its own, and that window's pixels, drawn by the host, show
// here whole; a resizable editor follows the container's size; a host that dies while the editor is shown leaves the
// container saying that its hosting service restarts.
#include "../../Wrapper/process/HostClientTest.h"
#include "FarunitClientViewController.h"
#include "NSUserDefaults+VLAU.h"
#include "VLAUEditorStatus.h"
#include "VLAUInstance.h"
#include "VLAURemoteViewCoding.h"
#include "VLAURemoteView.h"
#include "VLAURemoteViewController.h"
#include "VLAUServiceConstants.h"
#include "VLAUSubUnitEditorViews.h"
#include "VLAUView.h"
#include "VLAUXPCProtocols.h"

#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AudioToolbox/Editors/TestUnitEditors.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/WindowServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

#ifdef FARUNIT_HOST_PROGRAM
namespace {

using WrapperTestSupport::HostProcess;
using WrapperTestSupport::pumpUntil;

// What the window shows, drawn as the screen would.
platform::Result<platform::graphics::Bitmap> drawn(const platform::appkit::Window& window)
{
    const CGRect area = window.frame();
    auto bitmap = platform::graphics::Bitmap::create(int(area.size.width), int(area.size.height));
    platform::graphics::CairoDrawingContext context(*bitmap);
    platform::appkit::drawWindow(window, context, area);
    return bitmap;
}

// The test editor's backdrop, (0.16, 0.18, 0.22), in eight bits give or take the rounding.
struct Rgb {
    int red, green, blue;
};
constexpr Rgb kEditorBackdrop {41, 46, 56};
// Its knob, (0.35, 0.62, 0.95).
constexpr Rgb kEditorKnob {89, 158, 242};
constexpr bool near(int channel, int expected)
{
    return channel >= expected - 2 && channel <= expected + 2;
}

class EditorProcessTest : public WrapperTestSupport::HostClientTest {
public:
    // The colour at the middle of the editor, for a failure's message.
    uint32_t centreColour() const
    {
        auto bitmap = drawn(*m_window);
        const CGRect area = remoteView()->viewFrameInScreen();
        const CGRect frame = m_window->frame();
        const auto pixel = bitmap->pixel(
            int(CGRectGetMidX(area) - frame.origin.x), int(frame.size.height - (CGRectGetMidY(area) - frame.origin.y)));
        return uint32_t(pixel.alpha) << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue;
    }
    // Whether the drawing of the test's window has `colour` at a screen point.
    bool shows(const platform::graphics::Bitmap& bitmap, CGPoint point, Rgb colour) const
    {
        const CGRect frame = m_window->frame();
        const auto pixel = bitmap.pixel(int(point.x - frame.origin.x), int(frame.size.height - (point.y - frame.origin.y)));
        return pixel.alpha == 255 && near(pixel.red, colour.red) && near(pixel.green, colour.green)
            && near(pixel.blue, colour.blue);
    }
    // Whether the drawing of the test's window shows the editor's backdrop somewhere inside `area` (screen points).
    bool showsBackdrop(const platform::graphics::Bitmap& bitmap, CGRect area) const
    {
        for (int y = int(area.origin.y); y < int(area.origin.y + area.size.height); y += 2) {
            for (int x = int(area.origin.x); x < int(area.origin.x + area.size.width); x += 2) {
                if (shows(bitmap, CGPointMake(x, y + 1), kEditorBackdrop))
                    return true;
            }
        }
        return false;
    }


protected:
    void SetUp() override
    {
        HostClientTest::SetUp();
        // Made once the built-in units are there, so that it has its component.
        m_edit = VLAUDescriptor::unitWithUid("aufx.TnTs.edit");
        ASSERT_TRUE(platform::quartz::WindowServer::serve());
        m_edit->setEnabled(true);
        m_edit->setLastLoadError(0);
        m_edit->setHasCustomView(true);
        FarunitWrapperUnit::install();
        VLAUSubUnitEditorViews::install();
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size + 4);
        });
    }
    void TearDown() override
    {
        if (m_window) {
            m_window->close();
            m_window.reset();
        }
        m_container.reset();
        if (m_probe)
            m_probe->invalidate();
        if (m_instance)
            m_instance->destroyAudioUnit();
        m_instance.reset();
        invalidateHostConnection(m_edit);
        pumpUntil([] { return false; }, 0s);
        // Its clients gone first, the host's end is no exit of the unit's host that counts against the unit.
        m_host.reset();
        HostClientTest::TearDown();
        platform::appkit::TextField::setMeasurer(nullptr);
        m_edit->setLastLoadError(0);
    }

    // The host with its standard error kept, for the test to read.
    void startHost(const std::string& environment)
    {
        m_hostLog = (std::filesystem::path(m_folder.path()) / "host.log").string();
        m_host = HostClientTest::startHost({environment}, m_hostLog);
        ASSERT_GT(m_host->pid(), 0);
    }
    // The messages the host refused, as it reported them on its standard error.
    std::vector<std::string> droppedByHost() const
    {
        std::vector<std::string> dropped;
        std::ifstream log(m_hostLog);
        for (std::string line; std::getline(log, line);) {
            if (line.starts_with("XPC: dropped"))
                dropped.push_back(line);
        }
        return dropped;
    }

    // Whether the host serves its name within `patience`: an editor request for nothing registered is answered.
    // The connection that was answered is kept: a host whose last connection goes ends a quarter second later.
    bool serving(std::chrono::seconds patience)
    {
        using platform::dispatch::clock_control::realNow;
        const auto limit = realNow() + patience;
        while (realNow() < limit) {
            auto connection =
                platform::xpc::Connection::withMachServiceName(std::string(FarunitHostLauncherCompatBundleID));
            connection->setRemoteObjectInterface(FarunitHostXPCInterface());
            connection->resume();
            auto answered = std::make_shared<platform::dispatch::Semaphore>();
            VLAURegistration probe(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), "probe");
            connection->remoteObjectProxy().call("viewControllerForRegistrationWithRegistration:insets:completion:",
                {VLAUCodedObject(probe.encodeWithCoder()), VLAURemoteViewEncodeInsets({})},
                [answered](platform::xpc::Arguments) { answered->signal(); });
            if (answered->wait(200ms)) {
                m_probe = connection;
                return true;
            }
            connection->invalidate();
        }
        return false;
    }

    // The unit instantiated through its proxy against the host that runs; true once it answered.
    bool instantiate()
    {
        if (!serving(20s))
            return false;
        m_instance = VLAUInstance::initWithDescriptor(m_edit, std::string("editor-process"), false);
        auto answered = std::make_shared<std::atomic<int32_t>>(-1);
        const int32_t started = m_instance->instantiateAudioUnitWithSettings(std::nullopt, 48000, 2, false,
            [answered](AudioUnit, int32_t error) { *answered = error; });
        return started == 0 && pumpUntil([&] { return answered->load() != -1; }, 20s) && answered->load() == 0;
    }

    // The container in a window of its own, shown.
    void show(CGSize size)
    {
        m_container = VLAUView::create(m_instance);
        m_container->setFrame(CGRect {{0, 0}, size});
        m_window = platform::appkit::Window::create(CGRect {{120, 80}, size}, platform::appkit::kWindowStyleMaskBorderless);
        m_window->contentView()->addSubview(m_container);
        m_window->orderFront();
    }

    // What the container shows, for a failure's message.
    std::string describe() const
    {
        if (!m_container)
            return "no container";
        const auto& editor = m_container->audioUnitView();
        const auto& controller = m_container->viewController();
        return std::string("editor ") + (editor ? editor->className() : "none") + ", controller "
            + (controller ? controller->className() : "none") + (m_container->loadingView() ? ", loading" : "")
            + (m_container->isGeneric() ? ", generic" : "") + ", status \""
            + m_container->status().statusTextView()->stringValue()
            + (m_container->status().statusTextView()->isHidden() ? "\" hidden" : "\" shown");
    }

    std::shared_ptr<VLAURemoteView> remoteView() const
    {
        auto editor = m_container ? std::dynamic_pointer_cast<FarunitClientViewController>(m_container->viewController())
                                  : nullptr;
        auto remote = editor ? editor->remoteViewController() : nullptr;
        return remote ? remote->remoteView() : nullptr;
    }

    std::shared_ptr<VLAUDescriptor> m_edit;
    std::shared_ptr<VLAUInstance> m_instance;
    std::shared_ptr<VLAUView> m_container;
    std::shared_ptr<platform::appkit::Window> m_window;
    std::shared_ptr<platform::xpc::Connection> m_probe;
    std::unique_ptr<HostProcess> m_host;
    std::string m_hostLog;
};

TEST_F(EditorProcessTest, TheHostsEditorShowsWholeInTheContainerDrawnByTheHost)
{
    startHost("TONARA_AU_EDITOR_STYLE=Fixed");
    ASSERT_TRUE(instantiate()) << "the host never answered; load error " << m_edit->lastLoadError();
    show(CGSizeMake(500, 400));
    ASSERT_TRUE(pumpUntil([&] { auto remote = remoteView(); return remote && remote->hostingContent(); }, 20s))
        << "the host's editor never came: " << describe();
    auto remote = remoteView();
    EXPECT_EQ(remote->frame().size, platform::audiotoolbox::kFixedTestEditorSize);

    // What the host process drew shows here: the backdrop in the editor's corners and the knob where the editor has
    // it (64 points wide, 20 from the left and 48 from the top).
    const CGRect area = remote->viewFrameInScreen();
    const CGPoint knob {area.origin.x + 52, area.origin.y + area.size.height - 80};
    const CGPoint corners[] = {{area.origin.x + 6, area.origin.y + 6},
        {area.origin.x + area.size.width - 6, area.origin.y + 6},
        {area.origin.x + area.size.width - 6, area.origin.y + area.size.height - 6}};
    EXPECT_TRUE(pumpUntil([&] {
        auto bitmap = drawn(*m_window);
        if (!shows(*bitmap, knob, kEditorKnob))
            return false;
        for (const CGPoint& corner : corners) {
            if (!shows(*bitmap, corner, kEditorBackdrop))
                return false;
        }
        return true;
    }, 10s)) << std::hex << centreColour();
    const auto saved = std::filesystem::path(m_folder.path()) / "editor.png";
    ASSERT_TRUE(drawn(*m_window)->writePNG(saved).ok());
    EXPECT_GT(std::filesystem::file_size(saved), 0u);
    EXPECT_EQ(droppedByHost(), std::vector<std::string> {});
}

TEST_F(EditorProcessTest, AResizableEditorFromTheHostFollowsTheContainersSize)
{
    startHost("TONARA_AU_EDITOR_STYLE=Resizable");
    ASSERT_TRUE(instantiate()) << "the host never answered; load error " << m_edit->lastLoadError();
    show(CGSizeMake(500, 400));
    ASSERT_TRUE(pumpUntil([&] { auto remote = remoteView(); return remote && remote->hostingContent(); }, 20s))
        << "the host's editor never came: " << describe();
    auto remote = remoteView();
    // The host's pixels fill the whole remote view, which keeps the editor's size in the host (its fitting size, its
    // minimum):
    // the backdrop shows in all four corners, not only somewhere inside.
    const auto fillsRemoteView = [&] {
        const CGRect area = remote->viewFrameInScreen();
        const CGPoint corners[] = {{area.origin.x + 6, area.origin.y + 6},
            {area.origin.x + area.size.width - 6, area.origin.y + 6}, {area.origin.x + 6, area.origin.y + area.size.height - 6},
            {area.origin.x + area.size.width - 6, area.origin.y + area.size.height - 6}};
        auto bitmap = drawn(*m_window);
        for (const CGPoint& corner : corners) {
            if (!shows(*bitmap, corner, kEditorBackdrop))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(pumpUntil([&] { return showsBackdrop(*drawn(*m_window), remote->viewFrameInScreen()); }, 10s))
        << std::hex << centreColour();
    // A second or so for the container's fit to the screen, which once squeezed the editor to 40 × 40.
    pumpUntil([] { return false; }, 1s);
    EXPECT_EQ(remote->frame().size, CGSizeMake(platform::audiotoolbox::kResizableTestEditorMinimumWidth,
                                         platform::audiotoolbox::kResizableTestEditorMinimumHeight));
    EXPECT_TRUE(pumpUntil(fillsRemoteView, 10s)) << std::hex << centreColour();
    // The sizing policy the host found went to the settings this test gave it, where the next test's host, with an
    // editor of another style under the same unit, does not take it for its own.
    EXPECT_TRUE(std::filesystem::exists(hostSettings() / "tonara" / "defaults" / (std::string(kVLAUSuiteName) + ".plist")));

    // A larger container: the resizable editor grows with it, as far as its own limits let it.
    const CGSize before = remote->frame().size;
    m_window->setContentSize(CGSizeMake(700, 560));
    m_container->setFrameSize(CGSizeMake(700, 560));
    EXPECT_TRUE(pumpUntil([&] {
        auto now = remoteView();
        return now && now->frame().size.width > before.width && now->frame().size.height > before.height;
    }, 10s)) << before.width << " × " << before.height;
    EXPECT_LE(remote->frame().size.width, platform::audiotoolbox::kResizableTestEditorMaximumWidth);
    // The geometry changes went to the host with their fences, and none was refused there.
    EXPECT_EQ(droppedByHost(), std::vector<std::string> {});
}

TEST_F(EditorProcessTest, AHostThatDiesWhileTheEditorIsShownLeavesTheContainerSayingItsServiceRestarts)
{
    startHost("TONARA_AU_CRASH_STEP=EditorOpen");
    // Posted on the main queue, which this test serves.
    int invalidations = 0;
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(
        VLAUInstanceInvalidatedNotification, nullptr, nullptr, [&](const auto&) { ++invalidations; });
    ASSERT_TRUE(instantiate()) << "the host never answered; load error " << m_edit->lastLoadError();
    show(CGSizeMake(500, 400));
    // The editor crashes the host as it comes into the host's window.
    EXPECT_TRUE(m_host->waitForEnd(20s)) << "the host lives on";
    ASSERT_TRUE(pumpUntil([&] {
        const auto& line = m_container->status().statusTextView();
        return line && !line->isHidden();
    }, 20s)) << "no status line: " << describe() << ", invalidations " << invalidations;
    EXPECT_EQ(m_container->status().statusTextView()->stringValue(), VLAUEditorStatusRestartingText);
    EXPECT_GE(invalidations, 1) << "the instance hears that its host went";
    EXPECT_FALSE(remoteView() && remoteView()->hostingContent()) << "nothing of the dead host shows";
}

} // namespace
#endif
