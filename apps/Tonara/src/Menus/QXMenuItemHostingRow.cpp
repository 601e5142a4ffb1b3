// QXMenuItemHostingRow: building the row's markup, its measures and columns, its highlight, its blink and action.
#include "QXMenuItemHostingRow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "MarkupFlexHostView.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXBuilderRenderer.h"
#include "MenuItemActionHandler.h"
#include "MenuItemEmphasis.h"
#include "MenuItemObjectStorage.h"
#include "MenuItemRules.h"
#include "MenuKeyEquivalentColumn.h"
#include "MenuMetrics.h"
#include "MenuSelectorTarget.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "TNMenuDelegate.h"
#include "ViewRestyle.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/System/OperatingSystemVersion.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXView.h"
#include "MWAppThemeCenter.h"

using platform::appkit::MenuItemObject;
using platform::appkit::View;
using namespace std::chrono_literals;

namespace {

// Distances in points. The margin and the gap are used both by requiredWidth, which adds them up,
// and by layoutColumns, which takes them off the right edge, so a change reaches both sums alike.
constexpr CGFloat kTrailingMargin = 10;
constexpr CGFloat kKeyColumnGap = 5;
constexpr CGFloat kCheckmarkCellX = 10;
constexpr CGFloat kCheckmarkCellWidth = 10;
constexpr CGSize kMissingCheckmarkSize {10, 11};
constexpr CGSize kArrowSize {8, 9};
// Virtual key codes name a key's place on the keyboard, not the character it types, so the
// keypad's Enter, which has a code of its own, does not match.
constexpr uint16_t kReturnKeyCode = 36;
constexpr uint16_t kSpaceKeyCode = 49;

// Half away from zero, as the platform's rounding of frames does.
CGFloat roundedHalfAway(CGFloat value)
{
    return std::round(value);
}

// True only when the key is stored and holds false. A key that was never stored counts as not
// false, so an item that says nothing about highlighting stays highlightable.
bool storedFalse(MenuItemObject& item, MenuStorageKey key)
{
    const MenuComponentStorage storage = MenuStorage::readForItem(item);
    const bool* value = menuStorageValue<bool>(storage, key);
    return value && !*value;
}

// The rules of a built item's action, read from the storage it carries.
bool itemHasAction(MenuItemObject& item)
{
    const MenuComponentStorage storage = MenuStorage::readForItem(item);
    // A stored selector settles the answer alone, available or not; the shared handler is asked
    // only for items that carry no selector.
    if (const auto* selector = menuStorageValue<MenuSelector>(storage, MenuStorageKey::selector))
        return menuSelectorIsAvailable(storage, *selector);
    return MenuItemActionHandler::shared()->hasActionFor(item);
}

// Openness is read from the submenu's delegate, so a submenu with no delegate, or with one of
// another class, counts as closed.
bool submenuIsOpen(const MenuItemObject& item)
{
    if (!item.hasSubmenu())
        return false;
    auto delegate = std::dynamic_pointer_cast<TNMenuDelegate>(item.submenu()->delegate());
    return delegate && delegate->menuOpen();
}

platform::appkit::DynamicColor accentContent()
{
    // Read from the theme centre at each call and not kept, so a new accent shows the next time
    // updateHighlight runs.
    return menuAccentContentColor(MWAppThemeCenter::sharedCenter().accentForCurrentTheme());
}

// A hidden column holds no image (see updateColumnImages); the given size then stands in, so the
// layout still has a frame to compute.
CGSize imageSize(const MenuColumnImageView& view, CGSize missing)
{
    return view.image() ? view.image()->size() : missing;
}

} // namespace

// HostingViewItem.

std::shared_ptr<HostingViewItem> HostingViewItem::create(std::string title, std::string action, std::string keyEquivalent)
{
    return std::shared_ptr<HostingViewItem>(new HostingViewItem(std::move(title), std::move(action), std::move(keyEquivalent)));
}

QXMenuItemHostingRow* HostingViewItem::hostingRow() const
{
    // Null both for an item without a view and for one whose view is of another class. The pointer
    // is borrowed: the item's view keeps the row alive.
    return dynamic_cast<QXMenuItemHostingRow*>(view().get());
}

std::optional<std::string> HostingViewItem::accessibilityLabel() const
{
    auto* row = hostingRow();
    std::optional<std::string> label = row ? row->accessibilityLabel() : std::nullopt;
    // The title stands in for a missing label and goes out without the ", dimmed" suffix, even for
    // a disabled item.
    if (!label)
        return title().empty() ? std::nullopt : std::optional<std::string>(title());
    // The row needs no null test here: a label can only have come from a row.
    if (!isEnabled() && !row->containsEditableTextField())
        *label += ", dimmed";
    return label;
}

