// TNQXEffectRowDynamicView: when to render, rendering, laying the row out, and the Space key.
#include "TNQXEffectRowDynamicView.h"

#include "platform/AppKit/Event.h"

#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMarkupView.h"
#include "QXTransition.h"
#include "TNAudioUnitEffectModel.h"
#include "TNEffectModel.h"
#include "TNQXEffectRowFace.h"
#include "TNQXEffectRowShellMarkup.h"

using platform::appkit::Event;

namespace {

// Shows an effect's row by turning its markup into one subview, and opens or closes its editor
// with Space. The effect comes from the view helper's model; refresh builds the subview when the
// info is set or on a custom update, and layoutRendered fits it to the bounds after a build or a
// frame change. The effect is held weakly, so a row does not keep it alive, and key presses act on
// the effect last rendered.
constexpr uint16_t kSpaceKeyCode = 49;

// Only these four keys count, so Space still works with Caps Lock on.
bool hasModifiers(const Event& event)
{
    using namespace platform::appkit;
    return event.modifierFlags
        & (kEventModifierFlagShift | kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand);
}

} // namespace

std::vector<QXMarkupNode> TNQXEffectRowDynamicView::rowMarkup(TNEffectModel& effect)
{
    // An effect that supplies empty markup is treated like one that supplies none and gets the
    // basic row.
    if (effect.qxEffectRowMarkup)
        if (std::vector<QXMarkupNode> own = effect.qxEffectRowMarkup(); !own.empty())
            return own;
    return TNQXBasicEffectRowMarkup {}.markup();
}

platform::Result<void> TNQXEffectRowDynamicView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto set = QXDrawView::vlSetInfo(info);
    if (!set)
        return set;
    refresh();
    return {};
}

bool TNQXEffectRowDynamicView::vlUpdateCustom()
{
    // Called on its own line because, to the right of the || below, it would be skipped whenever
    // the base class returned true.
    const bool rendered = refresh();
    return QXDrawView::vlUpdateCustom() || rendered;
}

bool TNQXEffectRowDynamicView::refresh()
{
    auto* helper = vlHelperMaybe(*this);
    auto effect = helper ? std::dynamic_pointer_cast<TNEffectModel>(helper->model()) : nullptr;
    if (!effect)
        return false;
    auto* renderedHelper = m_renderedMarkup ? vlHelperMaybe(*m_renderedMarkup) : nullptr;
    // The rendered view can lose its helper or model while the effect stays the same, and must
    // then be built again.
    const bool stale = !m_renderedMarkup || !renderedHelper || !renderedHelper->model();
    // Gives null once the old effect is destroyed, so a new effect at the same address is not
    // taken for it.
    const auto rendered = m_renderedEffect.lock();
    if (rendered == effect && effect->hasPopover() == m_renderedHasPopover && !stale)
        return false;

    if (auto unit = std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect))
        unit->loadFactoryPresetsIfNeeded();
    const std::vector<std::shared_ptr<QXModelBase>> environment {effect};
    // Built for a wide frame; laid out to the row's real size once it has one.
    const QXMarkupView markup(environment, 720, 44, [&] {
        QXMarkupNode row = QXMarkupNode::reduced(rowMarkup(*effect)).stretch(QXMarkupAxis::both);
        return std::vector {row};
    });
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(markup.root.compileInfo()));
    // Nothing has been replaced yet, so a failed build leaves the previous row in place.
    if (!made.ok() || !*made)
        return false;
    QXMarkupView::attachModel(markup.environmentValues, **made);
    if (m_renderedMarkup)
        m_renderedMarkup->removeFromSuperview();
    m_renderedMarkup = *made;
    addSubview(m_renderedMarkup);
    m_renderedEffect = effect;
    m_renderedHasPopover = effect->hasPopover();
    // Forgetting the size forces a layout of the new view even when the row's bounds have not
    // changed.
    m_renderedLayoutSize.reset();
    layoutRendered();
    return true;
}

void TNQXEffectRowDynamicView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    layoutRendered();
}

void TNQXEffectRowDynamicView::layoutRendered()
{
    const CGSize size = bounds().size;
    // A row without an area waits; viewFrameDidChange lays it out once it has one.
    if (!m_renderedMarkup || size.width <= 0 || size.height <= 0)
        return;
    auto* rendered = dynamic_cast<QXView*>(m_renderedMarkup.get());
    if (!rendered)
        return;
    const bool sameSize = m_renderedLayoutSize && m_renderedLayoutSize->width == size.width
        && m_renderedLayoutSize->height == size.height;
    // At an unchanged size the work is done only if the flex layout asks for it.
    if (sameSize) {
        const auto& layout = rendered->vlFlexLayout();
        if (!layout || !layout->needsLayout())
            return;
    }
    const CGRect frame = CGRectMake(0, 0, size.width, size.height);
    rendered->vlHelper().applyFrame(frame, false);
    if (const auto& layout = rendered->vlFlexLayout())
        layout->layoutInBounds(frame);
    // Recorded last, so that a layout given up early is tried again.
    m_renderedLayoutSize = size;
}

void TNQXEffectRowDynamicView::keyDown(const Event& event)
{
    auto effect = m_renderedEffect.lock();
    // Any other key goes to the base class, as does Space when the effect is gone or has no
    // popover.
    if (event.keyCode != kSpaceKeyCode || hasModifiers(event) || !effect || !effect->hasPopover()) {
        QXDrawView::keyDown(event);
        return;
    }
    // Held down, Space repeats: only the first press opens or closes the editor.
    if (event.isARepeat)
        return;
    TNQXEffectRowFace& face = effect->rowFace();
    if (face.popoverPresented())
        face.setPopoverPresented(false);
    else
        effect->openEditor();
}

// The view class is given by name as a string, so a renamed class must be changed here too. The
// row fades and scales between 0.85 and full size, both coming and going.
QXMarkupNode effectRowHostMarkup()
{
    QXTransition transition = QXTransition::opacity();
    transition.insertion.scale = 0.85;
    transition.removal.scale = 0.85;
    const QXMarkupNode host {QXMarkupNode::infoAttributes(MarkupDictionary {
                                 {"nsClass", platform::foundation::Value(QXClass("TNQXEffectRowDynamicView"))},
                                 {"qxViewName", platform::foundation::Value("effectRowHost")},
                                 {"qxMenuItemsKeyPath", platform::foundation::Value("contextMenuItems")}}),
        {}, "effectRowHost"};
    return host.stretch(QXMarkupAxis::both).transition(transition);
}
