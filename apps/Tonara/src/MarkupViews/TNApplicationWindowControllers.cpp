// TNApplicationWindowControllers: the two windows' keys, titles, flags and placeholder content.
#include "TNApplicationWindowControllers.h"

#include "QXMarkupLabel.h"

namespace {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// A heading and a line saying what the window will hold, on a card tinted while the window is key.
QXMarkupNode placeholder(const std::string& heading, const std::string& line)
{
    QXMarkupNode card = QXMarkupNode::vstack({QXMarkupLabel::label(heading), QXMarkupLabel::label(line)})
                            .padding(20, 20, 20, 20, 0, 0);
    card.attributes.set(Value("qxBackPainter"),
        Value(Dictionary {{"qxFillColor", "#F2F2F7"}, {"qxCornerRadius", 10}, {"keyWindow", Value(Dictionary {{"qxFillColor", "#DCE8FD"}})}}));
    return card;
}

} // namespace

TNQXWindowController::MarkupClass TNDevicesWindowController::markupClass()
{
    return {"TNDevicesWindowController", std::string("TNDevicesWindow"),
        QXWindowMarkup {"Audio Devices", true, true, [] { return placeholder("Audio Devices", "Inputs and outputs"); }}};
}

TNQXWindowController::MarkupClass TNOutputGroupsWindowController::markupClass()
{
    return {"TNOutputGroupsWindowController", std::string("TNOutputGroupsWindow"),
        QXWindowMarkup {"Output Groups", true, true, [] { return placeholder("Output Groups", "Devices that play together"); }}};
}
