// VLAUEditorStatus: the status texts and when they show, the layout of the spinner and the line, their colours.
#include "VLAUEditorStatus.h"

#include "platform/AppKit/Appearance.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

using platform::appkit::TextField;
using platform::appkit::View;
using platform::graphics::Color;
using platform::graphics::Font;
using platform::graphics::FontWeight;

namespace {

// Shows a spinner over an editor's container while it loads, and a line of text when the unit is
// missing, disabled or has lost its host. Decisions read a fresh snapshot from the inputs callback
// instead of keeping a copy. Starting and stopping both end in the status update, which settles
// the text and its visibility before placing anything, because the layout depends on whether the
// text and the spinner are showing. The two are centred as one row when both show, and each on its
// own otherwise.
constexpr platform::appkit::AutoresizingMask kFlexibleMargins = platform::appkit::kViewMinXMargin
    | platform::appkit::kViewMaxXMargin | platform::appkit::kViewMinYMargin | platform::appkit::kViewMaxYMargin;

} // namespace

VLAUEditorSpinner::VLAUEditorSpinner() : ProgressIndicator(CGRectZero)
{
    setIndeterminate(true);
    setDisplayedWhenStopped(false);
    stopAnimation();
    setStyle(platform::appkit::ProgressIndicatorStyle::Spinning);
    setAccessibilityLabel("Loading Audio Unit interface");
    sizeToFit();
    setAutoresizingMask(kFlexibleMargins);
}

VLAUEditorStatus::VLAUEditorStatus(View& container, std::function<Inputs()> inputs)
    : m_container(container), m_inputs(std::move(inputs)), m_spinner(std::make_shared<VLAUEditorSpinner>()),
      m_status(TextField::create())
{
    m_status->setStringValue(VLAUEditorStatusRestartingText);
    m_status->setFont(Font::system(kLargestFontSize, FontWeight::Bold));
    m_status->setTextColor(kSystemGray);
    m_status->setBezeled(false);
    m_status->setDrawsBackground(false);
    m_status->setHidden(true);
    m_status->setEditable(false);
    m_status->setSelectable(false);
    // One line, cut at its end with an ellipsis when even the smallest size is too wide.
    m_status->setLineBreakMode(platform::appkit::LineBreakMode::TruncatingTail);
    m_status->setWraps(false);
    m_status->setScrollable(true);
    m_status->setAutoresizingMask(kFlexibleMargins);
}

VLAUEditorStatus::~VLAUEditorStatus()
{
    cancelDelayedStart();
}

bool VLAUEditorStatus::isSpinnerShown() const
{
    // Both tests are needed: a refused start stops the spinner without taking it out of the
    // container.
    return m_spinner->superview().get() == &m_container && m_spinner->isAnimating();
}

void VLAUEditorStatus::startAnimatingSpinner()
{
    updateSpinnerColor();
    const Inputs in = m_inputs();
    if (in.validOnDisk && in.enabled && !in.hasCurrentError) {
        // An immediate start replaces a pending one, which would otherwise run this again later.
        cancelDelayedStart();
        m_container.addSubview(m_spinner);
        m_spinner->sizeToFit();
        layoutSpinnerOnlyIfNeeded();
        m_spinner->startAnimation();
        // This has to follow startAnimation: the layout passes over a spinner that is not
        // animating, so this call is what places one that was at rest.
        updateStatusTextView();
    } else {
        m_spinner->stopAnimation();
        // A refused start counts as the end of loading, and observers are told so.
        setLoadingView(false);
        updateStatusTextView();
    }
}

void VLAUEditorStatus::startAnimatingSpinnerAfter(platform::dispatch::Duration delay)
{
    cancelDelayedStart();
    // Each delayed start has a flag of its own, shared with its block. Cancelling clears that flag
    // alone, and the block can still read it after this object has let go of it.
    auto pending = std::make_shared<bool>(true);
    m_delayedStart = pending;
    // The flag is cleared before the container goes, so `this` is alive whenever it is still set.
    platform::dispatch::Queue::main()->after(delay, [this, pending] {
        if (*pending) {
            *pending = false;
            startAnimatingSpinner();
        }
    });
}

void VLAUEditorStatus::cancelDelayedStart()
{
    if (m_delayedStart)
        *m_delayedStart = false;
    m_delayedStart.reset();
}

void VLAUEditorStatus::stopAnimatingSpinner()
{
    // Keeps a start that is still waiting from bringing the spinner back after the stop.
    cancelDelayedStart();
    m_spinner->stopAnimation();
    m_spinner->removeFromSuperview();
    if (const auto generic = m_inputs().genericView)
        generic->setAlphaValue(1);
    updateStatusTextView();
}

void VLAUEditorStatus::setLoadingSpinnerColor(std::optional<Color> color)
{
    m_ownerColor = std::move(color);
    updateSpinnerColor();
}

void VLAUEditorStatus::updateSpinnerColor()
{
    // The owner's colour wins over the appearance; setting it to none returns to the colour chosen
    // from light or dark below.
    if (m_ownerColor) {
        applyColor(m_ownerColor);
        return;
    }
    const auto match = m_container.effectiveAppearance()->bestMatchFromAppearancesWithNames(
        {platform::appkit::kAppearanceNameAqua, platform::appkit::kAppearanceNameDarkAqua});
    applyColor(match && *match == platform::appkit::kAppearanceNameDarkAqua ? kSystemGray : kDarkGray);
}

void VLAUEditorStatus::applyColor(const std::optional<Color>& color)
{
    if (!color) {
        m_spinner->setColorClamp(std::nullopt);
        return;
    }
    // The clamp runs from fully clear to fully opaque in the same hue, so the colour's own alpha
    // has no part in the spinner; the text takes the colour as given.
    m_spinner->setColorClamp(VLAUColorClamp{
        Color{color->red, color->green, color->blue, 0}, Color{color->red, color->green, color->blue, 1}});
    m_status->setTextColor(*color);
}

