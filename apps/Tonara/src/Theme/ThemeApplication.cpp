// ThemeApplication: the chosen accent and appearance pushed into the theme centre and the toolkit, and every window repainted with them.
#include "ThemeApplication.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Publisher.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"

#include "AppActivity.h"
#include "MWAppThemeCenter.h"
#include "PXNodeUI.h"
#include "QXAssets.h"
#include "QXCaarLayer.h"
#include "QXColor.h"
#include "QXElement.h"
#include "QXImage.h"
#include "QXImagePainter.h"
#include "QXInfo.h"
#include "QXMarkupPalette.h"
#include "QXMenuItemHostingView.h"
#include "QXView.h"
#include "TNVoiceOver.h"

#include "ParameterViewStyleTables.h"
#include "ThemeColours.h"

using platform::foundation::Value;
using platform::graphics::Color;
using platform::graphics::ColorSpace;
using platform::graphics::Image;

namespace {

// One set of counters for the process, handed out by reference so that the functions below can
// increment it in place.
ThemeApplication::Counts& countsStore()
{
    static ThemeApplication::Counts counts;
    return counts;
}

// The toolkit's colours are Display P3 components, as its hex values are.
QXColor toolkitColour(const Color& color)
{
    // A colour that cannot be converted becomes black, so callers always get a usable colour.
    const Color p3 = color.converted(ColorSpace::DisplayP3).value_or(Color::displayP3(0, 0, 0));
    return QXColor {p3.red, p3.green, p3.blue, p3.alpha};
}

// A failed merge is logged under the name in `what` and otherwise ignored, so the steps after it
// still run.
void merge(const MarkupDictionary& dictionary, const char* what)
{
    if (auto merged = QXInfo::mergeInfoDictionary(Value(dictionary)); !merged)
        platform::foundation::systemLog(std::string("Theme: the ") + what + " could not be merged: " + merged.error().message);
}

// Only the accent of the first call reaches the colour sheet. On later calls the argument has no
// effect here, and applyTheme() changes the named colours instead.
void mergeOncePerProcess(const Color& accent)
{
    static std::once_flag once;
    // A merge that merely logs its failure still completes the call, so it isn't tried again in
    // this process.
    std::call_once(once, [&] {
        ++countsStore().onceMerges;
        merge(parameterViewStyleTables(), "parameter view's style tables");
        if (auto bundle = platform::foundation::Bundle::mainBundle())
            (void)QXAssets::loadAssetsFromBundle(bundle->bundlePath().string());
        // The toolkit's own named colours and template images, which the colour sheet's entries build on.
        registerNamedColourPalette();
        merge(themeColorSheet(accent), "colour sheet");
    });
}

// Allocated and never freed, so no destructor cancels the subscriptions while the process exits.
std::vector<platform::combine::AnyCancellable>& themeObservers()
{
    static auto& observers = *new std::vector<platform::combine::AnyCancellable>;
    return observers;
}

// Kept for the whole process in the same way; these are the tokens of the notification observers,
// as opposed to the publisher subscriptions above.
std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>>& themeNoticeObservers()
{
    static auto& observers = *new std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>>;
    return observers;
}

// One repaint's flush of tinted images: each image drawn once with each throwaway tint into a single pixel, which
// makes the tinted forms kept for it anew in the theme's colours. An image is flushed at most once per pass, however
// many painters share it.
class QXImageTintFlush {
public:
    // Can be called repeatedly in one pass: `m_flushed` carries over from call to call. If no
    // bitmap can be made, the rest of the list is given up and the refresh goes on without
    // flushing.
    void flush(const std::vector<Image>& images)
    {
        for (const Image& image : images) {
            // Images are values; equal ones share their bitmap or drawing, which is what is flushed.
            if (std::find(m_flushed.begin(), m_flushed.end(), image) != m_flushed.end())
                continue;
            m_flushed.push_back(image);
            auto* context = this->context();
            if (!context)
                return;
            const QXImage drawn(platform::appkit::SymbolImage::plain(image));
            // Makes the one-pixel context current for the two draws and restores the previous one
            // when the iteration ends.
            platform::graphics::GraphicsContext::Scope scope(m_context);
            for (const Color& tint : {Color::sRGB(0, 0, 0, 1), Color::sRGB(1, 1, 1, 1)})
                drawn.drawInRect(CGRectMake(0, 0, 1, 1), tint, 0);
            // Counts images, not draws: three new images add 3, although six draws were made.
            ++countsStore().imageFlushes;
        }
    }

