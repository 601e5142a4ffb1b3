// QXMarkupPainter: a painter as markup writes it, the attributes it will be drawn from.
#pragma once

// A painter stands in an attribute only until it is written: the write rule
// (QXMarkupNode::infoValue) stores its dictionary instead, so nodes never
// hold painter objects at the top of an attribute. Two painters are equal
// when their attributes are.
//
// Every builder returns a new painter and leaves this one as it was. State
// looks are variants: a dictionary under a style name holding only what
// differs. info() adds the "increasedContrast" looks of the three plain
// shape classes, marked "qxDSLGeneratedContrast" so that compiling again
// derives them afresh and leaves hand-written ones alone. A value; any thread.
//
//     auto card = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("fill"))
//         .selectedFill(QXMarkupPainter().fillColor(QXMarkupColor::catalog("accent")));
//     node = node.attribute("qxBackPainter", QXMarkupPainter::make(card.attributes));

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/ObjectValue.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MarkupInfoValues.h"
#include "QXMarkupColor.h"

class QXMarkupPainter final : public platform::foundation::ObjectValue {
public:
    MarkupDictionary attributes;

    QXMarkupPainter() = default;
    explicit QXMarkupPainter(MarkupDictionary painterAttributes) : attributes(std::move(painterAttributes)) { }

    // The painter as an attribute value, for the writers to convert.
    static MarkupValue make(MarkupDictionary painterAttributes);
    // A painter of the runtime's plain shape class.
    static QXMarkupPainter plain();

    // The state names, in the order the focus-ring marking and the contrast derivation walk them.
    static const std::vector<std::string_view>& stateNames();

    // An outline as the runtime would draw it.
    struct Stroke {
        MarkupValue color;
        double width = 1;
    };

    // Its painter dictionary, with the increased-contrast looks derived.
    MarkupDictionary info() const;
    // A painter becomes its dictionary; any other value, null included, is returned as it is.
    static MarkupValue infoValue(const MarkupValue& value);

    // Null removes the key.
    QXMarkupPainter setting(const MarkupValue& value, std::string_view key) const;
    QXMarkupPainter settingColor(const QXMarkupColor& color, std::string_view key) const;
    QXMarkupPainter settingString(std::string text, std::string_view key) const;
    QXMarkupPainter custom(std::shared_ptr<platform::runtime::RuntimeClass> painterClass) const;

    QXMarkupPainter fillColor(const QXMarkupColor& color) const { return settingColor(color, "qxFillColor"); }
    QXMarkupPainter frameColor(const QXMarkupColor& color) const { return settingColor(color, "qxFrameColor"); }
    QXMarkupPainter tintColor(const QXMarkupColor& color) const { return settingColor(color, "qxTintColor"); }
    QXMarkupPainter fontColor(const QXMarkupColor& color) const { return settingColor(color, "qxFontColor"); }
    QXMarkupPainter strokeWidth(double width) const { return setting(markupCGFloat(width), "qxStrokeWidth"); }
    QXMarkupPainter cornerRadius(double radius) const { return setting(markupCGFloat(radius), "qxCornerRadius"); }
    QXMarkupPainter alpha(double value) const { return setting(markupCGFloat(value), "qxAlpha"); }
    QXMarkupPainter artworkAlpha(double value) const { return setting(markupCGFloat(value), "qxArtworkAlpha"); }
    QXMarkupPainter lineSpacing(double value) const { return setting(markupCGFloat(value), "qxLineSpacing"); }
    QXMarkupPainter glideTime(double seconds) const { return setting(markupCGFloat(seconds), "qxGlideTime"); }
    QXMarkupPainter symbolScale(double scale) const { return setting(markupCGFloat(scale), "qxSymbolScale"); }
    QXMarkupPainter fontSize(double size) const { return setting(markupCGFloat(size), "qxFontSize"); }
    QXMarkupPainter fontFamily(std::string family) const { return settingString(std::move(family), "qxFontFamily"); }
    QXMarkupPainter image(std::string name) const { return settingString(std::move(name), "qxImage"); }
    QXMarkupPainter lineBreakMode(uint64_t mode) const { return setting(markupUnsigned(mode), "qxLineBreakMode"); }
    QXMarkupPainter useInlineMarkup(bool inlineMarkup) const { return setting(MarkupValue(inlineMarkup), "qxUseInlineMarkup"); }
    QXMarkupPainter alignment(double horizontal, double vertical) const;
    QXMarkupPainter defaultSize(double width, double height) const;
    // The radii as "5.0,5.0,0.0,0.0", in the order given.
    QXMarkupPainter cornerRadii(const std::vector<double>& radii) const;
    QXMarkupPainter shadow(const QXMarkupColor& color, double blur, double offset) const;

