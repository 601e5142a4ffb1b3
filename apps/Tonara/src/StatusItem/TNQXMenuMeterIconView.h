// TNQXMenuMeterIconView: a menu-bar item's 20-point source icon in the menu bar's ink, at half opacity while muted.
#pragma once

// Main thread. The view draws its TNQXMenuMeterModel's icon for the
// appearance it is drawn in: a source with a symbol name from the symbol's
// coverage mask, 16 points high and no wider than the view, kept per name
// and backing scale; any other icon as it is, shrunk to fit 20 × 20 points
// with its aspect kept and each side rounded, a template one tinted. Both
// are centred on whole device pixels, and on a light bar carry a faint
// shadow. It redraws on every change of the model while in a window, and
// draws nothing without a model, an icon or a current context.

#include <memory>
#include <optional>
#include <string>

#include "QXDrawView.h"

namespace platform::graphics {
class Bitmap;
}
class TNQXMenuMeterModel;
class TNQXModelChangeObserver;

class TNQXMenuMeterIconView : public QXDrawView {
public:
    static constexpr double kIconSide = 20;
    static constexpr double kSymbolHeight = 16;

    explicit TNQXMenuMeterIconView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXMenuMeterIconView"; }

    void viewDidMoveToWindow() override;
    void vlDidAttachToModel() override;
    void viewDidChangeEffectiveAppearance() override;
    void viewDidChangeBackingProperties() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // A plain icon's drawn size: `size` fitted into 20 × 20 points, each side rounded; a smaller one as it is.
    static CGSize fittedIconSize(CGSize size);

    struct SymbolMask {
        std::string name;
        double scale = 0;
        std::shared_ptr<const platform::graphics::Bitmap> image;
    };
    const std::optional<SymbolMask>& symbolMask() const { return m_symbolMask; }

private:
    void followModelInWindow();
    std::shared_ptr<TNQXMenuMeterModel> menuMeterModel() const;
    std::shared_ptr<const platform::graphics::Bitmap> symbolMaskFor(const std::string& name, double scale) const;

    std::shared_ptr<TNQXModelChangeObserver> m_modelObserver;
    // Drawing is const on the platform; the cache follows what is drawn.
    mutable std::optional<SymbolMask> m_symbolMask;
};