    // The images of an element's tinted image painters.
    void flushTintedPainters(QXElement& helper)
    {
        // Collected first and flushed afterwards, so the painter cache is not being walked while
        // images are drawn.
        std::vector<Image> images;
        for (const auto& [key, painter] : helper.cachedPainters()) {
            auto* imagePainter = dynamic_cast<QXImagePainter*>(painter.get());
            // Painters of other kinds and image painters without a tint have no tinted form to
            // renew.
            if (!imagePainter || !imagePainter->tintColor)
                continue;
            if (auto image = imagePainter->image())
                images.push_back(*image);
        }
        flush(images);
    }

private:
    // Made at the first image that needs it, so a pass without tinted images allocates nothing.
    // After a failure `m_context` stays null, and the next call tries again.
    platform::graphics::GraphicsContext* context()
    {
        if (!m_context) {
            auto bitmap = platform::graphics::Bitmap::create(1, 1);
            if (!bitmap)
                return nullptr;
            // Moved to the heap so that the bitmap keeps its address for as long as the context
            // draws into it.
            m_bitmap = std::make_unique<platform::graphics::Bitmap>(std::move(*bitmap));
            m_context = platform::graphics::GraphicsContext::withBitmap(*m_bitmap);
        }
        return m_context.get();
    }

    std::vector<Image> m_flushed;
    std::unique_ptr<platform::graphics::Bitmap> m_bitmap;
    // Declared after `m_bitmap` and therefore released before it.
    std::shared_ptr<platform::graphics::GraphicsContext> m_context;   // Draws into m_bitmap.
};

// Archive layers re-apply their painters, their elements' tinted images flushed; depth first, sublayers in order.
void refreshLayers(const std::shared_ptr<platform::quartz::Layer>& layer, QXImageTintFlush& flush)
{
    if (!layer)
        return;
    if (auto* caar = dynamic_cast<QXCaarLayer*>(layer.get())) {
        // Flushed before applyPainter(), so that the painter finds the tinted images already
        // renewed when it draws.
        if (QXElement* helper = caar->helper())
            flush.flushTintedPainters(*helper);
        // Layer actions are off for this transaction, so the new contents appear at once and don't
        // fade in.
        platform::quartz::Transaction::begin();
        platform::quartz::Transaction::setDisableActions(true);
        caar->applyPainter();
        platform::quartz::Transaction::commit();
    }
    // A copy: re-applying a painter replaces an archive layer's sublayers.
    const auto sublayers = layer->sublayers();
    for (const auto& sublayer : sublayers)
        refreshLayers(sublayer, flush);
}

// The contrast setting last acted upon. It starts from isIncreaseContrastOn() at the first call,
// so the first comparison in updateAppearanceMode() already notices a system setting that differs
// from it.
bool& increaseContrastSeen()
{
    static bool seen = isIncreaseContrastOn();
    return seen;
}

} // namespace

// Any theme other than the dark one counts as light.
std::string ThemeApplication::appearanceModeName()
{
    return MWAppThemeCenter::sharedCenter().themeInUse() == MWAppThemeDark ? "darkMode" : "lightMode";
}

void ThemeApplication::applySelectedAppColor()
{
    auto& center = MWAppThemeCenter::sharedCenter();
    // Sent ahead of the setters, as Combine expects of objectWillChange: subscribers hear of the
    // change before the values move.
    center.objectWillChange().send(platform::combine::Void {});
    // The stored object goes in as it is, whatever its type or if absent. The index is used
    // without a further check, so selectedAppColorIndex() has to return one within
    // appColorOptions().
    const size_t index
        = selectedAppColorIndex(platform::defaults::standardUserDefaults()->objectForKey(kSelectedAppColorKey));
    const Color color = appColorOptions()[index].color();
    center.setTintColor(color);
    center.setLightModeAccent(color);
    center.setDarkModeAccent(color);
    center.setFollowSystemAccent(false);
    applyTheme();
    // Comes after applyTheme(), so that no observer can trigger a repaint before the tables and
    // colours have been merged.
    installThemeObservers();
}