bool HostingViewItem::isAccessibilityEnabled() const
{
    // A disabled item with no view at all still answers true; one whose view is not a hosted row
    // answers false.
    if (!isEnabled() && view()) {
        auto* row = hostingRow();
        return row && row->containsEditableTextField();
    }
    return true;
}

bool HostingViewItem::accessibilityPerformPress()
{
    auto* row = hostingRow();
    return row && row->accessibilityPerformPress();
}

// MenuColumnImageView.

void MenuColumnImageView::setTint(platform::appkit::DynamicColor tint)
{
    // updateHighlight sets the tints during the row's drawing too. Without this early return each
    // draw would mark the image for display and so bring on the next one.
    if (tint == m_tint)
        return;
    m_tint = std::move(tint);
    setNeedsDisplay(true);
}

void MenuColumnImageView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    if (!m_image)
        return;
    CGRect rect = bounds();
    // Unscaled, the image is centred at its own size: 10 by 11 in bounds of 12 by 12 lands at (1,
    // 0.5). Otherwise the whole bounds go to the image, so the frame set in layoutColumns decides
    // its size.
    if (m_scaling == kScaleNone) {
        const CGSize size = m_image->size();
        rect = CGRectMake((rect.size.width - size.width) / 2, (rect.size.height - size.height) / 2, size.width, size.height);
    }
    // The tint is resolved at drawing time against the view's own appearance, so one stored
    // dynamic colour serves both light and dark looks.
    const auto appearance = effectiveAppearance();
    m_image->draw(context, rect, platform::graphics::CompositeOperation::SourceOver, alphaValue(),
        appearance ? m_tint.resolvedFor(*appearance) : m_tint.resolved());
}

// QXMenuItemHostingRow.

namespace {

// Kept apart from the images so that resetColumnImages only has to clear the flag; the next
// request then makes the images again.
bool& madeColumnImages()
{
    static bool made = false;   // Main thread only.
    return made;
}

struct ColumnImages {
    std::optional<platform::graphics::Image> checkmark;
    std::optional<platform::graphics::Image> arrow;
};

ColumnImages makeColumnImages()
{
    ColumnImages images;
    {
        // The platform's 10.5-point bold checkmark: the symbol drawn at that size. Symbols draw from the top
        // down, so the image's own space is flipped; unflipped, the mark would stand on its head.
        std::optional<platform::graphics::Image> made;
        // When the symbol is missing or its drawing fails, the checkmark stays empty and imageSize
        // falls back to the given size.
        if (auto symbol = platform::graphics::Image::systemSymbol("checkmark")) {
            const double side = 10.5;
            auto drawn = platform::graphics::Image::drawn(CGSizeMake(side, side), true,
                [symbol = *symbol](platform::graphics::DrawingContext& context, CGRect destination) {
                    symbol.draw(context, destination);
                    return true;
                });
            if (drawn.ok()) {
                made = *drawn;
                // A template image gives only its shape; the colour comes from the tint passed
                // when it is drawn.
                made->setTemplate(true);
            }
        }
        images.checkmark = made;
    }
    images.arrow = platform::graphics::Image::systemSymbol("chevron.right");
    return images;
}

const ColumnImages& columnImages()
{
    // Allocated once and never freed, so the references handed out stay valid until the process
    // ends. Images made again are assigned into the same object, and references taken earlier then
    // see the new ones.
    static auto* images = new ColumnImages;   // Main thread only.
    if (!madeColumnImages()) {
        *images = makeColumnImages();
        madeColumnImages() = true;
    }
    return *images;
}

} // namespace

const std::optional<platform::graphics::Image>& QXMenuItemHostingRow::checkmarkImage()
{
    return columnImages().checkmark;
}

const std::optional<platform::graphics::Image>& QXMenuItemHostingRow::submenuArrowImage()
{
    return columnImages().arrow;
}

void QXMenuItemHostingRow::resetColumnImages()
{
    madeColumnImages() = false;
}

// Only the parts are made here. The content stays null until build sets it, which create does once
// a shared pointer owns the row.
QXMenuItemHostingRow::QXMenuItemHostingRow(const std::shared_ptr<MenuItemObject>& item, bool allowsRowAction,
    bool showsStateColumn, bool showsKeyEquivalentColumn)
    : QXMenuItemHostingView(CGRectZero)
    , m_item(item)
    , m_checkmark(std::make_shared<MenuColumnImageView>())
    , m_submenuArrow(std::make_shared<MenuColumnImageView>())
    , m_keyEquivalentLabel(std::make_shared<MenuKeyEquivalentView>())
    , m_effectView(MenuItemEffectView::create())
    , m_showsStateColumn(showsStateColumn)
    , m_showsKeyEquivalentColumn(showsKeyEquivalentColumn)
    , m_allowsRowAction(allowsRowAction)
{
}

