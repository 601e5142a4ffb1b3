// MenuOutline: rows and their hosted faces read as text, submenus built and nested.
#include "MenuOutline.h"

#include "NSBackingMenu.h"
#include "QXMenuItemHostingRow.h"
#include "QXView.h"
#include "TNQXDeviceBatteryView.h"
#include "TNQXLabelView.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

namespace {

// Turns a menu into indented text by walking its items in order and recursing into submenus. Each
// row's text comes from the item first, and for a hosted row from the views inside it: a label,
// then a battery read-out in braces. The walk is not passive, because each submenu is rebuilt
// before it is read. Nothing is kept between calls; the indent passed down is the only state.
std::string batteryText(const TNQXDeviceBatteryView& view)
{
    std::string text;
    for (const TNDeviceBatteryLevels::Part& part : view.parts()) {
        text += text.empty() ? "" : " ";
        text += part.kind == TNDeviceBatteryLevels::Part::Kind::battery ? TNQXDeviceBatteryView::batterySymbolName(part.percent) : part.name;
    }
    return text;
}

// The first label's text and any battery read-out of a hosted row's content.
std::string hostedText(platform::appkit::View& content)
{
    // The label stays with the first view that has a string, while a later non-empty battery
    // read-out replaces an earlier one.
    std::string label;
    std::string battery;
    bool labelFound = false;
    vlForViewAndSubviews(content, [&](platform::appkit::View& view) {
        if (auto* text = dynamic_cast<TNQXLabelView*>(&view); text && !labelFound) {
            if (auto value = text->vlViewValue(); value && value->string()) {
                label = *value->string();
                labelFound = true;
            }
        }
        if (auto* readout = dynamic_cast<TNQXDeviceBatteryView*>(&view); readout && !readout->parts().empty())
            battery = batteryText(*readout);
    });
    // With label "Buds" and battery "80%" this gives "Buds {80%}"; without a battery the label
    // stands alone, possibly empty.
    return battery.empty() ? label : label + " {" + battery + "}";
}

} // namespace

// Sources are tried in rising priority: plain title, attributed title when the plain one is empty,
// then the hosted face. The image symbol is put in front of whichever won.
std::string menuItemOutlineText(const platform::appkit::MenuItemObject& item)
{
    std::string text = item.title();
    // An item that draws its own title (an image and the text) shows that text.
    if (text.empty() && item.attributedTitle())
        text = item.attributedTitle()->text;
    // An empty face leaves the title in place, so a hosted row without readable views still shows
    // something.
    if (auto* hosted = dynamic_cast<QXMenuItemHostingRow*>(item.view().get()); hosted && hosted->content()) {
        const std::string face = hostedText(*hosted->content());
        if (!face.empty())
            text = face;
    }
    if (item.image() && !item.image()->symbolName().empty())
        text = "(" + item.image()->symbolName() + ") " + text;
    return text;
}

std::string menuOutline(platform::appkit::Menu& menu, int indent)
{
    std::string out;
    const std::string pad(size_t(indent), ' ');
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            out += pad + "---\n";
            continue;
        }
        // A header is the one disabled hosted row that keeps its title.
        if (dynamic_cast<QXMenuItemHostingRow*>(item->view().get()) && !item->isEnabled() && !item->title().empty()) {
            out += pad + "[" + item->title() + "]\n";
            continue;
        }
        // The mark is two columns wide either way, so texts line up whether or not a row is on.
        std::string line = pad + (item->state() == platform::appkit::MenuItemState::On ? "✓ " : "  ") + menuItemOutlineText(*item);
        if (!item->isEnabled())
            line += " (disabled)";
        if (auto submenu = item->submenu()) {
            out += line + " ▸\n";
            // The submenu is rebuilt before the recursion, which reads only the items present at
            // that moment. Its rows start four columns further in: from indent 0, pad 4 plus the
            // mark puts their text at column 6.
            rebuild(*submenu);
            out += menuOutline(*submenu, indent + 4);
            continue;
        }
        out += line + "\n";
    }
    return out;
}
