/*
 * Offers the themes as a row of buttons, each drawing a miniature window in its own colours. A
 * click or Space reaches the view as an action, which finds the button by title and hands its
 * theme to the theme centre. The selection is never kept here: refresh() reads it back from the
 * centre, both after an action and when the centre announces a change. setUp() must run once the
 * view is owned by a shared pointer, since it passes out pointers to itself.
 */
#include "MWThemeSwitcherView.h"

#include "MWAppThemeCenter.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Dispatch/Queue.h"

#include <algorithm>

using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Path;

namespace {

// Includes the ring on both edges, so the miniature itself is 52 - 2 * 3 = 46 points high.
constexpr CGFloat kPreviewHeight = 52;
constexpr CGFloat kTitleHeight = 16;
constexpr CGFloat kRingWidth = 3;

void fillRounded(DrawingContext& context, CGRect rect, CGFloat radius, Color color)
{
    Path path;
    path.addRoundedRect(rect, radius);
    context.setFillColor(color);
    context.beginPath();
    context.addPath(path);
    context.fillPath();
}

// A window drawn small: its body, a title-bar strip and two lines of content.
void drawWindowPreview(DrawingContext& context, CGRect rect, Color body, Color bar, Color content)
{
    fillRounded(context, rect, 6, body);
    // Drawn after the body so that it covers its top edge; the views are flipped, so the
    // rectangle's origin is its top left.
    fillRounded(context, CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, 10), 6, bar);
    fillRounded(context, CGRectMake(rect.origin.x + 8, rect.origin.y + 18, rect.size.width * 0.6, 5), 2.5, content);
    fillRounded(context, CGRectMake(rect.origin.x + 8, rect.origin.y + 28, rect.size.width * 0.4, 5), 2.5, content);
}

} // namespace

MWThemeSwitcherButton::MWThemeSwitcherButton(int32_t theme, std::string title) : Button(CGRectZero), m_theme(theme)
{
    setTitle(std::move(title));
    setButtonType(platform::appkit::ButtonType::MomentaryPushIn);
    // With y growing downwards, the preview sits at the top and the title at the bottom.
    setFlipped(true);
}

// Turning keyboard focus off wins, but turning it on still leaves the base class its say.
bool MWThemeSwitcherButton::canBecomeKeyView() const
{
    return m_takesKeyboardFocus && Button::canBecomeKeyView();
}

// Acts on the press itself, without waiting for the mouse to be released.
void MWThemeSwitcherButton::mouseDown(const platform::appkit::Event&)
{
    performClick();
}

// Space is consumed here; other keys go on to the base class.
void MWThemeSwitcherButton::keyDown(const platform::appkit::Event& event)
{
    if (event.keyCode == platform::appkit::kVK_Space) {
        performClick();
        return;
    }
    Button::keyDown(event);
}

void MWThemeSwitcherButton::drawRect(DrawingContext& context, CGRect) const
{
    const CGRect bounds = this->bounds();
    const CGRect preview = CGRectMake(kRingWidth, kRingWidth, bounds.size.width - 2 * kRingWidth, kPreviewHeight - 2 * kRingWidth);
    // The ring is a full accent-coloured shape painted beneath; the preview then covers all but a
    // margin of kRingWidth.
    if (state() == platform::appkit::ControlState::On)
        fillRounded(context, CGRectMake(0, 0, bounds.size.width, kPreviewHeight), 9, MWAppThemeCenter::sharedCenter().accentForCurrentTheme());
    const Color light = Color::sRGB(0.97, 0.97, 0.98, 1), lightBar = Color::sRGB(0.86, 0.86, 0.88, 1);
    const Color dark = Color::sRGB(0.17, 0.17, 0.19, 1), darkBar = Color::sRGB(0.30, 0.30, 0.33, 1);
    const Color lightContent = Color::sRGB(0.75, 0.75, 0.78, 1), darkContent = Color::sRGB(0.45, 0.45, 0.48, 1);
    if (m_theme == MWAppThemeDark) {
        drawWindowPreview(context, preview, dark, darkBar, darkContent);
    } else if (m_theme == MWAppThemeLight) {
        drawWindowPreview(context, preview, light, lightBar, lightContent);
    } else {
        // The system's look: light on the left half, dark on the right.
        drawWindowPreview(context, preview, light, lightBar, lightContent);
        // The dark window is drawn whole over the light one but clipped to the right half, so the
        // halves line up. The restore lifts the clip, which would otherwise cut off the title
        // drawn below.
        context.save();
        context.beginPath();
        context.addRect(CGRectMake(preview.origin.x + preview.size.width / 2, preview.origin.y, preview.size.width / 2, preview.size.height));
        context.clipToPath();
        drawWindowPreview(context, preview, dark, darkBar, darkContent);
        context.restore();
    }
    const platform::graphics::Font font = platform::graphics::Font::system(11);
    const CGSize size = context.measureText(title(), font);
    context.setFillColor(platform::appkit::SystemColors::labelColor().resolved());
    context.drawText(title(), font,
        CGRectMake((bounds.size.width - size.width) / 2, bounds.size.height - kTitleHeight, size.width, kTitleHeight));
}