    // This painter with `variant` merged under `name` and under the extra
    // names the variant carries in "qxDSLAddStyles", which it gives up.
    QXMarkupPainter style(std::string_view name, const QXMarkupPainter& variant) const;
    // This variant to be registered under `name` too.
    QXMarkupPainter alsoStyle(std::string_view name) const;
    // This painter with `variant` under "selected" and "parentSelected";
    // inside an effect card a selected control keeps this painter's fill.
    QXMarkupPainter selectedFill(const QXMarkupPainter& variant) const;
    // Marks the painter and its state variants, nested ones included, but no other variant.
    QXMarkupPainter focusRingIgnored() const;
    // True when new insets must also go to "qxBackgroundInset".
    bool wantsBackgroundInset() const;

    // The increased-contrast variant a painter of these attributes gets, if any.
    static std::optional<MarkupDictionary> generatedContrast(const MarkupDictionary& attributes);
    // The outline these attributes draw, if any.
    static std::optional<Stroke> stroke(const MarkupDictionary& attributes);

    // `painter` as a symbol painter that fills a shape of `cornerRadius`
    // behind the symbol while on, drawing the symbol at `fillSymbolScale`;
    // its other keys stay (QXMarkupNodeSymbols.cpp).
    static MarkupDictionary filledWhenOnSymbol(MarkupDictionary painter, double cornerRadius, double fillSymbolScale);

    // Nothing at all: P3 black at opacity 0, as the derived and the written looks erase an outline or a fill.
    static QXMarkupColor clearColor();

    // The control style sets (QXMarkupStyleSets.cpp): the painters the
    // application's controls share. Each call builds a new painter, except
    // effectCardSelection(), built once and shared.
    static QXMarkupPainter colorPainter(std::string_view key, const QXMarkupColor& color);
    static const QXMarkupPainter& effectCardSelection();
    static QXMarkupPainter pressedDarkening(const QXMarkupColor& color, const std::optional<QXMarkupColor>& focused,
        const QXMarkupPainter& painter);
    static QXMarkupPainter pressedFill(const QXMarkupColor& color, double darken);
    // Selected-row and effect-card colours for the fill and the tint the painter has.
    static QXMarkupPainter effectCardBackground(bool pressable, const QXMarkupPainter& painter);
    static QXMarkupPainter rowControlBackground();
    // The bordered white face of the footer's and the settings' pop-up buttons.
    static QXMarkupPainter whiteBorderedFill();
    static QXMarkupPainter muteButton();
    static QXMarkupPainter controlBackFill();
    static QXMarkupPainter controlBackPressed();
    static QXMarkupPainter defaultButtonBack();
    static QXMarkupPainter recorderButtonBack();
    static QXMarkupPainter translucentCapsule();
    static QXMarkupPainter expandableControlBack();
    static QXMarkupPainter editableFieldBack();
    static QXMarkupPainter selectionRing();
    static QXMarkupPainter effectCardToggleBack();
    static QXMarkupPainter listSelectionHighlight();
    // The selection highlight, outlining the row while its context menu is open.
    static QXMarkupPainter listContextMenuHighlight();
    static QXMarkupPainter defaultListRowHighlight();
    static QXMarkupPainter standardSliderKnob();
    static QXMarkupPainter focusedSliderKnob();
    static QXMarkupPainter sliderKnob();
    static QXMarkupPainter maxVolumeTrack();
    static QXMarkupPainter innerShadowWell();
    static QXMarkupPainter text();
    static QXMarkupPainter centeredImage();

    std::string objectTypeName() const override { return "painter"; }
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;
};
