// TNQXEffectEditorPopoverSheet: opening the editor, finding its host and laying its content out.
#include "TNQXEffectEditorPopoverSheet.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/WindowDrawing.h"

#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXFlexLayout.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNQXEffectNodeHostView.h"
#include "TNQXEffectRowFace.h"
#include "TNQXMarkupPopoverWindow.h"

namespace {

template<typename T>
std::shared_ptr<T> firstBelow(platform::appkit::View& root)
{
    std::shared_ptr<T> found;
    vlForViewAndSubviews(root, [&](platform::appkit::View& view) {
        if (auto* typed = dynamic_cast<T*>(&view); typed && !found)
            found = std::static_pointer_cast<T>(typed->shared_from_this());
    });
    return found;
}

} // namespace

platform::Result<TNQXEffectEditorPopoverSheet> TNQXEffectEditorPopoverSheet::make(const std::string& uid, const std::string& name)
{
    TNQXEffectEditorPopoverSheet sheet;
    sheet.effect = TNEffectModel::makeEffect(TNEffectDescriptor(uid));
    if (!sheet.effect)
        return platform::Error {"TNQXEffectEditorPopoverSheet", 1, "no effect of the kind " + uid};
    sheet.effect->setName(name);
    sheet.effect->rowFace().setPopoverPresented(true);
    sheet.window = sheet.effect->popoverController().popover();
    if (!sheet.window || !sheet.window->contentView())
        return platform::Error {"TNQXEffectEditorPopoverSheet", 2, "the editor popover of " + uid + " did not open"};
    sheet.host = firstBelow<TNQXEffectNodeHostView>(*sheet.window->contentView());
    if (!sheet.host)
        return platform::Error {"TNQXEffectEditorPopoverSheet", 3, "the editor popover of " + uid + " has no editor host"};
    sheet.layOut();
    return sheet;
}

void TNQXEffectEditorPopoverSheet::layOut()
{
    auto flex = firstBelow<QXFlexHostView>(*window->contentView());
    if (!flex)
        return;
    const CGSize content = host->contentSize();
    const CGSize editor = content.width >= 1 ? content : CGSizeMake(TNQXEffectNodeHostView::kMinimumSide, TNQXEffectNodeHostView::kMinimumSide);
    CGSize body = CGSizeMake(std::max(kHeaderWidth, editor.width + kSideInsets), editor.height + kChromeHeight);
    // Twice when the laid-out content comes out taller than the estimate: the body then takes its height.
    for (int pass = 0; pass < 2; ++pass) {
        window->restoreContentSize(body);
        const CGRect bounds = CGRectMake(0, 0, body.width, body.height);
        flex->setFrame(bounds);
        double tallest = 0;
        // The markup's root, laid out in the body as a row host lays out the row it renders.
        for (const auto& child : flex->subviews()) {
            auto* root = dynamic_cast<QXView*>(child.get());
            if (!root)
                continue;
            // Shown and hidden by their keys first, as the window's update pass would.
            vlForViewAndSubviews(*root, [](platform::appkit::View& view) {
                if (auto* markup = dynamic_cast<QXView*>(&view))
                    markup->vlUpdate();
            });
            root->vlHelper().applyFrame(bounds, false);
            if (const auto& layout = root->vlFlexLayout())
                layout->layoutInBounds(bounds);
            for (const auto& column : root->subviews())
                tallest = std::max(tallest, column->frame().size.height);
        }
        // The flex column squeezes the host first when the chrome is taller than its estimate.
        const double shortfall = std::max(0.0, editor.height - host->frame().size.height);
        if (tallest <= body.height + 0.5 && shortfall < 0.5)
            return;
        body.height = std::max(std::ceil(tallest), body.height + std::ceil(shortfall));
    }
}

void TNQXEffectEditorPopoverSheet::settle(const std::function<void()>& wait)
{
    layOut();
    wait();
    layOut();
    wait();
    layOut();
}

platform::graphics::Bitmap TNQXEffectEditorPopoverSheet::picture() const
{
    return platform::appkit::pictureOfWindow(*window, platform::graphics::Color::white());
}
