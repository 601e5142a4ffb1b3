// QXMarkupStyleSets: the painters the application's controls share, with the state looks each control shows.
#include "QXMarkupPainter.h"

#include "QXClasses.h"

#include "QXMarkupLabel.h"

using platform::foundation::Value;

namespace {

// A palette colour as the sets write it: whether its opacity scales the palette's, and whether it fades when disabled.
QXMarkupColor named(std::string name, double alpha, bool scales, bool fades, double darken = 0)
{
    // The catalogue name and opacity go in first; the two flags and the darkening are then set
    // over whatever catalog() gave, so none of the three depends on its defaults.
    QXMarkupColor color = QXMarkupColor::catalog(std::move(name), alpha);
    color.alphaScalesTemplate = scales;
    color.fadesWhenDisabled = fades;
    color.darken = darken;
    return color;
}

// The usual palette colour: scaling the palette's opacity, fading when disabled.
QXMarkupColor solid(std::string name, double darken = 0)
{
    return named(std::move(name), 100, true, true, darken);
}

// Differs from solid() in one flag: the opacity given here does not scale the palette's own. The
// colour still fades when disabled.
QXMarkupColor fading(std::string name, double alpha)
{
    return named(std::move(name), alpha, false, true);
}

// Sets the scaling flag alone; whether this black fades when disabled stays as hex() leaves it.
QXMarkupColor black(double alpha)
{
    QXMarkupColor color = QXMarkupColor::hex(0, alpha);
    color.alphaScalesTemplate = false;
    return color;
}

// The colour is taken by value, so the caller's stays as it was. The darkening replaces any
// earlier one and does not add to it: solid("controlBack", 12) darkened by 10 ends at 10.
QXMarkupColor darkened(QXMarkupColor color, double darken)
{
    color.darken = darken;
    return color;
}

// Starts from a default-constructed painter, not plain(), because it serves mainly as a state
// variant, which should name just the colour it changes.
QXMarkupPainter fill(const QXMarkupColor& color)
{
    return QXMarkupPainter().fillColor(color);
}

QXMarkupPainter outlined(const QXMarkupPainter& painter, const QXMarkupColor& frame, double width)
{
    return painter.frameColor(frame).strokeWidth(width);
}

// A variant to be registered under two names at once.
QXMarkupPainter underBoth(const QXMarkupPainter& variant, std::string_view second)
{
    return variant.alsoStyle(second);
}

// Writes a clear frame of width 0 outright, so a frame set earlier on the painter is overridden.
QXMarkupPainter withoutFrame(const QXMarkupPainter& painter)
{
    return painter.frameColor(QXMarkupPainter::clearColor()).strokeWidth(0);
}

// Whole numbers, not CGFloats: the two kinds print apart, so 4 and 4.0 would make markup that
// compares as different.
MarkupValue integerSize(int64_t width, int64_t height)
{
    return Value(MarkupDictionary {{"w", markupInteger(width)}, {"h", markupInteger(height)}});
}

} // namespace

// The key picks what is coloured, "qxFillColor" or "qxTintColor" in effectCardBackground(), which
// lets one set of looks serve both filled and tinted painters.
QXMarkupPainter QXMarkupPainter::colorPainter(std::string_view key, const QXMarkupColor& color)
{
    return plain().settingColor(color, key);
}

const QXMarkupPainter& QXMarkupPainter::effectCardSelection()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QXMarkupPainter selection = plain().fillColor(fading("windowBackground", 60)).cornerRadius(1000);
    return selection;
}

QXMarkupPainter QXMarkupPainter::pressedDarkening(const QXMarkupColor& color, const std::optional<QXMarkupColor>& focused,
    const QXMarkupPainter& painter)
{
    // The focused look is nested inside the pressed one, so it belongs to a control that is both.
    // With a focused colour of solid("AccentColor"), pressing shows that accent darkened by 10
    // instead of `color` darkened by 10.
    QXMarkupPainter pressed = fill(darkened(color, 10));
    if (focused)
        pressed = pressed.style("focused", fill(darkened(*focused, 10)));
    return painter.style("pressed", pressed);
}

QXMarkupPainter QXMarkupPainter::pressedFill(const QXMarkupColor& color, double darken)
{
    // The resting fill keeps the darkening `color` came with; `darken` takes its place in the
    // pressed variant alone.
    return plain().fillColor(color).cornerRadius(1000).style("pressed", fill(darkened(color, darken)));
}

