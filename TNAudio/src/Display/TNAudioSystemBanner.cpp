// TNAudioSystemBanner: the presenter choice, the panel, placement, the automatic hide with its keep-alive, and hiding.
#include "TNAudioSystemBanner.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "HDXInstalledSlot.h"
#include "OSDFrame.h"
#include "OwnVolumeBannerPresenter.h"
#include "SystemVolumeBannerPresenter.h"
#include "TNAudioDebugLog.h"
#include "TNAudioStandardDefaults.h"
#include "TNBannerUIBannerLayout.h"
#include "TNOSDPanel.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/HostingView.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/Displays.h"
#include "platform/System/PrivateSymbols.h"

using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::Panel;
using platform::appkit::Screen;
using platform::appkit::Window;
using platform::dispatch::Queue;
using platform::system::PrivateSymbols;
namespace systembannerui = platform::appkit::systembannerui;

namespace {

// The first check of the pointer comes this long after the latest show; while the pointer or a
// button holds the banner, checks repeat at the shorter interval below.
constexpr auto kHideDelay = 1000ms;
constexpr auto kKeepAliveInterval = 250ms;
// Above the menu bar and the status items, below the screen saver.
constexpr platform::appkit::WindowLevel kBannerLevel = 2006;
constexpr platform::appkit::WindowCollectionBehavior kBannerCollectionBehavior = 0x40052;

bool decideSystemBanner()
{
    // The user default wins before any symbol is looked up, and its case is not logged.
    if (TNAudioDefaultsBool("TNDisableSystemVolumeBanner"))
        return false;
    // Creating, presenting, viewing and dismissing must all be possible, and one of the two volume
    // factories must exist because an unmuted banner needs one. The mute factory is optional, as
    // SystemVolumeBannerPresenter can show a muted state through a volume factory.
    const bool complete = PrivateSymbols::isExported(systembannerui::kPresenterClassSymbol)
        && PrivateSymbols::isExported(systembannerui::kPresentSymbol)
        && PrivateSymbols::isExported(systembannerui::kMakeBannerViewSymbol)
        && PrivateSymbols::isExported(systembannerui::kDismissSymbol)
        && (PrivateSymbols::isExported(systembannerui::kVolumeFactorySymbol)
            || PrivateSymbols::isExported(systembannerui::kVolumeWithEditingFactorySymbol));
    if (!complete)
        TNAudioDebugLog([] { return std::string("TNAudioSystemBanner - SystemBannerUI core methods missing, using TNBannerUI"); });
    return complete;
}

TNAudioSystemBanner::Placement& placement()
{
    static auto* installed = new TNAudioSystemBanner::Placement;   // Never destroyed: a show may run at exit.
    return *installed;
}

} // namespace

// One scheduled hide, shared by the banner and its queued blocks. A queued block is not taken
// back; it reads this flag when it runs and gives up if it is set. Both sides run on the main
// queue, so a plain bool is enough.
struct TNAudioSystemBanner::HideTask {
    bool cancelled = false;
};

namespace {

// Never destroyed: tasks and monitors may still look for the banner while the process exits.
struct SharedBanner {
    std::mutex lock;
    std::optional<bool> usesSystemBanner;   // Guarded by lock.
    HDXInstalledSlot<TNAudioSystemBanner> banner;
};

SharedBanner& sharedBanner()
{
    static auto* shared = new SharedBanner;
    return *shared;
}

} // namespace

bool TNAudioSystemBanner::usesSystemBanner()
{
    SharedBanner& shared = sharedBanner();
    std::lock_guard lock(shared.lock);
    // Decided while the lock is held, so two first callers can't both probe, and the answer then
    // stays until resetShared().
    if (!shared.usesSystemBanner)
        shared.usesSystemBanner = decideSystemBanner();
    return *shared.usesSystemBanner;
}

std::shared_ptr<TNAudioSystemBanner> TNAudioSystemBanner::shared()
{
    // Settled before the slot is asked, so the factory below never takes the lock that guards the
    // decision.
    const bool system = usesSystemBanner();
    return sharedBanner().banner.getOrInstall([system] {
        return std::make_shared<TNAudioSystemBanner>(PassKey{},
            system ? std::shared_ptr<VolumeBannerPresenting>(std::make_shared<SystemVolumeBannerPresenter>())
                   : std::shared_ptr<VolumeBannerPresenting>(std::make_shared<OwnVolumeBannerPresenter>()));
    });
}

void TNAudioSystemBanner::resetShared()
{
    SharedBanner& shared = sharedBanner();
    {
        // The lock covers the decision only and is released before the slot is touched.
        std::lock_guard lock(shared.lock);
        shared.usesSystemBanner.reset();
    }
    shared.banner.install(nullptr);
}

// The cast reads the member m_presenter because the parameter has already been moved from. That
// relies on m_presenter being declared before m_presenterIsSystem in the class.
TNAudioSystemBanner::TNAudioSystemBanner(PassKey, std::shared_ptr<VolumeBannerPresenting> presenter)
    : m_presenter(std::move(presenter))
    , m_presenterIsSystem(dynamic_cast<SystemVolumeBannerPresenter*>(m_presenter.get()) != nullptr)
{
}

