// QXMenuItemHostingRow and HostingViewItem: a menu row that shows markup and draws, as the platform does for its
// own rows, the state column's checkmark, the key-equivalent glyphs, the submenu arrow and the selection; and the
// item that carries it.
#pragma once

// The row is the menus' QXMenuItemHostingView (the part the markup's flex
// host reads, its highlight and the styles of content being built, lives
// with the markup views). It builds its markup once, with the styles of the
// current menu look and "keyWindow" published while it builds, then only
// re-reads its item: enabled state, action, columns, checkmark, submenu,
// glyphs. A row highlights while the pointer or the keyboard is on it and it
// can act; it is emphasised (the accent's content colour, the
// "menuHighlighted" style) unless its open submenu has a highlighted row.
// A click, Return or Space on a row with an action blinks it, closes the
// menu and performs the action; a row without one leaves the clicks to its
// controls and keeps the menu open. The row holds its item weakly (the item
// owns the view) and does nothing once it is gone. Main thread.
//
//     auto item = HostingViewItem::create({}, {}, "k");
//     auto row = QXMenuItemHostingRow::create(item, markup, true, true, true);
//     item->setView(row);

#include <memory>
#include <optional>
#include <string>

#include "QXMarkupView.h"
#include "QXMenuItemHostingView.h"
#include "MenuItemEffectView.h"
#include "MenuItemHostingView.h"
#include "MenuKeyEquivalentGlyphs.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/DynamicColor.h"
#include "platform/Concurrency/Async.h"
#include "platform/CoreGraphics/Image.h"

class QXMenuItemHostingRow;

// The item of a hosted row.
class HostingViewItem : public TNNSMenuItem {
public:
    static std::shared_ptr<HostingViewItem> create(std::string title = {}, std::string action = {},
        std::string keyEquivalent = {});

    // The row's label, with ", dimmed" while disabled unless it holds an editable text field.
    std::optional<std::string> accessibilityLabel() const;
    // For a disabled item, whether its row holds an editable text field; else true.
    bool isAccessibilityEnabled() const;
    bool accessibilityPerformPress();

    QXMenuItemHostingRow* hostingRow() const;

protected:
    using TNNSMenuItem::TNNSMenuItem;
};

// An image of a row's columns: tinted, and scaled down to fit or not scaled.
class MenuColumnImageView : public platform::appkit::View {
public:
    static constexpr int kScaleProportionallyDown = 0;
    static constexpr int kScaleNone = 2;

    MenuColumnImageView() : View(CGRectZero) { }
    const std::optional<platform::graphics::Image>& image() const { return m_image; }
    void setImage(std::optional<platform::graphics::Image> image) { m_image = std::move(image); }
    const platform::appkit::DynamicColor& tint() const { return m_tint; }
    void setTint(platform::appkit::DynamicColor tint);
    int imageScaling() const { return m_scaling; }
    void setImageScaling(int scaling) { m_scaling = scaling; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    std::optional<platform::graphics::Image> m_image;
    platform::appkit::DynamicColor m_tint = platform::graphics::Color::black();
    int m_scaling = kScaleProportionallyDown;
};

class QXMenuItemHostingRow : public QXMenuItemHostingView, public MenuItemHostingView {
public:
    static constexpr CGFloat kMinimumKeyColumnWidth = 70;

    // Builds the markup at once; the row's frame is its first measure.
    static std::shared_ptr<QXMenuItemHostingRow> create(const std::shared_ptr<platform::appkit::MenuItemObject>& item,
        const QXMarkupView& markupView, bool allowsRowAction, bool showsStateColumn, bool showsKeyEquivalentColumn);
    std::string className() const override { return "QXMenuItemHostingView"; }

    std::shared_ptr<platform::appkit::MenuItemObject> item() const { return m_item.lock(); }
    void setItem(const std::shared_ptr<platform::appkit::MenuItemObject>& item) { m_item = item; }
    const std::shared_ptr<platform::appkit::View>& content() const { return m_content; }
    const std::shared_ptr<MenuColumnImageView>& checkmark() const { return m_checkmark; }
    const std::shared_ptr<MenuColumnImageView>& submenuArrow() const { return m_submenuArrow; }
    const std::shared_ptr<MenuKeyEquivalentView>& keyEquivalentLabel() const { return m_keyEquivalentLabel; }
    const std::shared_ptr<MenuItemEffectView>& effectView() const { return m_effectView; }
    bool allowsRowAction() const { return m_allowsRowAction; }
    CGFloat declaredWidth() const { return m_declaredWidth; }
    CGFloat contentHeight() const { return m_contentHeight; }
    CGFloat keyColumnWidthValue() const { return m_keyColumnWidth; }
    void setKeyColumnWidth(CGFloat width) { m_keyColumnWidth = width; }
    const std::optional<std::string>& restyledAppearanceStyle() const { return m_restyledAppearanceStyle; }