QXMarkupPainter QXMarkupPainter::effectCardBackground(bool pressable, const QXMarkupPainter& painter)
{
    // Works on a copy and touches just the colour keys the painter already has; a painter with
    // neither key comes back unchanged.
    QXMarkupPainter result = painter;
    for (std::string_view key : {std::string_view("qxFillColor"), std::string_view("qxTintColor")}) {
        if (!result.attributes.contains(key))
            continue;
        // The caller's colour is replaced here, so in the painter passed in it matters only that
        // the key is present.
        result = result.settingColor(fading("rowControlFill", 50), key);
        // Selected is windowBackground at 60, but inside an effect card it goes back to
        // rowControlFill at 50, the same as the resting colour.
        QXMarkupPainter selected = colorPainter(key, fading("windowBackground", 60))
                                       .style("effectCard", colorPainter(key, fading("rowControlFill", 50)));
        result = result.selectedFill(selected);
        if (pressable)
            result = result.style("pressed", colorPainter(key, solid("controlBack", 12)));
    }
    return result;
}

QXMarkupPainter QXMarkupPainter::rowControlBackground()
{
    // The frame is cleared before the shared looks are added; effectCardBackground() changes
    // colours under the fill and tint keys and adds states, so the cleared frame stays.
    return effectCardBackground(true, withoutFrame(plain().fillColor(fading("rowControlFill", 50)).cornerRadius(1000)));
}

QXMarkupPainter QXMarkupPainter::whiteBorderedFill()
{
    // These colours come straight from catalog(), so their scaling and fading flags are its
    // defaults, not those solid() or fading() would set.
    return plain()
        .fillColor(QXMarkupColor::catalog("pureWhite"))
        .frameColor(QXMarkupColor::catalog("content", 20))
        .strokeWidth(1)
        .cornerRadius(5);
}

QXMarkupPainter QXMarkupPainter::muteButton()
{
    // Neither scales nor fades: this colour is already the disabled look, and fading would dim it
    // a second time.
    const QXMarkupPainter inactive = fill(named("controlBackFill", 50, false, false));
    const QXMarkupPainter muted = fill(solid("Mute")).selectedFill(fill(solid("Mute"))).style("disabled", inactive);
    // "muted" is nested in "on", so the mute colour belongs to a button that is on. Both levels
    // repeat their colour as the selected fill, since the shared background brings a selected look
    // of its own that would otherwise show in a selected row.
    const QXMarkupPainter on =
        fill(solid("AccentColor")).selectedFill(fill(solid("AccentColor"))).style("muted", muted).style("disabled", inactive);
    const QXMarkupPainter base = plain().fillColor(fading("rowControlFill", 50)).cornerRadius(1000).defaultSize(4, 4);
    // Passing false leaves out the pressed look. "disabled" is given here for the off state as
    // well as inside "on" and "muted", so all three end in the same inactive fill.
    return effectCardBackground(false, base).style("on", on).style("disabled", inactive).focusRingIgnored();
}

QXMarkupPainter QXMarkupPainter::controlBackFill()
{
    // Written out key by key instead of from plain(), which fixes the number kinds: radius, stroke
    // width and size are integers. The "on" entry holds nothing but a clear fill, which takes the
    // background away while on.
    return QXMarkupPainter(MarkupDictionary {
        {"nsClass", Value(QXClass("QXPainter"))},
        {"qxFillColor", Value(fading("controlBackFill", 50).info())},
        {"qxCornerRadius", markupInteger(0)},
        {"qxDefaultSize", integerSize(4, 3)},
        {"qxFrameColor", Value(clearColor().info())},
        {"qxStrokeWidth", markupInteger(0)},
        {"on", Value(MarkupDictionary {{"qxFillColor", Value(clearColor().info())}})},
    }).focusRingIgnored();
}

QXMarkupPainter QXMarkupPainter::controlBackPressed()
{
    // Pressed darkens the resting colour by 12, the same pressed colour effectCardBackground()
    // gives.
    return plain()
        .fillColor(solid("controlBack"))
        .cornerRadius(1000)
        .style("pressed", fill(solid("controlBack", 12)))
        .selectedFill(fill(fading("windowBackground", 60)));
}

QXMarkupPainter QXMarkupPainter::defaultButtonBack()
{
    // The neutral fill is the look outside the key window; the accent colour appears in the key
    // window, and pressing uses the accent darkened by 20.
    return plain()
        .fillColor(fading("controlBackFill", 50))
        .cornerRadius(1000)
        .style("keyWindow", fill(solid("AccentColor")))
        .style("pressed", fill(solid("AccentColor", 20)))
        .style("disabled", fill(solid("controlBackDisabled")));
}

