// TNQXQuickConfigsIconView: the Vedid Uvazods icon: sliders and a circular arrow (the ring) drawn from one system
// symbol, mirrored, that turns when a Vedid Uvazod is applied; and the save glyph that replaces it for a moment, with
// a bounce, when one is saved. Its markup builders, and the image view that mirrors its content.
#pragma once

// Main queue only. The icon's three layers are mirrored image views over
// each other (save, sliders, ring; the ring on top), each its image's size,
// centred on whole points. The colour is the info's
// "qxQuickConfigIconColor" for the parent styles, else the palette's
// "statusItem" for the view's appearance; images are made again only for a
// new colour, from a process-wide cache of at most 65 symbol images (a 66th
// empties it first).
//
// The view's value is a token: the first one is taken silently, an equal
// one changes nothing, another (or none after one) animates while the
// animations gate is open: the ring turns once, or, while the model's Bool
// at "qxQuickConfigSavingKey" is true, the save glyph fades in (0.18 s)
// with a bounce and out again 1.2 s later, the latest flash's hide winning.
// Shift alone held makes the fade 0.72 s and the hold 4.8 s.
//
//     auto icon = QXQuickConfigsIconMarkup::quickConfigsIcon("quickConfigToken", "isSavingQuickConfig");

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/ImageView.h"
#include "platform/CoreGraphics/Color.h"

#include "QXDrawView.h"
#include "QXMarkupNode.h"

// An image view whose layer draws its sublayers mirrored about the view's vertical centre line, whatever its anchor point.
class TNQXMirroredImageView : public platform::appkit::ImageView {
public:
    explicit TNQXMirroredImageView(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXMirroredImageView"; }
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    // The layer's mirror for the present width and anchor point; nothing without a layer.
    void updateMirror();
};

class TNQXQuickConfigsIconView : public QXDrawView {
public:
    static constexpr const char* kSymbolName = "slider.horizontal.2.arrow.trianglehead.counterclockwise";
    static constexpr const char* kSaveSymbolName = "square.and.arrow.down";
    static constexpr size_t kCacheBound = 64;

    explicit TNQXQuickConfigsIconView(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXQuickConfigsIconView"; }

    bool vlIsLeaf() const override { return true; }
    std::optional<Value> vlViewValue() const override;
    // True when the token changed.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    std::vector<std::string> vlUpdateCustomStyles() const override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;

    const std::shared_ptr<TNQXMirroredImageView>& slidersView() const { return m_sliders; }
    const std::shared_ptr<TNQXMirroredImageView>& ringView() const { return m_ring; }
    const std::shared_ptr<TNQXMirroredImageView>& saveView() const { return m_save; }
    const std::optional<double>& token() const { return m_token; }
    uint64_t saveGeneration() const { return m_saveGeneration; }
    const std::optional<platform::graphics::Color>& imageColor() const { return m_imageColor; }

    platform::graphics::Color iconColor() const;
    // The images for the icon colour, unless they were made for it already.
    void updateImages();
    // Each layer its image's size (the bounds' without one), centred, the origin rounded down.
    void layoutLayers();
    // The model's Bool at the saving key; false without a key, a model or a Bool.
    bool isSaving() const;
    void flashSave();
    // Cross-fades to the save glyph, or back.
    void showSave(bool show);

    // The colour's key in the cache: its extended sRGB components to four
    // places, or its description when it converts to none.
    static std::string colorCacheKey(const platform::graphics::Color& color);
    static std::shared_ptr<const platform::appkit::SymbolImage> cachedSymbolImage(const std::string& name,
        const std::string& role, const platform::appkit::SymbolConfiguration& configuration, const platform::graphics::Color& color);
    static size_t symbolImageCacheSize();
    static void clearSymbolImageCacheForTesting();

private:
    std::shared_ptr<TNQXMirroredImageView> m_sliders;
    std::shared_ptr<TNQXMirroredImageView> m_ring;
    std::shared_ptr<TNQXMirroredImageView> m_save;
    std::optional<double> m_token;
    uint64_t m_saveGeneration = 0;
    std::optional<platform::graphics::Color> m_imageColor;
};

// The palette colour `name` as the markup's palette gives it in `dark` or light looks.
platform::graphics::Color paletteColor(const std::string& name, bool dark);

struct QXQuickConfigsIconMarkup {
    // With a value key the animated icon bound to it, its colour the
    // palette's "statusItem" muted 40 % toward the window background outside
    // the key window; without one the static icon. 15 × 20, out of accessibility.
    static QXMarkupNode quickConfigsIcon(const std::optional<std::string>& valueKey, const std::optional<std::string>& savingKey);
    // The symbol twice over itself: heavy at 20 in the first layer's colour, light at 19 in the second's.
    static QXMarkupNode quickConfigsStaticIcon();
    // The icon, then `text` in the body font sized to its content.
    static std::vector<QXMarkupNode> quickConfigsIconLabel(const std::string& text, const std::optional<std::string>& valueKey,
        const std::optional<std::string>& savingKey);
};

void TNQXRegisterQuickConfigsIconView();
