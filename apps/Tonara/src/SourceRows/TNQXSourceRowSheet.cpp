// TNQXSourceRowSheet: the sheet's pieces, their models, and the window they are drawn in.
#include "TNQXSourceRowSheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/AppKit/Window.h"

#include "QXClasses.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXView.h"
#include "SourceViewAlertButton.h"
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

// Builds a window of captioned sample pieces of a source row, each made from markup and given a
// model of its own. `make` calls `pieces`, which pairs a caption, a markup node, a model and a
// size, and passes the result to `TNQXCaptionedSheet::make`. The markup refers to model values by
// key, and the model's getters read plain fields each time they are asked. Fields are therefore
// filled in before a model is handed over. The meters' hatch can be switched on only after the
// window exists.
constexpr double kCaptionWidth = 200;

QXMarkupNode classed(QXMarkupNode node, const char* className)
{
    return node.attribute("nsClass", Value(QXClass(className)));
}

// A radius of half the side turns the box into a dot: 6 by 6 with radius 3 is a full circle, as
// used for the header's quiet cells.
QXMarkupNode box(const QXMarkupColor& colour, double width, double height, double radius)
{
    return QXMarkupNode::drawView()
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::plain().fillColor(colour).cornerRadius(radius).attributes))
        .size(width, height);
}

// Runs the edit at once, before the model is returned, so the lambdas in `pieces` may capture
// their loop variables by reference. A new model per call keeps one piece's state out of the
// others.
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
    // `valueKey` feeds the model's `progress` to the painter as its value. Clipping is off because
    // the painter strokes its circle outside the rectangle it is given; clipped to 20 by 20, the
    // ring would lose its outer edge.
    return QXMarkupNode::drawView()
        .attribute("qxForePainter", QXMarkupPainter::make(ring.attributes))
        .valueKey(Value("progress"))
        .attribute("qxClipsToBounds", false)
        .size(20, 20);
}

} // namespace

// The getters capture `this`, so they are good only for the object they were registered on; the
// model is shared by pointer and not copied.
TNQXSourceRowSheetModel::TNQXSourceRowSheetModel()
{
    setRegisteringClass("TNQXSourceRowSheetModel");
    // A source counts as silent when muted or when its volume is at most 0.001, so 0.0005 shows as
    // muted although `muted` is false.
    const auto silent = [this] { return muted || volume <= 0.001; };
    registerKey("volume", [this] { return AnyValue(volume); },
        [this](const AnyValue& value) {
            // Only a value holding a double is taken; for another type the volume stays as it was
            // and false is returned.
            const auto* written = value.get<double>();
            if (written)
                volume = *written;
            return written != nullptr;
        });
    registerKey("muted", [this] { return AnyValue(muted); });
    registerKey("muteVisualMuted", [silent] { return AnyValue(silent()); });
    registerKey("muteUsesMicrophone", [this] { return AnyValue(input); });
    registerKey("muteSpeaker", [this, silent] { return AnyValue(TNQXMuteSpeakerModel::speakerWithMuted(silent(), float(volume))); });
    // The microphone gets the plain `muted` flag, not `silent`: at volume 0 without a mute it is
    // still passed as live, unlike the speaker above.
    registerKey("muteMic", [this] { return AnyValue(TNQXMuteMicModel::micWithMuted(muted, float(volume))); });
    // No timer runs in these models. The ring pieces read `progress` instead, so they can be held
    // at a fixed point.
    registerKey("muteTimerActive", [] { return AnyValue(false); });
    registerKey("muteTimerProgress", [] { return AnyValue(0.0); });
    registerKey("excludedSource", [this] { return AnyValue(excluded); });
    registerKey("expanded", [this] { return AnyValue(expanded); });
    registerKey("showFXBadge", [] { return AnyValue(true); });
    registerKey("volumeRangeMax", [this] { return AnyValue(volumeRangeMax); });
    // No limit gives an empty value rather than 0, since 0 would be a real limit that holds the
    // slider at the bottom.
    registerKey("volumeLimit", [this] { return volumeLimit ? AnyValue(*volumeLimit) : AnyValue(); });
    registerKey("boost", [this] { return AnyValue(boost); });
    registerKey("progress", [this] { return AnyValue(progress); });
    registerKey("alertVisible", [this] { return AnyValue(alertTitle.has_value()); });
    registerKey("alertTitle", [this] { return AnyValue(alertTitle.value_or("")); });
}

