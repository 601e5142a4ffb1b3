// platform::appkit::ButtonCell: what a button is besides its view: its type, its two or three states and the order a
// click takes them in, its title, font and image position, its highlight, and the size it needs.
#pragma once

// A button view holds one; code may also make one on its own, as scratch,
// only to ask what size a button so set up would need. A switch (a check
// box) draws a box of kSwitchBoxSize points with a margin of
// kSwitchBoxMargin all round, and its title, measured by TextField's
// measurer, kSwitchTitleGap after the box. Main thread, except a scratch
// cell, which any thread may use.
//
//     ButtonCell scratch;
//     scratch.setButtonType(ButtonType::Switch);
//     scratch.setTitle("Start at login");
//     CGSize needed = scratch.cellSize();

#include <cstdint>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Font.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

enum class ButtonType { MomentaryPushIn, PushOnPushOff, Switch };
// Where the image (a switch's box) stands against the title.
enum class CellImagePosition : int64_t { NoImage = 0, ImageOnly = 1, ImageLeft = 2 };

class ButtonCell {
public:
    static constexpr CGFloat kSwitchBoxSize = 14;
    static constexpr CGFloat kSwitchBoxMargin = 2;
    static constexpr CGFloat kSwitchTitleGap = 4;

    ButtonType buttonType() const { return m_type; }
    void setButtonType(ButtonType type) { m_type = type; }
    // Whether the mixed state (-1) is one of the states; a cell that loses it while mixed is on.
    bool allowsMixedState() const { return m_allowsMixedState; }
    void setAllowsMixedState(bool allows);

    // 1 on, 0 off, -1 mixed (kControlStateValue…). Any other positive value
    // is on; a negative one is mixed where that is allowed, else on.
    int64_t state() const { return m_state; }
    void setState(int64_t state);
    // The state a click leaves: with three states on, off, mixed, on …; with two, on and off in turn.
    int64_t nextState() const;
    void setNextState() { m_state = nextState(); }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    // The font set, if any; the title is measured in the system font at its standard size without one.
    const std::optional<graphics::Font>& font() const { return m_font; }
    void setFont(std::optional<graphics::Font> font) { m_font = font; }
    graphics::Font effectiveFont() const { return m_font.value_or(graphics::Font::system(kSystemFontSize)); }
    CellImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(CellImagePosition position) { m_imagePosition = position; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // The size the content needs: a switch's box with its margins, and
    // beside it the title (rounded up) unless the image stands alone; the
    // title alone for other buttons.
    CGSize cellSize() const;
    // Where a switch draws its box and its title inside `bounds` (y down from the top).
    CGRect switchBoxRect(CGRect bounds) const;
    CGRect titleRect(CGRect bounds) const;

    static constexpr double kSystemFontSize = 13;

private:
    bool showsTitle() const;

    ButtonType m_type = ButtonType::MomentaryPushIn;
    bool m_allowsMixedState = false;
    int64_t m_state = 0;
    std::string m_title;
    std::optional<graphics::Font> m_font;
    CellImagePosition m_imagePosition = CellImagePosition::NoImage;
    bool m_highlighted = false;
};

} // namespace platform::appkit