void TNAudioSystemBanner::setPlacement(Placement newPlacement)
{
    placement() = std::move(newPlacement);
}

std::shared_ptr<Panel> TNAudioSystemBanner::panel() const
{
    return m_panel;
}

// The common path of show() and refresh(): turns the caller's device data into what a presenter
// takes, without touching the panel or the hide timer.
void TNAudioSystemBanner::present(bool isMuted, const std::string& deviceName, const std::optional<std::string>& symbolName,
    const std::optional<platform::graphics::Image>& icon, double volume, VolumeChanged onVolumeChanged)
{
    std::optional<platform::graphics::Image> deviceImage;
    // The symbol comes first; the icon is used when there is no symbol name or the name yields no
    // image.
    if (symbolName)
        deviceImage = platform::graphics::Image::systemSymbol(*symbolName);
    if (!deviceImage)
        deviceImage = icon;
    std::optional<std::string> displayName;
    if (!deviceName.empty())
        displayName = deviceName;
    // The caller hears of the user's change later, never from inside the banner's own event handling.
    auto valueChanged = [onVolumeChanged = std::move(onVolumeChanged)](double value, double) {
        // The callback is copied into the queued block, so a change already on its way still
        // arrives after a new present() has replaced this closure.
        Queue::main()->async([onVolumeChanged, value] {
            if (onVolumeChanged)
                onVolumeChanged(value);
        });
    };
    m_presenter->present(isMuted, std::move(displayName), std::move(deviceImage), volume, std::move(valueChanged));
}

void TNAudioSystemBanner::show(bool isMuted, const std::string& deviceName, const std::optional<std::string>& symbolName,
    const std::optional<platform::graphics::Image>& icon, double volume, VolumeChanged onVolumeChanged)
{
    // The content is handed over before the panel's view is made or measured, so place() asks for
    // a size only after the presenter has the new content.
    present(isMuted, deviceName, symbolName, icon, volume, std::move(onVolumeChanged));
    const auto panel = ensurePanel();
    // While the banner is up, another show replaces the content and restarts the hide, but the
    // panel keeps its position and the generation stays the same.
    if (!m_isShowing) {
        m_isShowing = true;
        // Marks a new showing so that the completion of an earlier hide no longer matches. If
        // hide() ran at generation 1 and a show follows before the animation ends, the count is 2
        // and the old completion leaves the panel on screen.
        ++m_generation;
        // Placed before it is ordered front, so the panel doesn't first appear at its previous
        // position.
        place(bannerSize());
        panel->setAlphaValue(1.0);
        panel->setLevel(kBannerLevel);
        panel->orderFrontRegardless();
        installMouseDownMonitor();
    }
    scheduleHide();
}

void TNAudioSystemBanner::refresh(bool isMuted, const std::string& deviceName, const std::optional<std::string>& symbolName,
    const std::optional<platform::graphics::Image>& icon, double volume, VolumeChanged onVolumeChanged)
{
    if (!m_isShowing)
        return;
    // The hide timer is left alone, so a refresh doesn't keep the banner up any longer.
    present(isMuted, deviceName, symbolName, icon, volume, std::move(onVolumeChanged));
}

std::shared_ptr<Panel> TNAudioSystemBanner::ensurePanel()
{
    // The panel is made once and reused; hiding only orders it out.
    if (m_panel)
        return m_panel;
    const CGSize size = TNBannerUI::BannerLayout::kViewSize;
    // The origin is provisional, as place() sets the real frame. The non-activating style lets the
    // user work the slider without activating this application.
    auto panel = Window::create<TNAudioOSD::TNOSDPanel>(CGRectMake(0, 0, size.width, size.height),
        platform::appkit::kWindowStyleMaskNonactivatingPanel, TNAudioOSD::TNOSDPanel::Backing::Buffered, true);
    // A panel hides by default when its application is inactive, which is when a volume banner is
    // often needed.
    panel->setHidesOnDeactivate(false);
    panel->setExcludedFromWindowsMenu(true);
    // With a clear background and no window shadow, only what the content view draws can be seen
    // around the box.
    panel->setOpaque(false);
    panel->setBackgroundColor(platform::graphics::Color::clear());
    panel->setHasShadow(false);
    panel->setCollectionBehavior(kBannerCollectionBehavior);
    panel->setAccessibilityElement(false);
    panel->setAccessibilityHidden(true);

    // The main display's number stands in when there is no main screen, its description has no
    // screen number or the number isn't an integer. The view is made once, for the display found
    // at this first show.
    int64_t displayID = CGMainDisplayID();
    if (auto screen = Screen::mainScreen()) {
        if (const auto* number = screen->deviceDescription().find(platform::appkit::kScreenNumberKey)) {
            if (auto value = number->integerValue())
                displayID = *value;
        }
    }
    panel->setContentView(m_presenter->makeView(displayID));
    m_panel = panel;
    return m_panel;
}