std::shared_ptr<QXMenuItemHostingRow> QXMenuItemHostingRow::create(const std::shared_ptr<MenuItemObject>& item,
    const QXMarkupView& markupView, bool allowsRowAction, bool showsStateColumn, bool showsKeyEquivalentColumn)
{
    // Two steps, because build calls shared_from_this, which works only after a shared_ptr owns
    // the object.
    auto row = std::make_shared<QXMenuItemHostingRow>(item, allowsRowAction, showsStateColumn, showsKeyEquivalentColumn);
    row->build(markupView);
    return row;
}

void QXMenuItemHostingRow::build(const QXMarkupView& markupView)
{
    auto appearance = currentMenuAppearance();
    const std::string style = appearance ? appearanceModeName(*appearance) : "lightMode";

    // A row built while another builds (a submenu's rows made by a row's
    // markup) must leave the outer row's styles as it found them.
    const auto saved = QXMenuItemHostingView::contentBuildStyles();
    QXMenuItemHostingView::setContentBuildStyles(std::vector<std::string> {style, "keyWindow"});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(markupView.root.compileInfo()));
    // Put back before the result is looked at, so a failed build restores the outer styles as
    // well.
    QXMenuItemHostingView::setContentBuildStyles(saved);
    if (made.ok() && *made) {
        m_content = *made;
        QXMarkupView::attachModel(markupView.environmentValues, *m_content);
    } else {
        // An empty view stands in for markup that could not be built, so the code below can use
        // the content without a null test.
        m_content = View::create();
    }

    m_restyledAppearanceStyle = style;
    m_declaredWidth = std::max(markupView.size.width, CGFloat(0));
    m_contentHeight = markupView.size.height;
    const CGFloat rowHeight = MenuMetrics::rowHeight().value_or(MenuMetrics::standardItemHeight());
    // The row is never lower than the menu's row height: content of 18 in a row height of 24 gives
    // 24, content of 30 gives 30. The width is provisional until requiredWidth can be computed
    // further down.
    setFrame(CGRectMake(0, 0, std::max(m_declaredWidth, CGFloat(1)), std::max(m_contentHeight, rowHeight)));

    auto item = m_item.lock();
    m_effectView->setHidden(true);
    m_effectView->setAutoresizingMask(platform::appkit::kViewWidthSizable | platform::appkit::kViewHeightSizable);
    // Added first, so that the selection lies behind the checkmark, the arrow, the glyphs and the
    // content.
    addSubview(m_effectView);

    m_checkmark->setTint(platform::appkit::SystemColors::labelColor());
    m_checkmark->setImageScaling(MenuColumnImageView::kScaleNone);
    m_checkmark->setAlphaValue(item && item->isEnabled() ? 1.0 : 0.5);
    m_checkmark->setHidden(!(m_showsStateColumn && item && item->state() == platform::appkit::MenuItemState::On));
    addSubview(m_checkmark);

    m_submenuArrow->setTint(platform::appkit::SystemColors::secondaryLabelColor());
    m_submenuArrow->setImageScaling(MenuColumnImageView::kScaleProportionallyDown);
    m_submenuArrow->setHidden(!(item && item->hasSubmenu()));
    addSubview(m_submenuArrow);
    updateColumnImages();

    m_keyEquivalentLabel->setHidden(!(m_showsKeyEquivalentColumn && item && !item->keyEquivalent().empty()));
    if (item)
        m_keyEquivalentLabel->setComponents(keyEquivalentComponents(*item));
    addSubview(m_keyEquivalentLabel);

    m_content->setAutoresizingMask(platform::appkit::kViewWidthSizable);
    addSubview(m_content);
    setAutoresizingMask(platform::appkit::kViewWidthSizable);
    disableContentAnimations();

    if (item && item->menu()) {
        // The key column is shared by the menu's rows, so it takes the widest glyphs of all
        // visible items: widths of 40 and 82 give 82, while 40 alone gives the minimum of 70. An
        // item not yet in a menu keeps the minimum.
        CGFloat widest = kMinimumKeyColumnWidth;
        for (const auto& other : item->menu()->items()) {
            if (!other->isHidden() && !other->keyEquivalent().empty())
                widest = std::max(widest, keyEquivalentGlyphsWidth(keyEquivalentComponents(*other)));
        }
        m_keyColumnWidth = widest;
    }
    // The order counts: the measure reads m_contentHeight, and requiredWidth on the next line
    // needs both this width and the key column's.
    m_contentWidth = measureContentWidth();
    setFrameSize(CGSizeMake(requiredWidth(), frame().size.height));
    // Called outright because the key column's width may have changed while the row's frame did
    // not.
    layoutColumns();

    if (auto host = std::dynamic_pointer_cast<MarkupFlexHostView>(m_content)) {
        // The row owns the content and the content holds this callback; a strong pointer here
        // would close a cycle and keep both alive for good.
        std::weak_ptr<QXMenuItemHostingRow> weakRow = std::static_pointer_cast<QXMenuItemHostingRow>(shared_from_this());
        host->setOnBoundarySizeChange([weakRow](CGSize) {
            if (auto row = weakRow.lock())
                row->contentBoundaryDidChange();
        });
    }
}

