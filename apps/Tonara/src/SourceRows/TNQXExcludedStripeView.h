// TNQXExcludedStripeView: the faint diagonal stripes over the header of a source row that is excluded from
// processing; nothing for any other source.
#pragma once

// The stripes are one process-wide picture shared by every row (lines 5
// points apart at 45°, 2.25 wide, grey at 18 %), at least 1600 × 60 points,
// made again only for a view larger than it or another backing scale, so
// that it only grows. The view shows it unscaled from its origin corner and
// cut at its bounds, and asks for drawing on a resize only when it outgrows
// the picture. The row's model is asked "excludedSource" by key (a source
// row's value). Main thread.
//
//     stripes->vlDidAttachToModel();   // shown at the next display when the source is excluded

#include <memory>

#include "platform/CoreGraphics/Bitmap.h"

#include "QXDrawView.h"

class TNQXExcludedStripeView : public QXDrawView {
public:
    static constexpr double kCellSize = 5;
    static constexpr double kMinimumWidth = 1600;
    static constexpr double kMinimumHeight = 60;
    static constexpr double kLineWidth = 2.25;
    static constexpr double kAlpha = 0.18;

    explicit TNQXExcludedStripeView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXExcludedStripeView"; }

    // Backed by a layer of its own, whose contents it sets.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    void vlDidAttachToModel() override;
    bool vlUpdateCustom() override;
    void viewFrameDidChange(CGRect oldFrame) override;

    // The shared picture and what it covers.
    struct StripeImage {
        std::shared_ptr<const platform::graphics::Bitmap> bitmap;
        CGSize size{0, 0};   // Points.
        double scale = 1;
    };
    // The picture for a view of `size` at `scale`: the one there is when it
    // was made for that scale and covers the size, else a new, larger one;
    // none when no bitmap can be made.
    static const StripeImage& excludedStripeImage(CGSize size, double scale);
    static const StripeImage& currentStripeImage();
    // Forgets the picture, for tests.
    static void resetStripeImageForTesting();

private:
    bool sourceExcluded() const;
};
