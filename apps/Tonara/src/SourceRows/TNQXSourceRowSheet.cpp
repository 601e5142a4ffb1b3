// TNQXSourceRowSheet: the sheet's pieces, their models, and the window they are drawn in.
#include "TNQXSourceRowSheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"

#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXView.h"
#include "TNQXMeterDisabledView.h"
#include "TNQXMuteGlyphModels.h"
#include "TNQXMuteView.h"
#include "TNQXBoostToggleFace.h"
#include "TNQXSliderMarkup.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSliderMarkup.h"
#include "WindowMode.h"

using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

constexpr double kMargin = 16;
constexpr double kCaptionWidth = 200;
constexpr double kRowGap = 10;

QXMarkupNode caption(const std::string& text)
{
    return QXMarkupLabel::label(text).size(kCaptionWidth, 20);
}

QXMarkupNode classed(QXMarkupNode node, const char* className)
{
    return node.attribute("nsClass", Value(QXClass(className)));
}

QXMarkupNode box(const QXMarkupColor& colour, double width, double height, double radius)
{
    return QXMarkupNode::drawView()
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::plain().fillColor(colour).cornerRadius(radius).attributes))
        .size(width, height);
}

std::shared_ptr<TNQXSourceRowSheetModel> model(const std::function<void(TNQXSourceRowSheetModel&)>& edit)
{
    auto made = std::make_shared<TNQXSourceRowSheetModel>();
    edit(*made);
    return made;
}

QXMarkupNode ringMarkup()
{
    // The ring's painter drawn with the model's progress, as a running timed mute hands it to it.
    const QXMarkupPainter ring = QXMarkupPainter::plain()
                                     .custom(QXClass("TNQXSourceMuteTimerPainter"))
                                     .frameColor(QXMarkupColor::catalog("Mute", 100))
                                     .fillColor(QXMarkupColor::catalog("rowControlFill", 50))
                                     .strokeWidth(2);
    return QXMarkupNode::drawView()
        .attribute("qxForePainter", QXMarkupPainter::make(ring.attributes))
        .valueKey(Value("progress"))
        .attribute("qxClipsToBounds", false)
        .size(20, 20);
}

} // namespace

TNQXSourceRowSheetModel::TNQXSourceRowSheetModel()
{
    setRegisteringClass("TNQXSourceRowSheetModel");
    const auto silent = [this] { return muted || volume <= 0.001; };
    registerKey("volume", [this] { return AnyValue(volume); },
        [this](const AnyValue& value) {
            const auto* written = value.get<double>();
            if (written)
                volume = *written;
            return written != nullptr;
        });
    registerKey("muted", [this] { return AnyValue(muted); });
    registerKey("muteVisualMuted", [silent] { return AnyValue(silent()); });
    registerKey("muteUsesMicrophone", [this] { return AnyValue(input); });
    registerKey("muteSpeaker", [this, silent] { return AnyValue(TNQXMuteSpeakerModel::speakerWithMuted(silent(), float(volume))); });
    registerKey("muteMic", [this] { return AnyValue(TNQXMuteMicModel::micWithMuted(muted, float(volume))); });
    registerKey("muteTimerActive", [] { return AnyValue(false); });
    registerKey("muteTimerProgress", [] { return AnyValue(0.0); });
    registerKey("excludedSource", [this] { return AnyValue(excluded); });
    registerKey("expanded", [this] { return AnyValue(expanded); });
    registerKey("showFXBadge", [] { return AnyValue(true); });
    registerKey("volumeRangeMax", [this] { return AnyValue(volumeRangeMax); });
    registerKey("volumeLimit", [this] { return volumeLimit ? AnyValue(*volumeLimit) : AnyValue(); });
    registerKey("boost", [this] { return AnyValue(boost); });
    registerKey("progress", [this] { return AnyValue(progress); });
}

std::vector<double> TNQXSourceRowSheet::headerWidths(int steps)
{
    std::vector<double> widths;
    const int count = std::max(steps, 1);
    for (int step = 0; step <= count; ++step)
        widths.push_back(WindowMode::narrowWidth + (WindowMode::expandedWidth - WindowMode::narrowWidth) * step / count);
    return widths;
}

QXMarkupNode TNQXSourceRowSheet::headerMarkup(double width)
{
    const QXMarkupColor quiet = QXMarkupColor::catalog("content", 25);
    std::vector<QXMarkupNode> cells {
        box(quiet, 6, 6, 3),
        box(quiet, 6, 6, 3),
        box(QXMarkupColor::catalog("AccentColor"), 22, 22, 5),
        // The name cell draws into a layer of its own, which the header clips and fades.
        QXMarkupLabel::label("Music").attribute("qxWantsLayer", true),
        TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5),
        TNQXMuteView().node(),
        box(QXMarkupColor::catalog("Mute"), 14, 14, 7),
        QXMarkupNode::zstack(QXMarkupAlignment::centre(),
            [&] { return std::vector {box(quiet, 0, 22, 6).stretch(QXMarkupAxis::x), QXMarkupLabel::label("Speakers")}; }),
        TNQXRowControlMarkup::makeDisclosureChevronMarkup(
            {.toggleKey = "expanded", .badgeKey = "showFXBadge", .rotationKey = "expanded", .size = 24}),
    };
    QXMarkupNode header = classed(QXMarkupNode::stack("header", "left", std::nullopt, "x", {}, std::move(cells)),
        "TNQXSourceHeaderLayoutView");
    return header.size(width, 40);
}

