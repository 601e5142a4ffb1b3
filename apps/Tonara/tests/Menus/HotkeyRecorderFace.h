// HotkeyRecorderFace: a recorder built from its markup, bound to a hot key and laid out in a flex host, with the
// pieces of its face found by what they show.
#pragma once

#include <memory>
#include <string>

#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXHotkeyRecorderView.h"
#include "QXKeyEquivalentGlyphsView.h"
#include "QXMarkupClipShapeView.h"
#include "QXMarkupNode.h"
#include "TNHotkey.h"
#include "TNQXContainerView.h"
#include "TNQXFilledWhenOnSymbolPainter.h"
#include "TNQXLabelView.h"
#include "platform/Foundation/Check.h"

namespace recorder_testing {

// Gives a test a complete hot key recorder without a window: the markup is rendered to views,
// placed in a flex host, bound to the hot key and laid out, all in the constructor. The accessors
// search the view tree on each call, by binding, class or name, and keep nothing, so they follow
// changes in the tree and give null for a piece that is not there. shows() is meant for their
// results and treats such a null as an error.
struct RecorderFace {
    RecorderFace(bool full, const std::shared_ptr<TNHotkey>& hotkey, double width = 240)
    {
        // All classes the markup may name are registered before it is rendered, since the renderer
        // makes views by class.
        TNQXRegisterLabelViews();
        TNQXRegisterClipShapeViews();
        TNQXRegisterContainerView();
        TNQXRegisterSymbolPainters();
        registerKeyEquivalentGlyphsView();
        QXHotkeyRecorderView::registerClass();
        auto made = QXBuilderRenderer::viewFromMarkup(
            platform::foundation::Value(QXHotkeyRecorderView::markup(full, std::nullopt, std::nullopt).compileInfo()));
        platform::check(made.ok(), "the recorder's markup makes views");
        recorder = std::dynamic_pointer_cast<QXHotkeyRecorderView>(made.value());
        // The cast gives null for a root of another class, which is caught here before the members
        // are used.
        platform::check(recorder != nullptr, "the markup's root is the recorder");
        host = std::make_shared<QXFlexHostView>();
        host->vlSetChildren(QXChildren{recorder}, false);
        host->setFrame(CGRectMake(0, 0, width, full ? 24 : 20));
        // Binding comes before the layout, so that sizes are worked out from the hot key's values.
        vlAttachViewsToModel(*recorder, hotkey);
        layOut();
    }

    void layOut()
    {
        // Marks the layout as needed first, so that calling this again lays out anew even when no
        // view has asked for it.
        host->vlFlexLayout()->forceMarkNeedsLayout();
        host->vlLayoutFlexNow();
    }

    // The first view below the recorder whose element binds `binding` to `key`, and whose class is `className` when given.
    std::shared_ptr<QXView> bound(const std::string& binding, const std::string& key, const char* className = nullptr) const
    {
        std::shared_ptr<QXView> found;
        vlForViewAndSubviews(*recorder, [&](platform::appkit::View& view) {
            auto* qx = dynamic_cast<QXView*>(&view);
            // The walk cannot be stopped, so once a view is found the rest are passed over. It
            // also visits the recorder itself, which is not one of its own pieces.
            if (found || !qx || qx == recorder.get())
                return;
            QXElement* element = vlHelperMaybe(*qx);
            if (element && element->binding(binding) == key && (!className || qx->className() == className))
                found = std::static_pointer_cast<QXView>(qx->shared_from_this());
        });
        return found;
    }
    // Finds a piece by its name where the ones below go by what they are bound to.
    std::shared_ptr<QXView> named(const std::string& name) const { return vlSubviewWithName(*recorder, name); }

    std::shared_ptr<QXView> prompt() const { return bound("shown", "showsIdlePrompt"); }
    std::shared_ptr<QXView> storedGlyphs() const { return bound("value", "keyEquivalent", "QXKeyEquivalentGlyphsView"); }
    std::shared_ptr<QXView> recordingRow() const { return bound("shown", "isRecording"); }
    std::shared_ptr<QXView> mirror18() const { return bound("shown", "hasShortcut", "TNQXFlexSpacerView"); }
    // The label and the glyphs below are both bound to `typedString`, so only the class tells them
    // apart.
    std::shared_ptr<QXView> typedLabel() const { return bound("value", "typedString", "TNQXLabelView"); }
    std::shared_ptr<QXView> typedGlyphs() const { return bound("value", "typedString", "QXKeyEquivalentGlyphsView"); }

    std::shared_ptr<QXFlexHostView> host;
    std::shared_ptr<QXHotkeyRecorderView> recorder;
};

inline bool shows(const std::shared_ptr<QXView>& view)
{
    // A missing piece fails the check and is not reported as hidden, so a test that expects
    // something hidden cannot pass because the markup lacks it.
    platform::check(view != nullptr, "the face has the piece");
    // A piece also counts as hidden when a view that contains it is hidden.
    return !view->isHiddenOrHasHiddenAncestor();
}

} // namespace recorder_testing