void ThemeApplication::applyTheme()
{
    (void)PXNodeUI::shared();
    // Passes false because this function posts the notice and repaints itself at the end; with
    // true, a changed mode would do both twice.
    updateAppearanceMode(false);
    const Color accent = MWAppThemeCenter::sharedCenter().accentForCurrentTheme();
    mergeOncePerProcess(accent);
    // Runs on every application, the first included, since this is how a later accent gets past
    // the once-only merge. The menu highlight's content colour is derived from the accent and has
    // to follow it.
    QXColor::adjustColorsNamed({"accent"}, toolkitColour(accent));
    QXColor::adjustColorsNamed({"menuHighlightContent"}, toolkitColour(menuHighlightContentColor(accent)));
    // Posted once the colours are in place and before the repaint, so observers of the notice can
    // bring their own state up to date first.
    platform::observation::NotificationCenter::defaultCenter().post(QXThemeDidChangeNotification);
    refreshThemedViews();
}

// Safe to call as often as wanted: with an unchanged mode and contrast it returns false without a
// notice or repaint.
bool ThemeApplication::updateAppearanceMode(bool post)
{
    const std::string mode = appearanceModeName();
    const bool increase = platform::appkit::Workspace::shared().accessibilityDisplayShouldIncreaseContrast();
    const bool contrastChanged = increase != increaseContrastSeen();
    if (contrastChanged) {
        increaseContrastSeen() = increase;
        setIncreaseContrastOn(increase);
    }
    // A contrast change alone is enough to go on. With "darkMode" already in place and the
    // contrast setting just switched, the mode is set again to the same name and the result is
    // true.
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
    // One flush object serves the named images, the views and the layers, so an image used in all
    // three is still drawn anew just once in this pass.
    QXImageTintFlush flush;
    std::vector<Image> named;
    for (const std::string& name : QXAssets::tintedImageNames())
        if (auto image = QXAssets::addedImageNamed(name))
            named.push_back(*image);
    flush.flush(named);
    for (const auto& window : platform::appkit::applicationWindows()) {
        auto content = window->contentView();
        // The content view's superview is the window's frame view, so starting there takes in the
        // title bar area too. A window without a content view is skipped.
        auto root = content && content->superview() ? content->superview() : content;
        if (!root)
            continue;
        vlForViewAndSubviews(*root, [&flush](platform::appkit::View& view) {
            auto* helper = vlHelperMaybe(view);
            if (!helper)
                return;
            // Updated before its painters are flushed, so the flush sees the painters that the
            // element holds after the update.
            helper->forceFullUpdate();
            helper->updateView();
            flush.flushTintedPainters(*helper);
            if (auto* markup = dynamic_cast<QXView*>(&view))
                markup->vlSetNeedsDisplay();
        });
        // Walks the layer tree after all views of the window are updated, since archive layers are
        // not reached by the walk over views.
        refreshLayers(root->layer(), flush);
    }
}

void ThemeApplication::installThemeObservers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ++countsStore().observerInstalls;
        const auto reapply = [] { ThemeApplication::updateAppearanceMode(true); };
        // Either state changing triggers a check, delivered on the main queue because it may
        // repaint windows. updateAppearanceMode() drops the ones that changed nothing, so
        // switching applications costs little.
        themeObservers().push_back(platform::combine::combineLatest(AppActivity::shared()->appActive.publisher(),
            TNVoiceOverState::shared()->active.publisher())
                                       .receiveOn(platform::dispatch::Queue::main())
                                       .sink([reapply](const std::tuple<bool, bool>&) { reapply(); }));
        // Registered with the workspace's own notification centre, where this notice is posted;
        // the default centre would not receive it.
        themeNoticeObservers().push_back(platform::appkit::Workspace::shared().notificationCenter().addObserver(
            platform::appkit::WorkspaceAccessibilityDisplayOptionsDidChangeNotification, nullptr,
            platform::dispatch::Queue::main(), [reapply](const auto&) { reapply(); }));
    });
}

// Returns a copy, a snapshot that later work doesn't alter; compare two of them to see what an
// action caused.
ThemeApplication::Counts ThemeApplication::counts()
{
    return countsStore();
}
