// TNQXMuteView: the glyph's node tree.
#include "TNQXMuteView.h"

#include <array>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXClasses.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "TNQXMuteGlyphModels.h"

using platform::foundation::Value;

namespace {

constexpr double kSpeakerPointSize = 14.5;
constexpr double kMicrophonePointSize = 16;
constexpr double kMicrophoneWidth = 18;

// The class of that name as the start-up registers it; declared under `base` until then, for markup built first.
QXMarkupClass markupClass(std::string_view name, std::string_view base)
{
    if (QXMarkupClass found = QXClass(name))
        return found;
    return platform::runtime::ClassRegistry::declareClass(name, base);
}

QXMarkupNode leaf(std::string_view className, std::string stem)
{
    QXMarkupNode node {QXMarkupNode::infoAttributes({}), {}, std::move(stem)};
    node.attributes.set(Value("nsClass"), Value(markupClass(className, "QXDrawView")));
    return node;
}

MarkupValue colour(const char* name, double alpha)
{
    return Value(QXMarkupColor::catalog(name, alpha).info());
}

struct SpeakerLayer {
    std::optional<std::string> imageName;
    double lowResolutionOffsetX = 0;
    bool tintedByMuteButton = false;
    std::optional<std::string> shownKey;
    std::string displayValueKey;
    std::optional<std::string> animateKey;
};

QXMarkupNode speakerLayer(const SpeakerLayer& layer, const TNQXMuteView& glyph)
{
    QXMarkupNode node = leaf("QXSymbolReplacementView", "symbolReplacement")
                            .size(glyph.size, glyph.size)
                            .attribute("qxSymbolReplacementColor", colour("content", 100))
                            .attribute("qxSymbolReplacementMutedColor", colour("Mute", 100))
                            .attribute("qxSymbolReplacementPointSize", markupCGFloat(kSpeakerPointSize))
                            .attribute("qxSymbolReplacementHAlign", markupCGFloat(0))
                            .attribute("qxSymbolReplacementVAlign", markupCGFloat(0.5))
                            .attribute("qxSymbolReplacementCentersAlignmentRect", true)
                            .attribute("qxSymbolReplacementLowResOffsetX", markupCGFloat(layer.lowResolutionOffsetX))
                            .attribute("qxSymbolReplacementLowResOffsetY", markupCGFloat(0))
                            .attribute("qxWantsLayer", true)
                            .attribute("axIsIgnored", true)
                            .attribute("qxDisplayValueKey", Value(layer.displayValueKey));
    if (layer.imageName)
        node = node.attribute("qxSymbolReplacementImageName", Value(*layer.imageName));
    if (layer.animateKey)
        node = node.attribute("qxSymbolReplacementAnimateKey", Value(*layer.animateKey));
    if (layer.tintedByMuteButton) {
        node = node.attribute("qxSymbolReplacementTintPainter", QXMarkupPainter::make(QXMarkupPainter::muteButton().attributes));
    } else {
        // Between the content and mute colours with the visual mute state.
        node = node.attribute("qxSymbolReplacementTintKey", Value(glyph.visualMutedKey)).valueKey(Value(glyph.visualMutedKey));
    }
    if (layer.shownKey)
        node = node.showOnKey(*layer.shownKey);
    return node;
}

QXMarkupNode overlay(double size, std::vector<QXMarkupNode> layers)
{
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return layers; }).size(size, size);
}

// Off in the content colour (the mute colour under "muted") at a quarter, on at full.
QXMarkupPainter dotPainter()
{
    const auto fill = [](const char* name, double alpha) {
        return QXMarkupPainter::colorPainter("qxFillColor", QXMarkupColor::catalog(name, alpha));
    };
    const QXMarkupPainter on = fill("content", 100).style("muted", fill("Mute", 100));
    return QXMarkupPainter::plain()
        .fillColor(QXMarkupColor::catalog("content", 25))
        .cornerRadius(1)
        .style("muted", fill("Mute", 25))
        .style("on", on);
}

} // namespace

