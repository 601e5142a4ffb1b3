// platform::appkit::SymbolImage: an image as views show it: a system symbol or a custom one from the bundle,
// configured by point size and weight, or a plain image; its alignment rectangle and variable value.
#pragma once

// Held by shared pointer and never changed once made (it has no setters),
// so any thread may read it; it can ride in a Value (an object that equals
// only itself).
// An unconfigured symbol is Image::kSymbolPointSize points square. A
// configured one is 1.25 × `pointSize` high and `pointSize` wide, or as wide
// as its art at that point size where the art is wider (SystemSymbols::naturalSize): the art
// fills the whole image, and the alignment rectangle (where the glyph's
// body sits for lining up with text) leaves a quarter of the point size
// below it and an eighth above. Alignment rectangles are in the image's own
// coordinates, from its bottom left, y upwards. The weight and the variable
// value are recorded; the art does not change with them, except that
// "speaker.wave.3.fill" draws only the waves its variable value reaches (a
// third each, none at 0).
//
//     auto mute = SymbolImage::systemSymbol("speaker.slash.fill")->withConfiguration({16, kFontWeightRegular});
//     imageView->setImage(mute);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/ObjectValue.h"

namespace platform::appkit {

struct SymbolConfiguration {
    CGFloat pointSize = graphics::Image::kSymbolPointSize;
    double weight = graphics::kFontWeightRegular;
    // A palette: the symbol's layers in these colours, in order (the last
    // colour for layers beyond them), in place of any tint; none: tinted whole.
    std::vector<graphics::Color> paletteColors{};
    friend bool operator==(const SymbolConfiguration&, const SymbolConfiguration&) = default;
};

class SymbolImage : public foundation::ObjectValue {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    enum class Kind { SystemSymbol, CustomSymbol, Plain };

    // None when the system has no symbol of that name.
    static std::shared_ptr<SymbolImage> systemSymbol(const std::string& name,
        std::optional<double> variableValue = std::nullopt);
    // The bundle's image of that name (NamedImages) as a template symbol; none when there is no such image.
    static std::shared_ptr<SymbolImage> customSymbol(const std::string& name,
        std::optional<double> variableValue = std::nullopt);
    static std::shared_ptr<SymbolImage> plain(graphics::Image image);

    // A symbol at that point size and weight; none for a plain image or a
    // point size that is not finite and positive.
    std::shared_ptr<SymbolImage> withConfiguration(SymbolConfiguration configuration) const;

    Kind kind() const { return m_kind; }
    bool isSymbol() const { return m_kind != Kind::Plain; }
    // The symbol's name; empty for a plain image.
    const std::string& name() const { return m_name; }
    const std::optional<SymbolConfiguration>& configuration() const { return m_configuration; }
    const std::optional<double>& variableValue() const { return m_variableValue; }
    // The system's description of a system symbol (SystemSymbols::accessibilityDescription); empty otherwise.
    std::string accessibilityDescription() const;
    const graphics::Image& image() const { return m_image; }
    CGSize size() const { return m_size; }
    CGRect alignmentRect() const { return m_alignmentRect; }
    // Symbols are templates: drawn with a tint, the tint takes their shape.
    bool isTemplate() const { return isSymbol() || m_image.isTemplate(); }

    // The whole image into `rect`, met with `operation`; a template takes
    // `tint` (a symbol without one takes the context's fill colour). A
    // system symbol with a palette draws each layer in its colour instead.
    void draw(graphics::DrawingContext& context, CGRect rect,
        graphics::CompositeOperation operation = graphics::CompositeOperation::SourceOver, CGFloat fraction = 1,
        std::optional<graphics::Color> tint = std::nullopt) const;

    std::string objectTypeName() const override { return "image"; }

    SymbolImage(PassKey, Kind kind, std::string name, graphics::Image image, CGSize size);

private:
    Kind m_kind;
    std::string m_name;
    graphics::Image m_image;
    CGSize m_size;
    CGRect m_alignmentRect;
    std::optional<SymbolConfiguration> m_configuration;
    std::optional<double> m_variableValue;
};

} // namespace platform::appkit
