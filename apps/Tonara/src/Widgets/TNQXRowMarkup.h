// TNQXRowMarkup: the small pieces rows are built of: the switch row and its content, the icon slot, the favourite
// star, the icon cell, the volume readout with its fade binding and reset action; their images and the switch row's
// toggle are TNQXImageMarkup's.
#pragma once

// The builders are pure functions of their arguments, except that an asset
// image registers its image with the runtime the first time its name is seen;
// main thread, as the interface code that builds markup. The star's hidden
// layer is scaled to 0.001, never 0, so that its layer keeps a transform the
// scale driver can animate from.
//
//     auto row = TNQXRowMarkup::makeSwitchRowMarkup("meters", "Meters", 45, 20);
//     auto star = TNQXRowMarkup::makeFavoriteStarMarkup(QXMarkupColor::catalog("AccentColor"), "isFavorite", outline);

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXComputedBindingMembers.h"
#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

class QXModelBase;

struct TNQXRowMarkup {
    // The switch, a picture of the state out of accessibility and of the
    // key-view loop whose knob paints the window background while on, then
    // the content's nodes.
    static std::vector<QXMarkupNode> makeSwitchRowContent(std::string_view key, const QXMarkupColor& onColor,
        const QXMarkupContent& content, double width, double height);
    // The switch out of accessibility and the key-view loop, its knob
    // painter (one of the plain painter class when it has none) gaining the
    // "on" look.
    static QXMarkupNode withOnKnob(const QXMarkupNode& toggle);
    // The words assistive software reads for a role and subrole (the platform's unless given).
    using RoleDescriber =
        std::function<std::optional<std::string>(const std::string& role, const std::optional<std::string>& subrole)>;
    // A row that is one toggle of `key`: a click on the switch or the title
    // toggles it, read out as a switch.
    static QXMarkupNode makeSwitchRowMarkup(
        std::string_view key, const std::string& title, double width, double height, const RoleDescriber& describe = {});

    // The image at the model's `imageKey`, 20 by 16, and, when `busyKey` is not empty, a spinner
    // over it that shows (and hides the image) while the value there is true.
    static QXMarkupNode iconSlot(std::string_view imageKey, std::string_view busyKey);
    static QXMarkupNode makeFavoriteImageMarkup(const QXMarkupColor& color);
    // 22 by 22: the filled star springing in while the value at `key` is
    // true, `offContent` while it is false.
    static QXMarkupNode makeFavoriteStarMarkup(const QXMarkupColor& color, std::string_view key, const QXMarkupNode& offContent);
    static QXMarkupNode makeIconCellContent(std::string_view imageKey);

    // The readout's styling, which the volume row supplies.
    using ReadoutStyling = std::function<QXMarkupNode(const QXMarkupNode& node)>;
    // The value, then "%" in 11-point text, hugging, anchored right.
    static QXMarkupNode makeVolumeReadoutMarkup(
        const QXMarkupNode& valueNode, const QXMarkupColor& color, const ReadoutStyling& styling = {});
    // The running fade's duration of a model that can fade, else 0.
    static double volumeFadeDuration(const QXModelBase& model);
    static std::shared_ptr<QXModelBaseDoubleBinding> volumeFadeDurationBinding();
    // Writes true through the pressed view's binding, committed.
    static void readoutResetAction(const std::shared_ptr<platform::appkit::View>& view);
};