QXMarkupNode TNQXMuteView::speakerGlyph() const
{
    const std::string stem = TNQXMuteSpeakerModel::kSymbolStem;
    SpeakerLayer body;
    body.imageName = stem;
    body.lowResolutionOffsetX = -0.5;
    // The faint full set of rings behind the lit ones, in the mute button's colours.
    SpeakerLayer offRings;
    offRings.imageName = stem + ".3";
    offRings.tintedByMuteButton = true;
    offRings.shownKey = speakerKey + ".offRingsVisible";
    SpeakerLayer litRings;
    litRings.displayValueKey = speakerKey + ".ringsImage";
    litRings.animateKey = speakerKey + ".ringsPhase";
    QXMarkupNode glyph = overlay(size, {speakerLayer(body, *this), speakerLayer(offRings, *this), speakerLayer(litRings, *this)});
    if (usesMicrophoneKey)
        glyph = glyph.hideOnKey(*usesMicrophoneKey);
    return glyph;
}

QXMarkupNode TNQXMuteView::microphoneGlyph() const
{
    std::vector<QXMarkupNode> layers;
    layers.push_back(leaf("QXSymbolReplacementView", "symbolReplacement")
                         .size(kMicrophoneWidth, size)
                         .attribute("qxSymbolReplacementOn", Value("mic.slash.fill"))
                         .attribute("qxSymbolReplacementOff", Value("mic.fill"))
                         .attribute("qxDisplayValueKey", Value(mutedKey))
                         .attribute("qxSymbolReplacementTintKey", Value(visualMutedKey))
                         .valueKey(Value(visualMutedKey))
                         .attribute("qxSymbolReplacementColor", colour("content", 100))
                         .attribute("qxSymbolReplacementMutedColor", colour("Mute", 100))
                         .attribute("qxSymbolReplacementPointSize", markupCGFloat(kMicrophonePointSize))
                         .attribute("qxSymbolReplacementHAlign", markupCGFloat(0))
                         .attribute("qxSymbolReplacementVAlign", markupCGFloat(0.5))
                         .attribute("qxSymbolReplacementCentersAlignmentRect", false)
                         .attribute("qxSymbolReplacementLowResOffsetX", markupCGFloat(0))
                         .attribute("qxSymbolReplacementLowResOffsetY", markupCGFloat(0))
                         .attribute("qxWantsLayer", true)
                         .attribute("axIsIgnored", true));
    if (micKey) {
        std::vector<QXMarkupNode> dots;
        // Dot 0 at the bottom.
        for (int dot = TNQXMuteMicModel::kDots - 1; dot >= 0; --dot)
            dots.push_back(QXMarkupNode::drawView()
                               .size(2, 2)
                               .attribute("axIsIgnored", true)
                               .valueKey(Value(*micKey + ".dot" + std::to_string(dot) + "Active"))
                               .attribute("qxUseOnStyle", true)
                               .attribute("qxStylesKeyPath", Value(*micKey + ".styles"))
                               .attribute("qxBackPainter", QXMarkupPainter::make(dotPainter().attributes)));
        layers.push_back(QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(2)}}, "y", {}, std::move(dots))
                             .hug(QXMarkupAxis::both)
                             .size(2, 14)
                             .flexOffset(9, 0));
    }
    QXMarkupNode glyph = overlay(size, std::move(layers)).flexOffset(-2, 0);
    if (usesMicrophoneKey)
        glyph = glyph.showOnKey(*usesMicrophoneKey);
    return glyph;
}

QXMarkupNode TNQXMuteView::timerRing() const
{
    QXMarkupPainter ring = QXMarkupPainter::plain()
                               .custom(markupClass("TNQXSourceMuteTimerPainter", "QXPainter"))
                               .frameColor(QXMarkupColor::catalog("Mute", 100))
                               .fillColor(QXMarkupColor::catalog("rowControlFill", 50))
                               .strokeWidth(2);
    ring = QXMarkupPainter::effectCardBackground(false, ring);
    return leaf("TNQXSourceMuteTimerRingView", "muteTimerRing")
        .size(size, size)
        .attribute("qxForePainter", QXMarkupPainter::make(ring.attributes))
        .valueKey(Value(*timerProgressKey))
        .showOnKey(visualMutedKey)
        .attribute("qxAnimateOnKey", Value(*timerActiveKey))
        .attribute("qxClipsToBounds", false)
        .attribute("axIsIgnored", true);
}

QXMarkupNode TNQXMuteView::node() const
{
    std::vector<QXMarkupNode> children {speakerGlyph()};
    if (usesMicrophoneKey)
        children.push_back(microphoneGlyph());
    if (timerActiveKey && timerProgressKey)
        children.push_back(timerRing());
    // What the button under the glyph does is the button's: the glyph takes no clicks.
    installMarkupModifierRuntime();
    return overlay(size, std::move(children)).attribute("qxDenyHitTest", markupInteger(2));
}