MWThemeSwitcherView::MWThemeSwitcherView(CGRect frame) : View(frame) { }

// A second call returns early, so buttons and observer are not added twice. This can't move to the
// constructor, where shared_from_this() has no owner yet.
void MWThemeSwitcherView::setUp()
{
    if (!m_buttons.empty())
        return;
    const std::pair<int32_t, const char*> themes[] = {
        {0, kSystemThemeTitle}, {MWAppThemeLight, kLightThemeTitle}, {MWAppThemeDark, kDarkThemeTitle}};
    for (const auto& [theme, title] : themes) {
        auto button = std::make_shared<MWThemeSwitcherButton>(theme, title);
        button->setTarget(std::static_pointer_cast<platform::appkit::Responder>(shared_from_this()));
        button->setAction(kChooseThemeAction);
        m_buttons.push_back(button);
        addSubview(button);
    }
    layOutButtons();
    refresh();
    // The main queue is asked for because refresh() touches views. The weak pointer keeps the
    // observer from holding the view alive.
    m_themeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(MWAppThemeDidChangeNotification,
        nullptr, platform::dispatch::Queue::main(), [weak = std::weak_ptr<View>(shared_from_this())](const auto&) {
            if (auto self = std::static_pointer_cast<MWThemeSwitcherView>(weak.lock()))
                self->refresh();
        });
}

bool MWThemeSwitcherView::respondsToAction(std::string_view action) const
{
    return action == kChooseThemeAction;
}

void MWThemeSwitcherView::performAction(std::string_view, const platform::appkit::MenuItem& sender)
{
    // The sender carries a title, not a button, so titles must stay distinct for the right theme
    // to be set.
    for (const auto& button : m_buttons)
        if (button->title() == sender.title)
            MWAppThemeCenter::sharedCenter().setCurrentTheme(button->theme());
    refresh();
}

void MWThemeSwitcherView::refresh()
{
    const int32_t current = MWAppThemeCenter::sharedCenter().currentTheme();
    // A current theme other than Light or Dark, whatever its value, lights the button with theme
    // 0, so one button is always on.
    const bool known = current == MWAppThemeLight || current == MWAppThemeDark;
    for (const auto& button : m_buttons) {
        const bool on = known ? button->theme() == current : button->theme() == 0;
        button->setState(on ? platform::appkit::ControlState::On : platform::appkit::ControlState::Off);
        button->setNeedsDisplay(true);
    }
}

void MWThemeSwitcherView::viewFrameDidChange(CGRect)
{
    layOutButtons();
}

void MWThemeSwitcherView::layOutButtons()
{
    // Frame changes can arrive before setUp(), and the width below divides by the number of
    // buttons.
    if (m_buttons.empty())
        return;
    const CGRect bounds = this->bounds();
    const CGFloat gap = 16;
    // For a width of 260 and three buttons, (260 - 2 * 16) / 3 gives 76 each, at x 0, 92 and 184.
    // The max stops a narrow view from giving negative widths.
    const CGFloat width = std::max<CGFloat>(0, (bounds.size.width - gap * CGFloat(m_buttons.size() - 1)) / CGFloat(m_buttons.size()));
    for (size_t index = 0; index < m_buttons.size(); ++index)
        m_buttons[index]->setFrame(CGRectMake(CGFloat(index) * (width + gap), 0, width, bounds.size.height));
}