QXMarkupPainter QXMarkupPainter::recorderButtonBack()
{
    // The shared background has already styled "pressed" with darkened controlBack. The accent
    // version is styled after it, so keep this order.
    return effectCardBackground(true, plain().fillColor(fading("rowControlFill", 50)).cornerRadius(1000))
        .style("pressed", fill(solid("AccentColor", 20)))
        .style("on", fill(solid("AccentColor")));
}

QXMarkupPainter QXMarkupPainter::translucentCapsule()
{
    // Resolved now, so the capsule is the same black or white tint in every palette look.
    const auto light = black(8).resolvedComponents(true);
    // Black tints the light look and white the dark one; the argument is true for light and false
    // for dark, and must match the colour resolved.
    const auto dark = fading("pureWhite", 8).resolvedComponents(false);
    // The base colour is the dark hex at 100. The faint opacities live in the modes set next,
    // light entry first, so dropping the modes would leave an opaque capsule.
    QXMarkupColor capsule = QXMarkupColor::hex(dark.hex, 100);
    capsule.modes = QXMarkupColor::Modes {{light.hex, light.alpha, light.darken}, {dark.hex, dark.alpha, dark.darken}};
    return withoutFrame(plain().fillColor(capsule).cornerRadius(1000));
}

QXMarkupPainter QXMarkupPainter::expandableControlBack()
{
    // Collapsed and off, nothing is filled. The "on" fill is registered under "selected" too, so
    // either state alone is enough to show it.
    return plain()
        .fillColor(clearColor())
        .cornerRadius(0)
        .style("expanded", fill(solid("controlBackDisabled")))
        .style("on", underBoth(fill(solid("secondaryBackSelected")), "selected"));
}

QXMarkupPainter QXMarkupPainter::editableFieldBack()
{
    // The frame is clear but keeps a width of 0.5, unlike withoutFrame(), which also sets the
    // width to 0.
    return outlined(plain().cornerRadius(1000), clearColor(), 0.5)
        .fillColor(clearColor())
        .style("editing", fill(solid("windowBackground")))
        .selectedFill(fill(fading("windowBackground", 60)));
}

QXMarkupPainter QXMarkupPainter::selectionRing()
{
    // The ring names no fill, so turning it on adds the 2.5 accent outline and the glow and leaves
    // the clear centre as it is.
    const QXMarkupPainter on = outlined(QXMarkupPainter(), solid("AccentColor"), 2.5).shadow(fading("AccentColor", 35), 4, 0);
    return withoutFrame(plain().fillColor(clearColor()).cornerRadius(20)).style("on", on);
}

QXMarkupPainter QXMarkupPainter::effectCardToggleBack()
{
    // This card is also registered as its own "effectCard" variant below. Without that, the
    // selected look from rowControlBackground() would switch to rowControlFill at 50 inside an
    // effect card.
    const QXMarkupPainter card = fill(fading("windowBackground", 60)).cornerRadius(1000);
    const QXMarkupPainter accented = outlined(QXMarkupPainter(), solid("AccentColor"), 2).shadow(black(10), 2, 0);
    // The fill replaces the one rowControlBackground() set, while its other states stay.
    // "selected" is styled twice: the card shares it with "parentSelected", the accent outline
    // with "popoverAttached". So a selected parent brings the card without the outline, and an
    // attached popover the outline without the card.
    return rowControlBackground()
        .fillColor(fading("sourceExpandedControlBack", 75))
        .style("selected", underBoth(card.style("effectCard", card), "parentSelected"))
        .style("selected", underBoth(accented, "popoverAttached"))
        .style("contextMenu", outlined(QXMarkupPainter(), solid("content"), 2));
}

QXMarkupPainter QXMarkupPainter::listSelectionHighlight()
{
    // The flag is a Boolean; the number 1 would print differently and compare as other markup.
    return plain()
        .cornerRadius(1000)
        .setting(Value(true), "qxListSelectionHighlight")
        .style("selected", underBoth(fill(solid("listSelection")), "on"));
}

QXMarkupPainter QXMarkupPainter::listContextMenuHighlight()
{
    // The context menu outline sits beside "selected", not inside it, so a row shows it whether or
    // not it is selected.
    return listSelectionHighlight().style("contextMenu", outlined(QXMarkupPainter(), solid("AccentColor"), 2));
}

