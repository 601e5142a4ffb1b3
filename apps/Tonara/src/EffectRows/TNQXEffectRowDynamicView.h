// TNQXEffectRowDynamicView: the host of one effect's row markup, rendered for the effect's kind and rendered again
// only when the effect or its editor capability changes; Space opens or closes the effect's editor.
#pragma once

// Main thread. A leaf to the markup runtime that drives the layout of the
// row it renders: the row is built for a 720 by 44 frame and laid out to the
// host's real size whenever that changes. A model that is not an effect, or
// markup that yields no view, leaves the rendered row in place. It takes
// the keyboard focus but is not a stop of the Tab loop.

#include <memory>
#include <optional>

#include "QXDrawView.h"
#include "QXMarkupNode.h"

class TNEffectModel;

class TNQXEffectRowDynamicView : public QXDrawView {
public:
    explicit TNQXEffectRowDynamicView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXEffectRowDynamicView"; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The superclass's answer, or whether the refresh rendered anew.
    bool vlUpdateCustom() override;
    bool vlIsLeaf() const override { return true; }
    bool vlIsFlexDriver() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override { return false; }
    void viewFrameDidChange(CGRect oldFrame) override;
    void keyDown(const platform::appkit::Event& event) override;

    // The effect's own row markup (its kind's closure), else the basic row.
    static std::vector<QXMarkupNode> rowMarkup(TNEffectModel& effect);

    std::shared_ptr<TNEffectModel> renderedEffect() const { return m_renderedEffect.lock(); }
    bool renderedHasPopover() const { return m_renderedHasPopover; }
    const std::shared_ptr<platform::appkit::View>& renderedMarkup() const { return m_renderedMarkup; }
    const std::optional<CGSize>& renderedLayoutSize() const { return m_renderedLayoutSize; }

private:
    // True when it rendered anew.
    bool refresh();
    void layoutRendered();

    std::weak_ptr<TNEffectModel> m_renderedEffect;
    bool m_renderedHasPopover = false;
    std::shared_ptr<platform::appkit::View> m_renderedMarkup;
    std::optional<CGSize> m_renderedLayoutSize;
};

// The host of one effect's row in a source row ("effectRowHost"): the dynamic view, its context menu from the
// effect's "contextMenuItems", coming in growing from 85 % and going shrinking to it.
QXMarkupNode effectRowHostMarkup();