std::vector<TNQXSourceRowSheet::Piece> TNQXSourceRowSheet::pieces(int headerSteps)
{
    std::vector<Piece> all;
    for (double width : headerWidths(headerSteps)) {
        char text[64];
        std::snprintf(text, sizeof text, "Header at %.1f points", width);
        all.push_back({text, headerMarkup(width), model([](auto&) {}), {width, 40}});
    }
    const struct {
        const char* caption;
        double volume;
        bool muted;
        bool input;
    } glyphs[] = {
        {"Speaker, muted", 0.6, true, false},
        {"Speaker at 20 %", 0.2, false, false},
        {"Speaker at 50 %", 0.5, false, false},
        {"Speaker at 90 %", 0.9, false, false},
        {"Speaker at 150 %", 1.5, false, false},
        {"Microphone at 50 %", 0.5, false, true},
        {"Microphone muted", 1.0, true, true},
    };
    for (const auto& glyph : glyphs)
        all.push_back({glyph.caption, TNQXMuteView().node(), model([&](auto& m) {
                           m.volume = glyph.volume;
                           m.muted = glyph.muted;
                           m.input = glyph.input;
                       }),
            {20, 20}});
    for (double progress : {0.0, 0.5, 0.9}) {
        char text[64];
        std::snprintf(text, sizeof text, "Timed mute ring at %.0f %%", progress * 100);
        all.push_back({text, ringMarkup(), model([&](auto& m) { m.progress = progress; }), {20, 20}});
    }
    all.push_back({"Excluded stripes", classed(QXMarkupNode::drawView(), "TNQXExcludedStripeView"),
        model([](auto& m) { m.excluded = true; }), {400, 40}});
    all.push_back({"Not excluded", classed(QXMarkupNode::drawView(), "TNQXExcludedStripeView"), model([](auto&) {}), {400, 40}});
    all.push_back({"Disabled meter", classed(QXMarkupNode::drawView(), "TNQXMeterDisabledView"), model([](auto&) {}), {180, 12}});
    const QXMarkupNode boosted = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5)
                                     .attribute("qxVolumeRangeMaxKey", Value("volumeRangeMax"))
                                     .attribute("qxVolumeLimitKey", Value("volumeLimit"));
    all.push_back({"Slider in a boost range, limit 80 %", boosted, model([](auto& m) {
                       m.volume = 1.2;
                       m.volumeRangeMax = 2;
                       m.volumeLimit = 1.6;
                   }),
        {220, 20}});
    all.push_back(
        {"Boost chevrons", TNQXBoostToggleFace::makeBoostChevronColumn("boost"), model([](auto&) {}), {16, 16}});
    all.push_back({"Disabled meter, 10 × 25", classed(QXMarkupNode::drawView(), "TNQXMeterDisabledView"), model([](auto&) {}), {10, 25}});
    return all;
}

platform::Result<TNQXSourceRowSheet> TNQXSourceRowSheet::make(int headerSteps)
{
    TNQXSourceRowSheet sheet;
    sheet.shown = pieces(headerSteps);
    double width = 0, height = kMargin;
    for (const Piece& piece : sheet.shown) {
        width = std::max(width, kCaptionWidth + piece.size.width);
        height += std::max(piece.size.height, 20.0) + kRowGap;
    }
    width += 2 * kMargin;
    height += kMargin - kRowGap;
    sheet.window = platform::appkit::Window::create(CGRectMake(80, 80, width, height));
    sheet.window->setContentSize(CGSizeMake(width, height));
    sheet.window->setTitle("Source row pieces");
    const auto content = sheet.window->contentView();
    const bool flipped = content->isFlipped();
    double top = kMargin;
    for (const Piece& piece : sheet.shown) {
        const double rowHeight = std::max(piece.size.height, 20.0);
        const QXMarkupNode row = QXMarkupNode::frameHost(kCaptionWidth + piece.size.width, rowHeight, false,
            {QXMarkupNode::stack("row", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
                {caption(piece.caption), piece.markup.size(piece.size.width, piece.size.height)})});
        auto made = QXBuilderRenderer::viewFromMarkup(Value(row.compileInfo()));
        if (!made)
            return platform::Error {"TNQXSourceRowSheet", 1, piece.caption + ": " + made.error().message};
        auto view = std::dynamic_pointer_cast<QXView>(made.value());
        if (!view)
            return platform::Error {"TNQXSourceRowSheet", 2, piece.caption + ": not a markup view"};
        vlAttachViewsToModel(*view, piece.model);
        const double y = flipped ? top : content->bounds().size.height - top - rowHeight;
        view->setFrame(CGRectMake(kMargin, y, kCaptionWidth + piece.size.width, rowHeight));
        content->addSubview(view);
        view->vlLayoutFlexNow();
        sheet.views.push_back(view);
        top += rowHeight + kRowGap;
    }
    // The hatch is the meter's to ask for; the sheet asks for it on both meters.
    vlForViewAndSubviews(*content, [](platform::appkit::View& each) {
        if (auto* meter = dynamic_cast<TNQXMeterDisabledView*>(&each))
            meter->setShowsHatch(true);
    });
    return sheet;
}

CGRect TNQXSourceRowSheet::pieceRectInPicture(size_t index) const
{
    const auto& view = views[index];
    const CGRect row = view->convertRectToView(view->bounds(), nullptr);
    // The picture is the window's frame, its title bar above the content.
    const double height = window->frame().size.height;
    const CGSize size = shown[index].size;
    const double rowHeight = row.size.height;
    const double top = height - CGRectGetMaxY(row) + (rowHeight - size.height) / 2;
    return CGRectMake(row.origin.x + kCaptionWidth, top, size.width, size.height);
}

platform::graphics::Bitmap TNQXSourceRowSheet::picture() const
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
