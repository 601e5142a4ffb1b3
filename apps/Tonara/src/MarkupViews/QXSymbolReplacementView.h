// QXSymbolReplacementView: a markup leaf that shows one symbol chosen by its displayed value and, when the value
// changes where the user can see it, swaps it with the system's symbol "replace" transition instead of cutting.
#pragma once

// Main queue only. The view draws nothing itself: its one subview, an image
// view (left aligned, not scaled, layer-backed, not clipping), shows the
// image. The image comes from "qxSymbolReplacementImageName" (a custom
// symbol of the bundle; the value then plays no part), else from
// "qxSymbolReplacementOn" / "qxSymbolReplacementOff" by the value's truth,
// else from the value itself when it is an image (the display value bound by
// "qxDisplayValueKey" in place of the value when there is one: the value then
// only tints); symbols are configured at
// "qxSymbolReplacementPointSize", regular weight. The first image waits for
// the view to have a size. A later change animates only while the view has
// not been hidden since it last displayed, shows the same model object as
// then, is in a window and not hidden, and, with
// "qxSymbolReplacementAnimateKey", only when the model's value there changed
// too; the animations gate (the process's switch, the driver's low
// animation) may still make it a cut. Shift alone held plays the transition
// four times slower. The tint follows "qxSymbolReplacementTintPainter"'s
// fill, or the styles' "qxSymbolReplacementColor" (the muted one while the
// model's "qxSymbolReplacementTintKey" is true), or the catalogue's
// "content" / "Mute", or the label colour; it is given again after each
// transition's end, the latest transition's only.
//
//     auto view = vlObjectFromInfo<QXSymbolReplacementView>(info, "QXSymbolReplacementView").value();
//     vlAttachViewsToModel(*view, row);   // the first image, shown once the view has a size

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/ImageView.h"

#include "QXView.h"

class QXModelBase;

class QXSymbolReplacementView : public QXView {
public:
    explicit QXSymbolReplacementView(CGRect frame = CGRectZero);
    std::string className() const override { return "QXSymbolReplacementView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlUpdateCustom() override;
    bool vlIsLeaf() const override { return true; }
    void vlSetNeedsDisplay(bool needs = true) override;

    void viewDidHide() override;
    void viewDidUnhide() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;
    // The window's backing scale changed.
    void viewDidChangeBackingProperties() override;

    const std::shared_ptr<platform::appkit::ImageView>& imageView() const { return m_imageView; }
    // The image chosen for `value` by the view's settings, or none.
    std::shared_ptr<const platform::appkit::SymbolImage> imageForValue(const std::optional<Value>& value) const;
    // The tint the view's settings and model give now.
    platform::appkit::DynamicColor currentTintColor() const;

    const std::optional<Value>& displayedValue() const { return m_displayedValue; }
    bool hasDisplayedValue() const { return m_hasDisplayedValue; }
    const std::shared_ptr<const platform::appkit::SymbolImage>& pendingInitialImage() const { return m_pendingInitialImage; }
    bool hiddenSinceDisplay() const { return m_hiddenSinceDisplay; }
    int transitionGeneration() const { return m_transitionGeneration; }
    const std::optional<platform::appkit::DynamicColor>& lastTintColor() const { return m_lastTintColor; }

private:
    void installImageView();
    void updateTint();
    void showImage(std::shared_ptr<const platform::appkit::SymbolImage> image, bool animated);
    void placeImage();
    std::optional<Value> modelValue(const std::string& keyPath) const;

    std::shared_ptr<platform::appkit::ImageView> m_imageView;
    std::optional<Value> m_displayedValue;
    bool m_hasDisplayedValue = false;
    std::shared_ptr<const platform::appkit::SymbolImage> m_pendingInitialImage;
    std::string m_tintKey;
    bool m_usesTintPainter = false;
    std::string m_symbolOn;
    std::string m_symbolOff;
    std::string m_imageName;
    double m_symbolPointSize = 16;
    bool m_centersAlignmentRect = false;
    CGPoint m_lowResolutionOffset{0, 0};
    std::optional<platform::appkit::DynamicColor> m_lastTintColor;
    int m_transitionGeneration = 0;
    std::weak_ptr<QXModelBase> m_displayedModel;
    bool m_hiddenSinceDisplay = false;
    std::string m_animateKey;
    std::optional<Value> m_displayedAnimateValue;
};

// Binds "QXSymbolReplacementView" to its maker; once per process.
void QXRegisterSymbolReplacementView();
