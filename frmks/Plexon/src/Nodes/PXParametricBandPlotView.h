// PXParametricBandPlotView: the parametric equaliser's plot: the summed response of its bands over the logarithmic
// frequency axis, a dot and a button per band, and the gestures that edit the bands.
#pragma once

// Main thread. Flipped, in the plot's own points: x = logarithmic frequency
// × 576, y = 145 − gain × (125 / 12). Its model is the equaliser node or a
// model that stands for it. A band's button is made from the info's
// "pxBandButton" (a plain view without one), bound to its band and centred on
// its dot; the buttons follow the bands as they come, go and move. A press on
// a button drags its band, a double click or Option-press elsewhere adds a
// band there, and the wheel over a button (else anywhere) changes the width
// of that band (else the selected one).
//
//     auto plot = vlObjectFromInfo<QXView>(QXInfo::infoNamed("ParametricBandPlot"), "PXParametricBandPlotView");
//     vlAttachViewsToModel(*plot.value(), equaliser);

#include "PXParametricBand.h"
#include "PXParametricBandEditor.h"
#include "QXView.h"

#include "platform/AppKit/Actions.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PXParametricEqualizerNode;
class QXMenuItem;

namespace platform::appkit {
class Menu;
}

class PXParametricBandPlotView : public QXView, public platform::appkit::ActionResponder, private QXModelObserver {
public:
    static constexpr CGFloat kDefaultButtonSize = 24;
    static constexpr platform::graphics::Color kDefaultCurveColor {0.35, 0.65, 1.0, 1};
    static constexpr platform::graphics::Color kDefaultDotColor {1, 1, 1, 1};

    static void registerInfoClass();

    PXParametricBandPlotView();
    ~PXParametricBandPlotView() override;
    std::string className() const override { return "PXParametricBandPlotView"; }

    // "pxBandButton" (a child info), "pxBandButtonSize", "pxCurveColor", "pxDotColor".
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlUpdateCustom() override;
    // The band buttons are the plot's own, not markup children.
    std::vector<std::shared_ptr<QXView>> vlChildren() const override { return {}; }

    std::shared_ptr<PXParametricEqualizerNode> equalizer();
    // In band order.
    const std::vector<std::shared_ptr<QXView>>& bandButtons() const { return m_buttons; }
    // Where a band's button goes: its dot's centre, the button's size.
    CGRect buttonFrameForBand(const PXParametricBand& band) const;

    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    void mouseDown(const platform::appkit::Event& event) override;
    void mouseDragged(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    void scrollWheel(const platform::appkit::Event& event) override;
    // Over a band's button: that band's menu, popped up where the click was, until it closes.
    void rightMouseDown(const platform::appkit::Event& event) override;

    // The band's items as a menu whose choices come back to this plot; an
    // icon named at the start of a title ("<menuIcon.content1.peq-ls/> Low
    // Shelf") becomes the image set in the item's title.
    std::shared_ptr<platform::appkit::Menu> contextMenuForBand(const std::shared_ptr<PXParametricBand>& band);
    // The image a menu title names: the one added under that name, else a
    // small drawing of the band shape; none for a name of no band type.
    static std::optional<platform::graphics::Image> menuIconNamed(const std::string& name);

    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

private:
    void modelDidChange(QXModelBase& model) override;
    // True when buttons were made, dropped or moved.
    bool syncButtons();
    std::shared_ptr<QXView> makeButton();
    std::shared_ptr<QXView> buttonAt(CGPoint point) const;

    std::shared_ptr<QXInfo> m_buttonInfo;
    CGFloat m_buttonSize = kDefaultButtonSize;
    platform::graphics::Color m_curveColor = kDefaultCurveColor;
    platform::graphics::Color m_dotColor = kDefaultDotColor;
    std::vector<std::shared_ptr<PXParametricBand>> m_bands;
    std::vector<std::shared_ptr<QXView>> m_buttons;
    PXParametricBandDragger m_bandDragger;
    PXParametricNewBandDragger m_newBandDragger;
    PXParametricBandDragger* m_drag = nullptr;
    PXParametricBandWheeler m_wheeler;
    bool m_wheeling = false;
    // The items of the menu made last, by their tags.
    std::vector<std::shared_ptr<QXMenuItem>> m_menuItems;
};
