// TNQXDeviceHideToggleView: the eye or the struck-through eye, centred, in the colour the row's selection asks for;
// and the sidebar's view classes registered for markup.
#include "TNQXDeviceHideToggleView.h"

#include <mutex>

#include "QXClasses.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "TNQXDeviceRowButtonView.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionHeaderView.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

namespace {

// Paints one symbol per row straight from the row model, keeping no copy of the hidden or selected
// state in the view. vlUpdateCustom only marks the view for redrawing; drawRect later asks
// shownSymbolName what to paint, and both reach the model through rowModel, so a redraw shows the
// row as it is then.
constexpr double kEyePointSize = 12;

} // namespace

std::shared_ptr<TNQXDeviceRowModel> TNQXDeviceHideToggleView::rowModel() const
{
    // The const_cast is needed because this method is const, for use while drawing, and the helper
    // lookup takes a mutable view. A missing helper and a model of another type both give null, so
    // callers need one check.
    const QXElement* helper = vlHelperMaybe(const_cast<TNQXDeviceHideToggleView&>(*this));
    return helper ? std::dynamic_pointer_cast<TNQXDeviceRowModel>(helper->model()) : nullptr;
}

bool TNQXDeviceHideToggleView::vlUpdateCustom()
{
    setNeedsDisplay(true);
    return QXDrawView::vlUpdateCustom();
}

std::optional<std::string> TNQXDeviceHideToggleView::shownSymbolName() const
{
    auto row = rowModel();
    // Visibility is tested before the choice of symbol, so hidden() matters only for a control
    // that is to be shown.
    if (!row || !row->hideControlVisible())
        return std::nullopt;
    return std::string(row->hidden() ? "eye.slash" : "eye");
}

void TNQXDeviceHideToggleView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    const auto name = shownSymbolName();
    if (!name)
        return;
    auto symbol = platform::appkit::SymbolImage::systemSymbol(*name);
    if (!symbol)
        return;
    // The model needs no null check here: shownSymbolName gave a name, which it does only when
    // there is a row model.
    const bool selected = rowModel()->selected();
    const platform::graphics::Color colour
        = selected ? platform::graphics::Color::white() : platform::appkit::SystemColors::labelColor().resolved();
    // This has to come before the centring below, which uses the size of the configured symbol.
    symbol = symbol->withConfiguration({kEyePointSize, platform::graphics::kFontWeightRegular, {colour}});
    if (!symbol)
        return;
    const CGRect area = bounds();
    const CGSize size = symbol->size();
    // A symbol of 16 by 12 in a view of 20 by 20 is drawn at (2, 4).
    symbol->draw(context, CGRectMake(CGRectGetMidX(area) - size.width / 2, CGRectGetMidY(area) - size.height / 2, size.width, size.height));
}

void TNQXRegisterDevicesSidebarViews()
{
    static std::once_flag registered;
    // Repeated calls register nothing more.
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceHideToggleView", "QXDrawView");
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceRowButtonView", "QXBuilderActionButtonView");
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceSectionHeaderView", "QXBuilderActionButtonView");
        QXRegisterInfoClass("TNQXDeviceHideToggleView", [] { return std::make_shared<TNQXDeviceHideToggleView>(); });
        QXRegisterInfoClass("TNQXDeviceRowButtonView", [] { return std::make_shared<TNQXDeviceRowButtonView>(); });
        QXRegisterInfoClass("TNQXDeviceSectionHeaderView", [] { return std::make_shared<TNQXDeviceSectionHeaderView>(); });
    });
}