CGSize TNAudioSystemBanner::bannerSize() const
{
    // Needs m_panel, which show() ensures first. Only the framework's view is asked for its size,
    // and a fitting size with an empty side is passed over for the fixed one.
    if (m_presenterIsSystem) {
        if (auto hosting = std::dynamic_pointer_cast<platform::appkit::HostingView>(m_panel->contentView())) {
            const CGSize fitting = hosting->fittingSize();
            if (fitting.width > 0 && fitting.height > 0)
                return fitting;
        }
    }
    return TNBannerUI::BannerLayout::kViewSize;
}

void TNAudioSystemBanner::place(CGSize size)
{
    const auto& place = placement();
    // An empty placement function means the standard place from OSDFrame.
    auto frame = place ? place(size) : OSDFrame(size);
    // Without a frame the panel keeps the one it had, and the show carries on.
    if (!frame) {
        TNAudioDebugLog([&] { return "TNAudioSystemBanner - failed to place banner: " + frame.error().message; });
        return;
    }
    m_panel->setFrame(*frame, false);
}

void TNAudioSystemBanner::scheduleHide()
{
    // Cancelling the earlier task is what restarts the delay: with shows at 0 ms and 600 ms, the
    // first block does nothing at 1000 ms and the first real check comes at about 1600 ms.
    if (m_hideTask)
        m_hideTask->cancelled = true;
    auto task = std::make_shared<HideTask>();
    m_hideTask = task;
    // The block holds its own task strongly, so it can still read the flag after m_hideTask has
    // been replaced or reset.
    Queue::main()->after(kHideDelay, [weak = weak_from_this(), task] {
        if (task->cancelled)
            return;
        if (auto self = weak.lock())
            self->checkKeepAlive(task);
    });
}

void TNAudioSystemBanner::checkKeepAlive(std::shared_ptr<HideTask> task)
{
    // Polls until the pointer lets go. If the pointer leaves the box 1100 ms after the show, the
    // check at 1000 ms holds the banner and the one at about 1250 ms hides it.
    if (pointerKeepsBannerUp()) {
        // The same task is passed along, so a new show or a hide ends this chain of checks too.
        Queue::main()->after(kKeepAliveInterval, [weak = weak_from_this(), task] {
            if (task->cancelled)
                return;
            if (auto self = weak.lock())
                self->checkKeepAlive(task);
        });
        return;
    }
    hide();
}

bool TNAudioSystemBanner::pointerKeepsBannerUp() const
{
    if (!m_panel || !m_panel->isVisible())
        return false;
    const CGPoint origin = m_panel->frame().origin;
    const CGRect box = TNBannerUI::BannerLayout::kBoxInPanel;
    // Both rectangles have a bottom-left origin, so a plain shift is enough: a panel at (100, 700)
    // has its box at (130, 775), 292 by 64.
    const CGRect boxOnScreen = CGRectOffset(box, origin.x, origin.y);
    // A button held anywhere counts, so a slider drag that strays outside the box doesn't lose the
    // banner.
    return CGRectContainsPoint(boxOnScreen, Event::mouseLocation()) || Event::pressedMouseButtons() != 0;
}

void TNAudioSystemBanner::installMouseDownMonitor()
{
    // Keeps to one monitor, since a second would overwrite the handle needed to remove the first.
    if (m_mouseDownMonitor)
        return;
    // A global monitor gets only events bound for other applications, so a click on the banner
    // itself doesn't end up here.
    m_mouseDownMonitor = Event::addGlobalMonitorForEventsMatchingMask(platform::appkit::kEventMaskLeftMouseDown,
        [weak = weak_from_this()](const Event&) {
            if (auto self = weak.lock())
                self->hide();
        });
}

void TNAudioSystemBanner::removeMouseDownMonitor()
{
    if (!m_mouseDownMonitor)
        return;
    Event::removeMonitor(m_mouseDownMonitor);
    // Clearing the handle lets the next show install a monitor again.
    m_mouseDownMonitor.reset();
}

void TNAudioSystemBanner::hide()
{
    if (!m_isShowing)
        return;
    // Cleared before the dismissal because its completion tests this flag, and so that a repeated
    // hide() returns early.
    m_isShowing = false;
    if (m_hideTask) {
        m_hideTask->cancelled = true;
        m_hideTask.reset();
    }
    removeMouseDownMonitor();
    const int generation = m_generation;
    const bool dismissing = m_presenter->dismiss([weak = weak_from_this(), generation] {
        // Queued even if the presenter completes inside dismiss(), so the test below runs after
        // hide() has returned.
        Queue::main()->async([weak, generation] {
            auto self = weak.lock();
            // The panel goes only if this is still the same showing and it is still hidden; a show
            // in between has changed both.
            if (self && self->m_generation == generation && !self->m_isShowing && self->m_panel)
                self->m_panel->orderOut();
        });
    });
    // False means there is no dismissal to wait for, so the panel goes right away.
    if (!dismissing && m_panel)
        m_panel->orderOut();
}