QXMarkupPainter QXMarkupPainter::defaultListRowHighlight()
{
    // A selected row gets its context menu outline in the content colour, nested here; an
    // unselected one gets the accent outline set below.
    const QXMarkupPainter selected =
        fill(solid("listSelection")).style("contextMenu", outlined(QXMarkupPainter(), solid("content"), 2));
    return plain()
        .cornerRadius(1000)
        .setting(Value(true), "qxListSelectionHighlight")
        .style("contextMenu", outlined(QXMarkupPainter(), solid("AccentColor"), 2))
        .style("selected", underBoth(selected, "on"));
}

QXMarkupPainter QXMarkupPainter::standardSliderKnob()
{
    // The disabled variant repeats the enabled colour, yet still looks different, because solid()
    // colours fade when disabled.
    const QXMarkupPainter knob = plain()
                                     .fillColor(solid("sliderKnobEnabled"))
                                     .cornerRadius(5)
                                     .defaultSize(18, 10)
                                     .shadow(fading("content", 35), 1, 0)
                                     .style("disabled", fill(solid("sliderKnobEnabled")))
                                     .style("vertical", QXMarkupPainter().defaultSize(18, 10))
                                     .style("focused", fill(solid("AccentColor")).cornerRadius(5).defaultSize(18, 10));
    // Applied last, over the finished knob: pressed is the knob colour darkened by 10, or the
    // accent darkened by 10 when focused too.
    return pressedDarkening(solid("sliderKnobEnabled"), solid("AccentColor"), knob);
}

QXMarkupPainter QXMarkupPainter::focusedSliderKnob()
{
    // Disabled has a palette colour of its own, so it does not fade as well. Its frame is cleared
    // by colour, the width of 0.5 staying as set. Focus changes the radius from 5 to 1000.
    const QXMarkupPainter knob =
        outlined(plain().fillColor(solid("sliderKnobEnabled")).cornerRadius(5).defaultSize(18, 12), fading("content", 12), 0.5)
            .shadow(black(45), 2, 0)
            .style("disabled", fill(named("sliderKnobDisabled", 100, true, false)).frameColor(clearColor()))
            .style("focused", fill(solid("AccentColor")).cornerRadius(1000));
    return pressedDarkening(solid("sliderKnobEnabled"), solid("AccentColor"), knob);
}

QXMarkupPainter QXMarkupPainter::sliderKnob()
{
    const QXMarkupPainter knob = withoutFrame(plain().fillColor(solid("sliderKnobEnabled")).cornerRadius(5).defaultSize(10, 20))
                                     .shadow(black(45), 2, 0)
                                     .style("disabled", fill(named("sliderKnobDisabled", 100, true, false)));
    // No focused colour is passed, so pressing looks the same with and without focus.
    return pressedDarkening(solid("sliderKnobEnabled"), std::nullopt, knob);
}

QXMarkupPainter QXMarkupPainter::maxVolumeTrack()
{
    // The drawing is done by the named painter class; the radius and outline are set as attributes
    // for it.
    return outlined(QXMarkupPainter().custom(QXClass("TNQXMaxVolumeTrackPainter")).cornerRadius(1000), fading("content", 25), 2)
        .focusRingIgnored();
}

// The black frame has width 0, so no outline shows until increased contrast gives it a
// contrastStroke line of width 1.
QXMarkupPainter QXMarkupPainter::innerShadowWell()
{
    // The well draws its own depth; its outline under increased contrast is chosen here, not derived.
    return outlined(QXMarkupPainter().custom(QXClass("TNQXInnerShadowPainter")), black(100), 0)
        .cornerRadius(5)
        .setting(Value(QXMarkupNode::blur(black(30), 2, -0.5)), "qxInnerShadow")
        .style("increasedContrast", outlined(QXMarkupPainter(), solid("contrastStroke"), 1));
}

QXMarkupPainter QXMarkupPainter::text()
{
    // Wraps the label's own painter, so a change to the label's text painter reaches this one too.
    return QXMarkupPainter(QXMarkupLabel::textPainter());
}

QXMarkupPainter QXMarkupPainter::centeredImage()
{
    // The insets are integers and the alignments CGFloats, kinds the printed markup keeps apart.
    // An alignment of 0.5 on both axes is what centres the image.
    return QXMarkupPainter(MarkupDictionary {
        {"nsClass", Value(QXClass("QXImagePainter"))},
        {"qxTintColor", Value(QXMarkupColor::content().info())},
        {"qxEdgeInsets", Value(MarkupDictionary {{"l", markupInteger(4)}, {"t", markupInteger(4)}, {"r", markupInteger(4)},
                             {"b", markupInteger(4)}})},
        {"qxHAlign", markupCGFloat(0.5)},
        {"qxVAlign", markupCGFloat(0.5)},
    });
}
