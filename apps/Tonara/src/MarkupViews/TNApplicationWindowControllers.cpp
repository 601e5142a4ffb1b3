// TNApplicationWindowControllers: the two windows' keys, titles and flags; the Output Groups window's placeholder content.
#include "TNApplicationWindowControllers.h"

#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"

namespace {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// A heading and a line saying what the window will hold, on a card tinted with the accent while the window is key,
// both in the palette's colours, so that the card is as light or as dark as the text on it is not.
QXMarkupNode placeholder(const std::string& heading, const std::string& line)
{
    QXMarkupNode card = QXMarkupNode::vstack({QXMarkupLabel::label(heading), QXMarkupLabel::label(line)})
                            .padding(20, 20, 20, 20, 0, 0);
    card.attributes.set(Value("qxBackPainter"),
        Value(Dictionary {{"qxFillColor", Value(QXMarkupColor::catalog("secondaryBack").info())}, {"qxCornerRadius", 10},
            {"keyWindow", Value(Dictionary {{"qxFillColor", Value(QXMarkupColor::catalog("secondaryBackSelected").info())}})}}));
    return card;
}

} // namespace

TNQXWindowController::MarkupClass devicesWindowMarkupClass()
{
    return {"TNDevicesWindowController", std::string("TNDevicesWindow"),
        QXWindowMarkup {"Audio Devices", true, true, [] { return QXMarkupNode::vstack({}); }}};
}

TNQXWindowController::MarkupClass outputGroupsWindowMarkupClass()
{
    return {"TNOutputGroupsWindowController", std::string("TNOutputGroupsWindow"),
        QXWindowMarkup {"Output Groups", true, true, [] { return placeholder("Output Groups", "Devices that play together"); }}};
}
