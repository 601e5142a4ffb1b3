// QXMenuItemHostingView: the view a menu item shows its markup in, as far as the hosts inside it ask: its
// highlight, the look's mode name, and the styles of content being built.
#pragma once

// Main queue only. The part of a menu's hosted row that the markup inside
// it reads: a plain view (no markup helper) whose `menuHighlighted` is set
// while its row is emphasised. While a row builds its content, the styles of
// that content are published process-wide (`contentBuildStyles`), so a host
// made for the content before it has a superview takes them. The row itself,
// with its columns, highlight and action, is the menus' QXMenuItemHostingRow.

#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"

namespace platform::appkit {
class Appearance;
}

class QXMenuItemHostingView : public platform::appkit::View {
public:
    explicit QXMenuItemHostingView(CGRect frame = CGRectZero)
        : View(frame)
    {
    }
    std::string className() const override { return "QXMenuItemHostingView"; }

    bool menuHighlighted() const { return m_menuHighlighted; }
    void setMenuHighlighted(bool highlighted) { m_menuHighlighted = highlighted; }

    // The styles of the content a hosting view builds now; none between builds.
    static const std::optional<std::vector<std::string>>& contentBuildStyles();
    static void setContentBuildStyles(std::optional<std::vector<std::string>> styles);

private:
    bool m_menuHighlighted = false;
};

// "darkMode" when the appearance's best match among dark aqua and aqua is dark aqua, else "lightMode".
std::string appearanceModeName(const platform::appkit::Appearance& appearance);
// Whether the display's increased-contrast option is on: first read from the workspace, then as the theme last set it.
bool isIncreaseContrastOn();
// The theme follows the workspace's option and tells the toolkit's views here.
void setIncreaseContrastOn(bool on);