void QXMenuItemHostingRow::updateColumnImages()
{
    // Must run after the hidden flags are set, since it reads them: a hidden column drops its
    // image, a shown one takes the shared one.
    m_checkmark->setImage(m_checkmark->isHidden() ? std::nullopt : checkmarkImage());
    m_submenuArrow->setImage(m_submenuArrow->isHidden() ? std::nullopt : submenuArrowImage());
}

void QXMenuItemHostingRow::disableContentAnimations()
{
    if (!m_content)
        return;
    QXElement* helper = vlHelperMaybe(*m_content);
    // Testing the flag first means the setting is pushed down to the element's descendants only
    // once, although this is called before every change of the content's frame.
    if (helper && !helper->animDisabled()) {
        helper->setAnimDisabled(true);
        helper->pushEffectiveAnimDisabled();
    }
}

CGFloat QXMenuItemHostingRow::measureContentWidth()
{
    if (auto* flexible = dynamic_cast<QXView*>(m_content.get())) {
        if (const auto& layout = flexible->vlFlexLayout()) {
            // Offered no width, the content answers the width it needs for itself.
            const CGFloat width = layout->measure(CGSizeMake(QXFlexLayout::kOpen, m_contentHeight)).width;
            // An infinite, NaN or sub-point measure is not taken as a width; the fitting size is
            // asked next, and the declared width is the last resort.
            if (std::isfinite(width) && width >= 1)
                return width;
        }
    }
    const CGFloat fitting = m_content->fittingSize().width;
    if (fitting >= 1)
        return fitting;
    return m_declaredWidth;
}

CGFloat QXMenuItemHostingRow::requiredWidth() const
{
    // Sums the columns, rounded up to a whole point. With content of 120, a state column and a
    // shown key column of 70: 70 + 5 + 75 + 10 + 25 + 120 = 305. With none of these columns: 0 + 5
    // + 10 + 15 + 120 = 150. The 75 depends on the menu having a key column, even if this row
    // shows no glyphs.
    const CGFloat keyPart = keyPartShown() ? m_keyColumnWidth + kKeyColumnGap : 0;
    const CGFloat keyAllowance = m_showsKeyEquivalentColumn ? 75 : 5;
    return std::ceil(keyPart + keyAllowance + kTrailingMargin + stateWidth() + m_contentWidth);
}

void QXMenuItemHostingRow::layoutColumns()
{
    const CGRect area = bounds();
    const CGFloat height = area.size.height;
    const CGFloat right = CGRectGetMaxX(area);
    m_effectView->setFrame(CGRectInset(area, 5, 0));

    const CGSize check = imageSize(*m_checkmark, kMissingCheckmarkSize);
    // The image is centred in a 10-point cell that starts at x 10 and is raised by half a point. A
    // mark of 10.5 in a row 24 high gets x 9.75 and y 6.25.
    m_checkmark->setFrame(CGRectMake((kCheckmarkCellWidth - check.width) / 2 + kCheckmarkCellX, (height - check.height) / 2 - 0.5,
        check.width, check.height));

    const CGFloat keyStart = right - kTrailingMargin - m_keyColumnWidth;
    const CGFloat trailing = keyPartShown() ? keyStart - kKeyColumnGap : right - kTrailingMargin;
    // In a row 305 wide with a key column of 70, keyStart is 225 and trailing 220, so content
    // after a state column gets 220 - 5 - 25 = 190. In a plain row of 150 it gets 140 - 5 - 15 =
    // 120, just what requiredWidth allowed for. A row too narrow for its columns gives a width of
    // 0, not a negative one.
    const CGRect contentFrame = CGRectMake(stateWidth(), roundedHalfAway((height - m_contentHeight) / 2),
        std::max(trailing - 5 - stateWidth(), CGFloat(0)), m_contentHeight);
    // An unchanged frame is not set again, which spares the content a layout. Animations are
    // turned off before the frame moves, so that the change shows at once.
    if (!CGRectEqualToRect(contentFrame, m_content->frame())) {
        disableContentAnimations();
        m_content->setFrame(contentFrame);
    }

    const CGFloat glyphs = keyEquivalentGlyphsWidth(m_keyEquivalentLabel->components());
    const CGFloat line = keyEquivalentLineHeight();
    // The glyphs are aligned to the column's right edge: 30 points of glyphs in a column of 70
    // starting at 225 run from 265 to 295.
    m_keyEquivalentLabel->setFrame(
        CGRectMake(keyStart + m_keyColumnWidth - glyphs, roundedHalfAway((height - line) / 2), glyphs, line));
    m_submenuArrow->setFrame(CGRectMake(right - 23, (height - kArrowSize.height) / 2, kArrowSize.width, kArrowSize.height));
}

