// ThemeApplication: the chosen accent and appearance pushed into the theme centre and the toolkit, and every window repainted with them.
#include "ThemeApplication.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Publisher.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"

#include "AppActivity.h"
#include "MWAppThemeCenter.h"
#include "PXNodeUI.h"
#include "QXAssets.h"
#include "QXColor.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMenuItemHostingView.h"
#include "QXView.h"
#include "TNVoiceOver.h"

#include "ParameterViewStyleTables.h"
#include "ThemeColours.h"

using platform::foundation::Value;
using platform::graphics::Color;
using platform::graphics::ColorSpace;

namespace {

ThemeApplication::Counts& countsStore()
{
    static ThemeApplication::Counts counts;
    return counts;
}

// The toolkit's colours are Display P3 components, as its hex values are.
QXColor toolkitColour(const Color& color)
{
    const Color p3 = color.converted(ColorSpace::DisplayP3).value_or(Color::displayP3(0, 0, 0));
    return QXColor {p3.red, p3.green, p3.blue, p3.alpha};
}

void merge(const MarkupDictionary& dictionary, const char* what)
{
    if (auto merged = QXInfo::mergeInfoDictionary(Value(dictionary)); !merged)
        platform::foundation::systemLog(std::string("Theme: the ") + what + " could not be merged: " + merged.error().message);
}

void mergeOncePerProcess(const Color& accent)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        ++countsStore().onceMerges;
        merge(parameterViewStyleTables(), "parameter view's style tables");
        if (auto bundle = platform::foundation::Bundle::mainBundle())
            (void)QXAssets::loadAssetsFromBundle(bundle->bundlePath().string());
        merge(themeColorSheet(accent), "colour sheet");
    });
}

std::vector<platform::combine::AnyCancellable>& themeObservers()
{
    static auto& observers = *new std::vector<platform::combine::AnyCancellable>;
    return observers;
}

std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>>& themeNoticeObservers()
{
    static auto& observers = *new std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>>;
    return observers;
}

bool& increaseContrastSeen()
{
    static bool seen = isIncreaseContrastOn();
    return seen;
}

} // namespace

std::string ThemeApplication::appearanceModeName()
{
    return MWAppThemeCenter::sharedCenter().themeInUse() == MWAppThemeDark ? "darkMode" : "lightMode";
}

void ThemeApplication::applySelectedAppColor()
{
    auto& center = MWAppThemeCenter::sharedCenter();
    center.objectWillChange().send(platform::combine::Void {});
    const size_t index
        = selectedAppColorIndex(platform::defaults::standardUserDefaults()->objectForKey(kSelectedAppColorKey));
    const Color color = appColorOptions()[index].color();
    center.setTintColor(color);
    center.setLightModeAccent(color);
    center.setDarkModeAccent(color);
    center.setFollowSystemAccent(false);
    applyTheme();
    installThemeObservers();
}

void ThemeApplication::applyTheme()
{
    (void)PXNodeUI::shared();
    updateAppearanceMode(false);
    const Color accent = MWAppThemeCenter::sharedCenter().accentForCurrentTheme();
    mergeOncePerProcess(accent);
    QXColor::adjustColorsNamed({"accent"}, toolkitColour(accent));
    QXColor::adjustColorsNamed({"menuHighlightContent"}, toolkitColour(menuHighlightContentColor(accent)));
    platform::observation::NotificationCenter::defaultCenter().post(QXThemeDidChangeNotification);
    refreshThemedViews();
}

bool ThemeApplication::updateAppearanceMode(bool post)
{
    const std::string mode = appearanceModeName();
    const bool increase = platform::appkit::Workspace::shared().accessibilityDisplayShouldIncreaseContrast();
    const bool contrastChanged = increase != increaseContrastSeen();
    if (contrastChanged) {
        increaseContrastSeen() = increase;
        setIncreaseContrastOn(increase);
    }
    if (!contrastChanged && QXInfo::appearanceStyles() == QXInfo::Styles {mode})
        return false;
    QXInfo::setAppearanceMode(mode);
    if (post) {
        platform::observation::NotificationCenter::defaultCenter().post(QXThemeDidChangeNotification);
        refreshThemedViews();
    }
    return true;
}

void ThemeApplication::refreshThemedViews()
{
    ++countsStore().refreshes;
    for (const auto& window : platform::appkit::applicationWindows()) {
        auto content = window->contentView();
        auto root = content && content->superview() ? content->superview() : content;
        if (!root)
            continue;
        vlForViewAndSubviews(*root, [](platform::appkit::View& view) {
            auto* helper = vlHelperMaybe(view);
            if (!helper)
                return;
            helper->forceFullUpdate();
            helper->updateView();
            if (auto* markup = dynamic_cast<QXView*>(&view))
                markup->vlSetNeedsDisplay();
        });
    }
}

void ThemeApplication::installThemeObservers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ++countsStore().observerInstalls;
        const auto reapply = [] { ThemeApplication::updateAppearanceMode(true); };
        themeObservers().push_back(platform::combine::combineLatest(AppActivity::shared()->appActive.publisher(),
            TNVoiceOverState::shared()->active.publisher())
                                       .receiveOn(platform::dispatch::Queue::main())
                                       .sink([reapply](const std::tuple<bool, bool>&) { reapply(); }));
        themeNoticeObservers().push_back(platform::appkit::Workspace::shared().notificationCenter().addObserver(
            platform::appkit::WorkspaceAccessibilityDisplayOptionsDidChangeNotification, nullptr,
            platform::dispatch::Queue::main(), [reapply](const auto&) { reapply(); }));
    });
}

ThemeApplication::Counts ThemeApplication::counts()
{
    return countsStore();
}
