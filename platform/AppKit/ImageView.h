// platform::appkit::ImageView: a view that shows an image, a control without an action of its own; its alignment,
// scaling, content tint and the symbol content transitions and effects it was asked for.
#pragma once

// Main thread. The image is drawn at its own size when it is not scaled,
// else shrunk to fit with its aspect kept; placed by the alignment
// (vertically centred for the left and right alignments). A template image
// (every symbol) takes the content tint, the label colour without one. A
// symbol content transition is recorded with its options and shows the new
// image at once: the look of the transition belongs to the screen, not to
// the pixels a test reads.
//
//     imageView->setImageAlignment(ImageView::Alignment::Left);
//     imageView->setImageScaling(ImageView::Scaling::None);
//     imageView->setSymbolImage(next, {ImageView::SymbolTransition::Replace, true, 0.25});

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Control.h"
#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/View.h"

namespace platform::appkit {

class ImageView : public View, public Control {
public:
    // Bottom left: the image's lower left corner on the bounds', as a snapshot lies over what it shows.
    enum class Alignment { Center, Left, Right, BottomLeft };
    enum class Scaling { ProportionallyDown, None };
    struct SymbolTransition {
        enum Effect { Replace };
        Effect effect = Replace;
        bool nonRepeating = false;
        double speed = 1;
        friend bool operator==(const SymbolTransition&, const SymbolTransition&) = default;
    };
    struct RecordedTransition {
        SymbolTransition transition;
        std::shared_ptr<const SymbolImage> from;
        std::shared_ptr<const SymbolImage> to;
    };

    // Backed by a layer, it draws again whenever its image, look or size changes.
    explicit ImageView(CGRect frame);
    static std::shared_ptr<ImageView> create(CGRect frame = CGRectZero) { return std::make_shared<ImageView>(frame); }
    std::string className() const override { return "NSImageView"; }

    // The name of the image shown, or empty.
    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }

    const std::shared_ptr<const SymbolImage>& image() const { return m_image; }
    void setImage(std::shared_ptr<const SymbolImage> image);
    // Shows `image` at once and records the transition asked for.
    void setSymbolImage(std::shared_ptr<const SymbolImage> image, SymbolTransition transition);
    // In the order asked.
    const std::vector<RecordedTransition>& symbolTransitions() const { return m_transitions; }
    // A symbol effect the image plays (a turn, a bounce), by layer or whole,
    // once or repeating: recorded with its options, as transitions are.
    struct SymbolEffect {
        enum Kind { Rotate, Bounce };
        Kind kind = Bounce;
        bool byLayer = false;
        bool nonRepeating = false;
        bool animated = true;
        friend bool operator==(const SymbolEffect&, const SymbolEffect&) = default;
    };
    void addSymbolEffect(SymbolEffect effect) { m_symbolEffects.push_back(effect); }
    const std::vector<SymbolEffect>& symbolEffects() const { return m_symbolEffects; }

    Alignment imageAlignment() const { return m_alignment; }
    void setImageAlignment(Alignment alignment);
    Scaling imageScaling() const { return m_scaling; }
    void setImageScaling(Scaling scaling);
    const std::optional<DynamicColor>& contentTintColor() const { return m_contentTint; }
    void setContentTintColor(std::optional<DynamicColor> tint);
    // Every tint set, none included, in order: what a test reads of re-applied tints.
    const std::vector<std::optional<DynamicColor>>& contentTintHistory() const { return m_tintHistory; }

    // Where the image lands in the bounds, from the top left, y downwards; empty without an image.
    CGRect imageRect() const;
    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;

private:
    std::string m_imageName;
    std::shared_ptr<const SymbolImage> m_image;
    std::vector<RecordedTransition> m_transitions;
    std::vector<SymbolEffect> m_symbolEffects;
    Alignment m_alignment = Alignment::Center;
    Scaling m_scaling = Scaling::ProportionallyDown;
    std::optional<DynamicColor> m_contentTint;
    std::vector<std::optional<DynamicColor>> m_tintHistory;
};

} // namespace platform::appkit