void QXMenuItemHostingRow::viewFrameDidChange(CGRect oldFrame)
{
    QXMenuItemHostingView::viewFrameDidChange(oldFrame);
    // A frame can change before build has made the content, and layoutColumns uses the content
    // without testing it.
    if (m_content)
        layoutColumns();
}

// Works out two things from the item's current state: whether the selection shows, and whether it
// is emphasised. It also runs from drawRect, so each setter below that could cause more drawing or
// styling is reached only on a real change.
void QXMenuItemHostingRow::updateHighlight(bool markForDisplay)
{
    auto item = m_item.lock();
    if (!item)
        return;
    const bool canAct = m_allowsRowAction || item->hasSubmenu();
    // The off phase of the blink concerns only the item being animated; other rows keep following
    // their own highlight.
    const bool blinkingOff = TNMenuDelegate::actionAnimationUnhighlighting() && TNMenuDelegate::actionAnimationItem() == item;
    // A row with a submenu can highlight without an action of its own. The stored flag can only
    // forbid highlighting, never force it.
    const bool highlighted = canAct && !blinkingOff && item->isEnabled() && !storedFalse(*item, MenuStorageKey::highlightable)
        && item->isHighlighted();
    const bool open = submenuIsOpen(*item);
    bool emphasised = false;
    if (highlighted) {
        m_effectView->setHidden(false);
        // Once a row of the open submenu is highlighted, the emphasis passes to that one and this
        // row keeps a plain selection.
        emphasised = !(open && item->submenu()->highlightedItem());
    } else {
        // An open submenu keeps its parent row marked, without emphasis, after the highlight has
        // left it.
        m_effectView->setHidden(!open);
    }
    if (m_effectView->isEmphasized() != emphasised)
        m_effectView->setEmphasized(emphasised);
    if (emphasised) {
        if (auto owner = window(); owner && !owner->isKeyWindow())
            owner->makeKeyWindow();
    }

    const platform::appkit::DynamicColor accent = accentContent();
    m_checkmark->setTint(emphasised ? accent : platform::appkit::SystemColors::labelColor());
    m_submenuArrow->setTint(emphasised ? accent : platform::appkit::SystemColors::secondaryLabelColor());
    m_keyEquivalentLabel->setTextColor(emphasised ? accent : platform::appkit::SystemColors::systemGrayColor());
    // The content is restyled only when the emphasis flips; otherwise every draw would start
    // another restyle.
    if (menuHighlighted() != emphasised) {
        setMenuHighlighted(emphasised);
        restyleContent();
    }
    if (markForDisplay)
        setNeedsDisplay(true);
}

void QXMenuItemHostingRow::restyleContent()
{
    // Recorded so that restyleContentIfAppearanceChanged can tell later whether the look is still
    // the same. With no appearance to ask, the former record stays.
    if (auto appearance = effectiveAppearance())
        m_restyledAppearanceStyle = appearanceModeName(*appearance);
    // The first restyle of the process installs the hook that restyles views as they are shown.
    if (m_content)
        beginRestyle(*m_content);
}

void QXMenuItemHostingRow::restyleContentIfAppearanceChanged()
{
    // A row with no recorded look counts as changed; a row with no effective appearance is left as
    // it is.
    if (auto appearance = effectiveAppearance();
        appearance && (!m_restyledAppearanceStyle || *m_restyledAppearanceStyle != appearanceModeName(*appearance)))
        restyleContent();
}

void QXMenuItemHostingRow::viewDidChangeEffectiveAppearance()
{
    QXMenuItemHostingView::viewDidChangeEffectiveAppearance();
    restyleContentIfAppearanceChanged();
}

void QXMenuItemHostingRow::updateFromItem()
{
    auto item = m_item.lock();
    if (!item)
        return;
    // Both values must be taken before the fields below are overwritten, as they are what the new
    // ones are compared with.
    const CGFloat formerWidth = requiredWidth();
    const KeyEquivalentGlyphs formerGlyphs = m_keyEquivalentLabel->components();

    // Enabled state is folded into this flag, so a disabled item's row gives up its action until
    // the next update from the item.
    m_allowsRowAction = item->isEnabled() && itemHasAction(*item);
    m_showsStateColumn = menuItemShowsStateColumn(*item);
    m_checkmark->setHidden(!(m_showsStateColumn && item->state() == platform::appkit::MenuItemState::On));
    m_checkmark->setAlphaValue(item->isEnabled() ? 1.0 : 0.5);
    m_submenuArrow->setHidden(!item->hasSubmenu());
    // Has to follow the two setHidden calls above, or a column that has just appeared would have
    // no image.
    updateColumnImages();
    m_showsKeyEquivalentColumn = menuItemShowsKeyEquivalentColumn(*item);
    m_keyEquivalentLabel->setHidden(!(m_showsKeyEquivalentColumn && !item->keyEquivalent().empty()));
    m_keyEquivalentLabel->setComponents(keyEquivalentComponents(*item));

    // The width alone is not enough: requiredWidth uses the stored column width, so longer glyphs
    // in the same column leave it equal, yet they may need a wider column for the whole menu. A
    // state column that appears does change it, from 15 to 25.
    if (!(requiredWidth() == formerWidth && m_keyEquivalentLabel->components() == formerGlyphs)) {
        if (auto menu = item->menu())
            layoutKeyEquivalentColumn(*menu);
    }
    layoutColumns();
    updateHighlight();
}