std::vector<double> TNQXSourceRowSheet::headerWidths(int steps)
{
    std::vector<double> widths;
    // At least one step, so the division below is never by zero. Both ends are included: 4 steps
    // give five widths, at 0, 25, 50, 75 and 100 % of the way, and 0 steps give the two ends.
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
    // The height of 40 must agree with the size `pieces` gives for the header pieces.
    return header.size(width, 40);
}

std::vector<TNQXSourceRowSheet::Piece> TNQXSourceRowSheet::pieces(int headerSteps)
{
    std::vector<Piece> all;
    for (double width : headerWidths(headerSteps)) {
        char text[64];
        std::snprintf(text, sizeof text, "Header at %.1f points", width);
        // The caption is copied into the piece's string, so the buffer may go out of scope with
        // the loop turn.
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
    // By the painter's rule of 0.8 − 0.8 × progress of a turn, these leave 288°, 144° and 28.8° of
    // the ring.
    for (double progress : {0.0, 0.5, 0.9}) {
        char text[64];
        std::snprintf(text, sizeof text, "Timed mute ring at %.0f %%", progress * 100);
        all.push_back({text, ringMarkup(), model([&](auto& m) { m.progress = progress; }), {20, 20}});
    }
    // This piece and the next share markup and size and differ only in `excluded`, so they can be
    // compared side by side.
    all.push_back({"Excluded stripes", classed(QXMarkupNode::drawView(), "TNQXExcludedStripeView"),
        model([](auto& m) { m.excluded = true; }), {400, 40}});
    all.push_back({"Not excluded", classed(QXMarkupNode::drawView(), "TNQXExcludedStripeView"), model([](auto&) {}), {400, 40}});
    all.push_back({"Disabled meter", classed(QXMarkupNode::drawView(), "TNQXMeterDisabledView"), model([](auto&) {}), {180, 12}});
    // These attributes name the model keys that the slider binds in `vlDidAttachToModel`; without
    // them it would keep its own range and show no limit.
    const QXMarkupNode boosted = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5)
                                     .attribute("qxVolumeRangeMaxKey", Value("volumeRangeMax"))
                                     .attribute("qxVolumeLimitKey", Value("volumeLimit"));
    all.push_back({"Slider in a boost range, limit 80 %", boosted, model([](auto& m) {
                       // The limit of 1.6 is 80 % of the range top of 2. It has to stay below the
                       // top for the mark to be drawn, and 1.2 stays under it, so the knob is not
                       // held back.
                       m.volume = 1.2;
                       m.volumeRangeMax = 2;
                       m.volumeLimit = 1.6;
                   }),
        {220, 20}});
    all.push_back(
        {"Boost chevrons", TNQXBoostToggleFace::makeBoostChevronColumn("boost"), model([](auto&) {}), {16, 16}});
    all.push_back({"Alert button", SourceViewAlertButton::markup(),
        model([](auto& m) { m.alertTitle = "Output Device Muted"; }), {15, 20}});
    all.push_back({"Disabled meter, 10 × 25", classed(QXMarkupNode::drawView(), "TNQXMeterDisabledView"), model([](auto&) {}), {10, 25}});
    return all;
}

platform::Result<TNQXSourceRowSheet> TNQXSourceRowSheet::make(int headerSteps)
{
    TNQXSourceRowSheet sheet;
    sheet.shown = pieces(headerSteps);
    std::vector<Entry> entries;
    // The entries share the models' pointers with `shown`, so a model reached through `shown` is
    // the one its piece was given.
    for (const Piece& piece : sheet.shown)
        entries.push_back({piece.caption, piece.markup, piece.model, piece.size});
    auto made = TNQXCaptionedSheet::make("TNQXSourceRowSheet", "Source row pieces", kCaptionWidth, entries);
    if (!made)
        return made.error();
    // Moves in only the base part; `shown`, filled above, is left alone. The window used below
    // comes from this assignment, so it has to come first.
    static_cast<TNQXCaptionedSheet&>(sheet) = std::move(*made);
    // The hatch is the meter's to ask for; the sheet asks for it on both meters.
    vlForViewAndSubviews(*sheet.window->contentView(), [](platform::appkit::View& each) {
        if (auto* meter = dynamic_cast<TNQXMeterDisabledView*>(&each))
            meter->setShowsHatch(true);
    });
    return sheet;
}