void VLAUEditorStatus::setLoadingView(bool loading)
{
    m_loadingView = loading;
    // Posted on every call with false, even if loading was already over. The container must be
    // owned by a shared pointer by then.
    if (!loading)
        platform::observation::NotificationCenter::defaultCenter().post(
            VLUAUViewRemoteViewLoadedNotification, m_container.shared_from_this());
}

void VLAUEditorStatus::updateStatusTextView()
{
    const Inputs in = m_inputs();
    const bool missing = !in.validOnDisk;
    const bool disabled = in.validOnDisk && !in.enabled;
    m_status->setStringValue(missing ? VLAUEditorStatusMissingText
            : disabled               ? VLAUEditorStatusDisabledText
                                     : VLAUEditorStatusRestartingText);
    // A missing or disabled unit shows its text in any case. The restarting text needs all three:
    // a unit outside this process, an invalidation, and no editor view left.
    const bool visible = missing || disabled || (!in.inProcess && in.hasInvalidated && !in.editorView);
    // Set before the layout calls, which read the hidden state to choose between the row and a
    // single item.
    m_status->setHidden(!visible);
    layoutStatusTextView();
    layoutSpinnerOnlyIfNeeded();
    // The editor and the text are not shown together; the editor comes back once the text is
    // hidden.
    if (in.editorView)
        in.editorView->setHidden(visible);
}

CGRect VLAUEditorStatus::overlayRect(CGFloat topInset) const
{
    CGRect rect = m_container.bounds();
    rect.origin.y += topInset;
    // With a top inset equal to kOverlayInset the middle of this area is the middle of the
    // container; each further point of inset moves it by half a point. The height stops at zero in
    // a very low container.
    rect.size.height = std::max<CGFloat>(0, rect.size.height - topInset - kOverlayInset);
    return rect;
}

CGFloat VLAUEditorStatus::spinnerTopInset() const
{
    const Inputs in = m_inputs();
    // The text must be visible for the larger inset, so a spinner on its own gets kOverlayInset
    // and only the shared row can use kGenericSpinnerInset.
    return in.editorView && in.showsGeneric && !m_status->isHidden() ? kGenericSpinnerInset : kOverlayInset;
}

void VLAUEditorStatus::layoutSpinnerOnlyIfNeeded()
{
    // When the text is visible, layoutRow decides where the spinner goes, and moving it here would
    // break the row.
    if (!isSpinnerShown() || !m_status->isHidden())
        return;
    const CGRect rect = overlayRect(spinnerTopInset());
    const CGSize size = m_spinner->frame().size;
    const CGFloat midX = CGRectGetMidX(m_container.bounds());
    m_spinner->setFrameOrigin(
        CGPointMake(std::round(midX - size.width / 2), std::round(CGRectGetMidY(rect) - size.height / 2)));
}

void VLAUEditorStatus::layoutStatusTextView()
{
    const bool spinner = isSpinnerShown();
    const bool visible = !m_status->isHidden();
    CGFloat available = m_container.bounds().size.width - 2 * kSideMargin;
    if (spinner && visible)
        available -= m_spinner->frame().size.width + kSpinnerGap;
    available = std::max<CGFloat>(0, available);
    // Stands when no size fits; the text is then cut to the available width further down.
    CGFloat fontSize = kSmallestFontSize;
    // Goes down from the largest size in half points and takes the first that fits, with the
    // measured width rounded up so that a fraction of a point does not clip the text.
    for (CGFloat size = kLargestFontSize; size >= kSmallestFontSize; size -= 0.5) {
        if (std::ceil(TextField::measure(m_status->stringValue(), Font::system(size, FontWeight::Bold)).width) <= available) {
            fontSize = size;
            break;
        }
    }
    // The font is set before the intrinsic size is read, since that size depends on it.
    m_status->setFont(Font::system(fontSize, FontWeight::Bold));
    CGSize fitted = m_status->intrinsicContentSize();
    fitted.width = std::min(fitted.width, available);
    m_status->setFrameSize(fitted);
    if (spinner && visible)
        layoutRow();
    else if (spinner)
        layoutSpinnerOnlyIfNeeded();
    else if (visible)
        layoutStatusAlone();
}

void VLAUEditorStatus::layoutStatusAlone()
{
    const CGRect rect = overlayRect(kOverlayInset);
    const CGSize size = m_status->frame().size;
    m_status->setFrameOrigin(CGPointMake(
        std::round(CGRectGetMidX(m_container.bounds()) - size.width / 2), std::round(CGRectGetMidY(rect) - size.height / 2)));
}

void VLAUEditorStatus::layoutRow()
{
    const CGRect rect = overlayRect(spinnerTopInset());
    const CGSize spinner = m_spinner->frame().size;
    const CGSize status = m_status->frame().size;
    const CGFloat row = spinner.width + kSpinnerGap + status.width;
    // The spinner, the gap and the text are centred as one block. Were the gap 6, widths of 16 and
    // 78 would make a row of 100, which in a container 300 wide starts at 100 and puts the text at
    // 122.
    const CGFloat left = std::round(CGRectGetMidX(m_container.bounds()) - row / 2);
    const CGFloat statusY = std::round(CGRectGetMidY(rect) - status.height / 2);
    m_status->setFrameOrigin(CGPointMake(left + spinner.width + kSpinnerGap, statusY));
    // Centred on the text's already rounded position rather than on the area, so that the two stay
    // level with each other.
    m_spinner->setFrameOrigin(CGPointMake(left, std::round(statusY + status.height / 2 - spinner.height / 2)));
}