void QXMenuItemHostingRow::remeasure()
{
    takeContentWidth(measureContentWidth());
}

void QXMenuItemHostingRow::takeContentWidth(CGFloat width)
{
    // The comparison is with the last stored width, so small steps add up: from 120, a measure of
    // 120.3 is ignored and a following 120.6 is taken. It also ends the round when laying out the
    // column makes the content report its size again.
    if (std::abs(width - m_contentWidth) <= 0.5)
        return;
    m_contentWidth = width;
    if (auto item = m_item.lock(); item && item->menu())
        layoutKeyEquivalentColumn(*item->menu());
}

void QXMenuItemHostingRow::contentBoundaryDidChange()
{
    remeasure();
}

void QXMenuItemHostingRow::viewDidMoveToWindow()
{
    QXMenuItemHostingView::viewDidMoveToWindow();
    // Also called when the row leaves its window; there is nothing to measure or style then.
    if (!window())
        return;
    disableContentAnimations();
    // The content was styled for the appearance of the menu being built; the row's effective
    // appearance in its window may be another.
    restyleContentIfAppearanceChanged();
    if (MenuMetrics::refreshRowHeightFromTable(*this)) {
        if (auto item = m_item.lock(); item && item->menu())
            layoutKeyEquivalentColumn(*item->menu());
    }
    remeasure();
}

