// TNQXCellSheet: the sheet's cells, their models, and the window they are drawn in.
#include "TNQXCellSheet.h"

#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"

#include "QXBuilderRenderer.h"
#include "QXMarkupLabel.h"
#include "QXView.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSectionHeaderMarkup.h"
#include "TNQXSliderMarkup.h"

using platform::observation::AnyValue;

namespace {

constexpr double kMargin = 16;
constexpr double kCaptionWidth = 190;
constexpr double kRowGap = 10;

std::shared_ptr<TNQXCellSheetModel> model(const std::function<void(TNQXCellSheetModel&)>& edit)
{
    auto made = std::make_shared<TNQXCellSheetModel>();
    edit(*made);
    return made;
}

QXMarkupNode caption(const std::string& text)
{
    return QXMarkupLabel::label(text).size(kCaptionWidth, 20);
}

} // namespace

TNQXCellSheetModel::TNQXCellSheetModel()
{
    setRegisteringClass("TNQXCellSheetModel");
    const auto flag = [this](const char* key, bool TNQXCellSheetModel::*member) {
        registerKey(
            key, [this, member] { return AnyValue(this->*member); },
            [this, member](const AnyValue& value) {
                const auto* written = value.get<bool>();
                if (written)
                    this->*member = *written;
                return written != nullptr;
            });
    };
    flag("faved", &TNQXCellSheetModel::faved);
    flag("expanded", &TNQXCellSheetModel::expanded);
    flag("showFXBadge", &TNQXCellSheetModel::showFXBadge);
    flag("systemExpanded", &TNQXCellSheetModel::systemExpanded);
    registerKey(
        "volume", [this] { return AnyValue(volume); },
        [this](const AnyValue& value) {
            const auto* written = value.get<double>();
            if (written)
                volume = *written;
            return written != nullptr;
        });
    registerKey("volumeReadout", [this] { return AnyValue(volumeReadout); });
    registerKey("titleOffsetX", [] { return AnyValue(0.0); });
}

std::vector<std::string> TNQXCellSheetModel::sectionRowDescriptions(std::string_view, size_t limit) const
{
    std::vector<std::string> rows {"Speakers", "Headphones", "Microphone", "Display Audio"};
    rows.resize(std::min(limit, rows.size()));
    return rows;
}

std::vector<TNQXCellSheet::Cell> TNQXCellSheet::cells()
{
    const QXMarkupColor accent = QXMarkupColor::catalog("AccentColor");
    const auto readout = [] {
        return TNQXRowControlMarkup::makeVolumeReadoutMarkup(
            "volumeReadout", std::string("volumeReadoutReset"), "volume", QXMarkupColor::content());
    };
    const auto band = [] {
        return QXMarkupNode::zstack(QXMarkupAlignment::centre(),
            [] { return TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::system()); });
    };
    return {
        {"Volume slider", TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5), model([](auto&) {}),
            {220, 20}},
        {"Chevron with its badge",
            TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "expanded",
                .badgeKey = "showFXBadge",
                .rotationKey = "expanded",
                .size = 24,
                .accessibilityTitle = "Details"}),
            model([](auto&) {}), {24, 24}},
        {"Readout at 90 %", readout(), model([](auto& m) {
             m.volume = 0.9;
             m.volumeReadout = 90;
         }),
            {35, 15}},
        {"Readout at 150 %", readout(), model([](auto& m) {
             m.volume = 1.5;
             m.volumeReadout = 150;
         }),
            {35, 15}},
        {"Star off", TNQXRowControlMarkup::makeFavoriteButtonMarkup("faved", accent, std::nullopt),
            model([](auto& m) { m.faved = false; }), {22, 22}},
        {"Star on", TNQXRowControlMarkup::makeFavoriteButtonMarkup("faved", accent, std::nullopt),
            model([](auto& m) { m.faved = true; }), {22, 22}},
        {"Section expanded", band(), model([](auto& m) { m.systemExpanded = true; }), {676, 40}},
        {"Section collapsed", band(), model([](auto& m) { m.systemExpanded = false; }), {676, 40}},
        {"Title", TNQXRowControlMarkup::makePopoverTitleMarkup(), model([](auto&) {}), {120, 20}},
    };
}

platform::Result<TNQXCellSheet> TNQXCellSheet::make()
{
    TNQXCellSheet sheet;
    sheet.shown = cells();
    double width = 0, height = kMargin;
    for (const Cell& cell : sheet.shown) {
        width = std::max(width, kCaptionWidth + cell.size.width);
        height += std::max(cell.size.height, 20.0) + kRowGap;
    }
    width += 2 * kMargin;
    height += kMargin - kRowGap;
    sheet.window = platform::appkit::Window::create(CGRectMake(80, 80, width, height));
    sheet.window->setContentSize(CGSizeMake(width, height));
    sheet.window->setTitle("Popover cells");
    const auto content = sheet.window->contentView();
    const bool flipped = content->isFlipped();
    double top = kMargin;
    for (const Cell& cell : sheet.shown) {
        const double rowHeight = std::max(cell.size.height, 20.0);
        const QXMarkupNode row = QXMarkupNode::frameHost(kCaptionWidth + cell.size.width, rowHeight, false,
            {QXMarkupNode::stack("row", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
                {caption(cell.caption), cell.markup.size(cell.size.width, cell.size.height)})});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(row.compileInfo()));
        if (!made)
            return platform::Error {"TNQXCellSheet", 1, cell.caption + ": " + made.error().message};
        auto view = std::dynamic_pointer_cast<QXView>(made.value());
        if (!view)
            return platform::Error {"TNQXCellSheet", 2, cell.caption + ": not a markup view"};
        vlAttachViewsToModel(*view, cell.model);
        // From the top down, whichever way the content view counts.
        const double y = flipped ? top : content->bounds().size.height - top - rowHeight;
        view->setFrame(CGRectMake(kMargin, y, kCaptionWidth + cell.size.width, rowHeight));
        content->addSubview(view);
        view->vlLayoutFlexNow();
        sheet.views.push_back(view);
        top += rowHeight + kRowGap;
    }
    return sheet;
}

platform::graphics::Bitmap TNQXCellSheet::picture() const
{
    vlForViewAndSubviews(*window->contentView(), [](platform::appkit::View& view) {
        if (const auto& layer = view.layer())
            layer->displayIfNeeded();
    });
    const CGRect frame = window->frame();
    auto bitmap = platform::graphics::Bitmap::create(int(frame.size.width), int(frame.size.height));
    platform::graphics::CairoDrawingContext context(*bitmap);
    context.setFillColor(platform::graphics::Color {0.93, 0.93, 0.95, 1});
    context.beginPath();
    context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    context.fillPath();
    platform::appkit::drawWindow(*window, context, frame);
    return std::move(*bitmap);
}