    // MenuItemHostingView.
    double contentWidth() const override { return m_contentWidth; }
    bool showsStateColumn() const override { return m_showsStateColumn; }
    bool showsKeyEquivalentColumn() const override { return m_showsKeyEquivalentColumn; }
    double keyColumnWidth() const override { return m_keyColumnWidth; }
    bool showsSubmenuArrow() const override { return !m_submenuArrow->isHidden(); }
    bool showsKeyEquivalentLabel() const override { return !m_keyEquivalentLabel->isHidden(); }
    void updateFromItem() override;

    // The content's natural width: its flex measure, its fitting width, else the declared width.
    CGFloat measureContentWidth();
    CGFloat requiredWidth() const;
    void layoutColumns();
    // Drawing itself asks without marking the row for display again.
    void updateHighlight(bool markForDisplay = true);
    // After the content's flex host changed its size.
    void contentBoundaryDidChange();
    // A width measured anew: kept, and the menu's key column laid out again,
    // only when it differs from the stored one by more than half a point.
    void takeContentWidth(CGFloat width);
    // Starts the blink-close-perform sequence where the row can act.
    void performRowAction();

    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    // Restyles the content when the row's look is no longer the one it was styled for.
    void viewDidChangeEffectiveAppearance() override;
    void updateTrackingAreas() override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void mouseEntered(const platform::appkit::Event& event) override;
    void mouseExited(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    void keyDown(const platform::appkit::Event& event) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // Accessibility as a menu item, from the first visible element of the
    // content; a disabled row has no children, value or actions.
    std::string accessibilityRole() const override { return "AXMenuItem"; }
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<platform::foundation::Value> accessibilityValue() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<platform::appkit::AccessibilityCustomActions> accessibilityCustomActions() const override;
    // Performs the action of a row that acts and has no submenu.
    bool accessibilityPerformPress() override;
    // The row or a view below it is an editable text field.
    bool containsEditableTextField() const;

    // The images of the columns, made once per process; none where the system lacks the symbol.
    static const std::optional<platform::graphics::Image>& checkmarkImage();
    static const std::optional<platform::graphics::Image>& submenuArrowImage();
    // For tests: the images made again at the next use.
    static void resetColumnImages();

    QXMenuItemHostingRow(const std::shared_ptr<platform::appkit::MenuItemObject>& item, bool allowsRowAction,
        bool showsStateColumn, bool showsKeyEquivalentColumn);

private:
    std::shared_ptr<platform::appkit::View> firstElement() const;
    void build(const QXMarkupView& markupView);
    void updateColumnImages();
    void disableContentAnimations();
    void remeasure();
    void restyleContent();
    void restyleContentIfAppearanceChanged();
    CGFloat stateWidth() const { return m_showsStateColumn ? 25 : 15; }
    bool keyPartShown() const { return showsSubmenuArrow() || showsKeyEquivalentLabel(); }

    std::weak_ptr<platform::appkit::MenuItemObject> m_item;
    std::shared_ptr<platform::appkit::View> m_content;
    std::shared_ptr<MenuColumnImageView> m_checkmark;
    std::shared_ptr<MenuColumnImageView> m_submenuArrow;
    std::shared_ptr<MenuKeyEquivalentView> m_keyEquivalentLabel;
    std::shared_ptr<MenuItemEffectView> m_effectView;
    bool m_showsStateColumn;
    bool m_showsKeyEquivalentColumn;
    bool m_allowsRowAction;
    CGFloat m_declaredWidth = 0;
    CGFloat m_contentHeight = 0;
    CGFloat m_contentWidth = 0;
    CGFloat m_keyColumnWidth = kMinimumKeyColumnWidth;
    std::optional<std::string> m_restyledAppearanceStyle;
};

// The blink, the close and, 0.3 s later, the action, for an item in a menu; nothing for one that is not.
platform::concurrency::Async<void> runRowActionAnimation(std::shared_ptr<platform::appkit::MenuItemObject> item,
    bool allowingSubmenuRowAction);
// The row's highlight on or off for the blink: a hosted row redraws, a plain one moves the menu's highlight.
void setActionAnimationHighlight(bool on, const std::shared_ptr<platform::appkit::MenuItemObject>& item);

// The colour of text and symbols on the accent: white, or on macOS 16 and later a dark shade of a light accent.
platform::appkit::DynamicColor menuAccentContentColor(const platform::graphics::Color& accent);

// The appearance the menus being built now show: the first explicit one from the current build's menu up its
// supermenus, else the application's.
std::shared_ptr<const platform::appkit::Appearance> currentMenuAppearance();