namespace {

// Searches a subtree for a view under the point even where children stick out of their parents'
// frames. The point is in the given view's coordinates. Later subviews lie in front, hence the
// reverse order.
std::shared_ptr<View> deepHitTest(const View& view, CGPoint point)
{
    const auto& children = view.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        // A hidden or fully transparent view is skipped together with everything below it.
        if (child->isHidden() || child->alphaValue() <= 0)
            continue;
        if (CGRectContainsPoint(child->frame(), point)) {
            // The point is passed on unconverted, as hitTest expects it in the coordinates of the
            // receiver's superview.
            if (auto hit = child->hitTest(point))
                return hit;
        }
        // Goes down even when the point is outside the child's frame; that is how an overflowing
        // descendant is found.
        if (auto hit = deepHitTest(*child, child->convertPointFromView(point, &view)))
            return hit;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<View> QXMenuItemHostingRow::hitTest(CGPoint point)
{
    auto above = superview();
    const CGPoint local = above ? convertPointFromView(point, above.get()) : point;
    // Only points inside the row but outside the content's frame need the deep search, for
    // controls that overflow the content. The rest, and searches that find nothing, go the usual
    // way. The point arrives in the superview's coordinates; without a superview it is taken as
    // local.
    if (m_content && CGRectContainsPoint(bounds(), local) && !CGRectContainsPoint(m_content->frame(), local)) {
        if (auto hit = deepHitTest(*m_content, m_content->convertPointFromView(local, this)))
            return hit;
    }
    return QXMenuItemHostingView::hitTest(point);
}

void QXMenuItemHostingRow::updateTrackingAreas()
{
    QXMenuItemHostingView::updateTrackingAreas();
    // Loops over a copy, because removing an area changes the list being read.
    for (const auto& area : std::vector<platform::appkit::TrackingArea>(trackingAreas()))
        removeTrackingArea(area);
    platform::appkit::TrackingArea area;
    area.rect = bounds();
    // Active always, so that entering and leaving are reported whether or not the window is key.
    // With the visible-rect option the area follows the view's visible part.
    area.options = platform::appkit::kTrackingMouseEnteredAndExited | platform::appkit::kTrackingActiveAlways
        | platform::appkit::kTrackingInVisibleRect;
    area.owner = std::static_pointer_cast<platform::appkit::Responder>(shared_from_this());
    addTrackingArea(std::move(area));
}

void QXMenuItemHostingRow::mouseEntered(const platform::appkit::Event& event)
{
    QXMenuItemHostingView::mouseEntered(event);
    // The pointer takes over from the keyboard: the record is cleared first, then the row last
    // highlighted by key has its emphasis brought up to date.
    if (auto keyboard = TNMenuDelegate::lastMenuItemHighlightedWithKeyboard()) {
        TNMenuDelegate::setLastMenuItemHighlightedWithKeyboard(nullptr);
        updateEmphasis(*keyboard);
    }
    updateHighlight();
}

void QXMenuItemHostingRow::mouseExited(const platform::appkit::Event& event)
{
    QXMenuItemHostingView::mouseExited(event);
    updateHighlight();
}

void QXMenuItemHostingRow::mouseDown(const platform::appkit::Event& event)
{
    QXMenuItemHostingView::mouseDown(event);
    m_effectView->setEmphasized(true);
    setNeedsDisplay(true);
    // Re-reads the item at the press, so the release in mouseUp decides by its present enabled
    // state and action.
    updateFromItem();
}

void QXMenuItemHostingRow::mouseUp(const platform::appkit::Event& event)
{
    // A row without an action starts nothing here and leaves the release to the base class. With
    // one, performRowAction only starts a task, so the base class gets the event as well.
    if (auto item = m_item.lock(); m_allowsRowAction && item && item->isEnabled())
        performRowAction();
    QXMenuItemHostingView::mouseUp(event);
}

void QXMenuItemHostingRow::keyDown(const platform::appkit::Event& event)
{
    QXMenuItemHostingView::keyDown(event);
    if (event.keyCode == kReturnKeyCode || event.keyCode == kSpaceKeyCode)
        performRowAction();
}

void QXMenuItemHostingRow::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXMenuItemHostingView::drawRect(context, dirty);
    // The highlight follows the state of tracking at every draw. Marking the
    // row for display from its own draw would draw it again without end.
    const_cast<QXMenuItemHostingRow*>(this)->updateHighlight(false);
}

void QXMenuItemHostingRow::performRowAction()
{
    auto item = m_item.lock();
    // Checked again here because keyDown comes without any test of its own.
    if (!m_allowsRowAction || !item || !item->isEnabled())
        return;
    (void)platform::concurrency::runTask(
        [](std::shared_ptr<MenuItemObject> animated) -> platform::concurrency::Async<void> {
            // The item is a parameter of the lambda, not a capture: a coroutine keeps its
            // parameters in its own frame, while captures would end with the lambda object. The
            // hop comes first, since the animation works on menus and views.
            co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
            co_await runRowActionAnimation(std::move(animated), true);
        },
        std::move(item));
}

std::shared_ptr<View> QXMenuItemHostingRow::firstElement() const
{
    if (!m_content)
        return nullptr;
    std::vector<std::shared_ptr<View>> visible;
    QXMarkupAccessibilityHostView::visibleChildren(*m_content, visible);
    return visible.empty() ? nullptr : visible.front();
}

std::optional<platform::appkit::AccessibilityElements> QXMenuItemHostingRow::accessibilityChildren() const
{
    auto item = m_item.lock();
    // A disabled row answers with an empty list, so the controls in its content are not offered as
    // children.
    if (!item || !item->isEnabled() || !m_content)
        return platform::appkit::AccessibilityElements {};
    auto children = QXMarkupAccessibilityHostView::collectChildren(*m_content);
    if (auto submenu = item->submenu())
        children.push_back(submenu);
    return children;
}

std::optional<std::string> QXMenuItemHostingRow::accessibilityLabel() const
{
    // The order is the first visible element's label, then its title, then the title stored with
    // the item. An empty string counts as missing at each step. Being disabled does not matter
    // here.
    if (auto first = firstElement()) {
        auto label = first->accessibilityLabel();
        if (!label || label->empty())
            label = first->accessibilityTitle();
        if (label && !label->empty())
            return label;
    }
    auto item = m_item.lock();
    if (!item)
        return std::nullopt;
    const MenuComponentStorage storage = MenuStorage::readForItem(*item);
    const auto* title = menuStorageValue<std::string>(storage, MenuStorageKey::title);
    if (title && !title->empty())
        return *title;
    return std::nullopt;
}

std::optional<platform::foundation::Value> QXMenuItemHostingRow::accessibilityValue() const
{
    auto item = m_item.lock();
    auto first = firstElement();
    if (!item || !item->isEnabled() || !first)
        return std::nullopt;
    return first->accessibilityValue();
}

std::optional<std::string> QXMenuItemHostingRow::accessibilityHelp() const
{
    // Unlike the value and the custom actions, the help text is given for a disabled row too.
    auto first = firstElement();
    return first ? first->accessibilityHelp() : std::nullopt;
}

std::optional<platform::appkit::AccessibilityCustomActions> QXMenuItemHostingRow::accessibilityCustomActions() const
{
    auto item = m_item.lock();
    auto first = firstElement();
    if (!item || !item->isEnabled() || !first)
        return std::nullopt;
    return first->accessibilityCustomActions();
}

bool QXMenuItemHostingRow::accessibilityPerformPress()
{
    auto item = m_item.lock();
    if (!m_allowsRowAction || !item || !item->isEnabled() || item->hasSubmenu())
        return false;
    // Performs the action at once, without the blink or the closing of the menu, and reports
    // whether the handler did it.
    return MenuItemActionHandler::shared()->performActionFor(*item, false);
}

namespace {

bool holdsEditableTextField(const View& view)
{
    // Visibility is not tested, so an editable field counts even while it is hidden.
    if (auto* field = dynamic_cast<const platform::appkit::TextField*>(&view); field && field->isEditable())
        return true;
    return std::any_of(view.subviews().begin(), view.subviews().end(),
        [](const auto& child) { return holdsEditableTextField(*child); });
}

platform::concurrency::Async<void> pause(std::chrono::milliseconds interval)
{
    // The sequence goes on through a cancelled sleep: the action is owed once the blink began.
    try {
        co_await platform::concurrency::sleep(interval);
    } catch (const platform::concurrency::CancellationError&) {
    }
}

} // namespace

bool QXMenuItemHostingRow::containsEditableTextField() const
{
    return holdsEditableTextField(*this);
}

// Timeline from the start: highlight on at 0 ms, off at 100, on at 150, menu closed at 200, action
// at 500. The item is held by value, so it outlives its menu for that long.
platform::concurrency::Async<void> runRowActionAnimation(std::shared_ptr<MenuItemObject> item, bool allowingSubmenuRowAction)
{
    if (auto menu = item->menu()) {
        // Set before the first redraw, because updateHighlight compares its own item with this one
        // to know whether the blink concerns it.
        TNMenuDelegate::setActionAnimationItem(item);
        TNMenuDelegate::setHighlightedItem(item);
        setActionAnimationHighlight(true, item);
        co_await pause(100ms);
        setActionAnimationHighlight(false, item);
        co_await pause(50ms);
        setActionAnimationHighlight(true, item);
        co_await pause(50ms);
        // Asked anew, since the item may have left its menu during the pauses. The action below is
        // performed in either case.
        if (auto still = item->menu())
            still->cancelTracking();
        co_await pause(300ms);
        MenuItemActionHandler::shared()->performActionFor(*item, allowingSubmenuRowAction);
    }
    // Cleared only if it is still this item: another row's blink may have begun during the pauses
    // and must keep its record.
    if (TNMenuDelegate::actionAnimationItem() == item)
        TNMenuDelegate::setActionAnimationItem(nullptr);
}

void setActionAnimationHighlight(bool on, const std::shared_ptr<MenuItemObject>& item)
{
    // An item with a view of another class gets no blink; the sequence around it still runs its
    // course.
    if (item->view()) {
        if (dynamic_cast<QXMenuItemHostingRow*>(item->view().get())) {
            // The flag stays set after the call, as the row reads it when it draws. The sequence
            // ends with an "on" step, which leaves it false.
            TNMenuDelegate::setActionAnimationUnhighlighting(!on);
            redrawWithFlagsChanging(*item, false);
        }
        return;
    }
    auto menu = item->menu();
    if (!menu)
        return;
    // For a plain item the flag is needed only while the menu moves its highlight, so it is reset
    // right after.
    TNMenuDelegate::setActionAnimationUnhighlighting(!on);
    menu->highlightItem(on ? item : nullptr);
    TNMenuDelegate::setActionAnimationUnhighlighting(false);
}

platform::appkit::DynamicColor menuAccentContentColor(const platform::graphics::Color& accent)
{
    const auto white = platform::graphics::Color::sRGB(1, 1, 1, 1);
    const auto converted = accent.converted(platform::graphics::ColorSpace::SRGB);
    // White is also the answer for an accent that has no sRGB form.
    if (!converted || platform::system::OperatingSystemVersion::current().major < 16)
        return white;
    // A light tint would wash white text out: a dark shade of the accent instead.
    const auto luminance = converted->luminance();
    // Strictly above the threshold: a luminance of exactly 0.755 keeps white. Above it each
    // component falls to a fifth, so an accent of 1, 0.9, 0.4 would give 0.2, 0.18, 0.08, fully
    // opaque.
    if (luminance && *luminance > 0.755)
        return platform::graphics::Color::sRGB(converted->red * 0.2, converted->green * 0.2, converted->blue * 0.2, 1);
    return white;
}

std::shared_ptr<const platform::appkit::Appearance> currentMenuAppearance()
{
    // With no menu being built the loop does not run, and the application's appearance is returned
    // directly.
    for (auto menu = MenuViewEnvironment::current().menu(); menu; menu = menu->supermenu()) {
        if (menu->appearance())
            return menu->appearance();
    }
    return platform::appkit::Application::shared().effectiveAppearance();
}
