// QXClasses: the table of declared classes.
#include "QXClasses.h"

#include <mutex>

#include "platform/ObjectRuntime/ClassImages.h"

#include "QXClassMembers.h"

using platform::runtime::ClassRegistry;

namespace {

// Rows are plain pointers to string literals, which live as long as the program, so nothing is
// copied or freed. Rows that give two values leave the third at its default.
struct Declaration {
    const char* name;
    // Followed row by row this gives the whole ancestry: TNQXVolumeSliderView, TNQXSlider,
    // QXSliderView, QXDrawView, QXView, NSView, NSObject. It is only a string, so the compiler
    // catches neither a misspelt name nor a row placed above its superclass. It also decides which
    // member table entries a class can inherit, so moving a class under another parent can change
    // how it answers a hooked member.
    const char* superclass;  // Declared earlier in the table; empty for a root.
    // Null marks a class of the runtime or the application, and such a class is given no image.
    const char* systemImage = nullptr;  // The platform's classes: the system image they live in.
};

// Superclasses marked "open" are our choice where the markup fixes none; the
// others are fixed by the classes' own contracts.
constexpr Declaration kDeclarations[] = {
    {"NSObject", "", "libobjc"},
    {"NSView", "NSObject", "AppKit"},
    {"CALayer", "NSObject", "QuartzCore"},
    {"NSViewBackingLayer", "CALayer", "AppKit"},
    {"QXView", "NSView"},
    {"QXDrawView", "QXView"},
    {"QXLayerBridgeView", "QXDrawView"},          // open
    {"QXFlexHostView", "QXDrawView"},             // open
    {"QXFlexDocumentView", "QXDrawView"},         // open
    {"QXFlexSpacerView", "QXView"},               // open
    {"QXLabelView", "QXDrawView"},                // open
    {"QXButtonView", "QXDrawView"},               // open
    {"QXPopupMenuView", "QXButtonView"},          // open
    {"QXListItemView", "QXDrawView"},             // open
    {"QXScrollView", "QXView"},                   // open
    {"QXScroller", "QXView"},                     // open
    {"QXDragger", "NSObject"},                    // open
    {"QXListDragger", "QXDragger"},               // open
    {"QXButtonDragger", "QXDragger"},             // open
    {"QXSliderView", "QXDrawView"},               // open
    {"QXSliderDragger", "QXDragger"},             // open
    {"QXPainter", "NSObject"},
    {"QXCirclePainter", "QXPainter"},
    {"QXValuePositionPainter", "QXPainter"},
    {"QXSystemSymbolPainter", "QXPainter"},
    {"QXStringPainter", "QXPainter"},
    {"QXImagePainter", "QXPainter"},
    {"QXCaarPainter", "QXPainter"},
    {"QXCaarLayer", "CALayer"},                   // open
    {"QXColor", "NSObject"},
    {"QXAnimationDriver", "NSObject"},
    {"QXAssets", "NSObject"},
    {"QXPopover", "NSObject"},                    // open
    {"QXWindowController", "NSObject"},           // open
    {"NSWindow", "NSObject", "AppKit"},
    {"QXWindow", "NSWindow"},                     // open

    // The markup's buttons and pop-up hosts.
    {"QXBuilderButtonView", "QXButtonView"},
    {"QXBuilderActionButtonView", "QXBuilderButtonView"},
    {"TNQXPopupMenuHostView", "QXBuilderActionButtonView"},
    {"TNQXPopupMenuView", "QXPopupMenuView"},
    {"TNQXGenericAUGroupHeaderView", "QXBuilderButtonView"},
    {"TNQXEffectCardToggleView", "QXBuilderButtonView"},
    {"TNQXSegmentButtonView", "QXBuilderActionButtonView"},  // open
    {"TNQXContextMenuBuilderActionButtonView", "QXBuilderActionButtonView"},
    {"QXSegmentedControlView", "QXDrawView"},                // open
    {"QXSwitchView", "QXDrawView"},                          // open
    {"TNQXSwitchView", "QXSwitchView"},
    {"TNQXSlider", "QXSliderView"},
    {"TNQXVolumeSliderView", "TNQXSlider"},
    {"TNQXSpinnerView", "QXDrawView"},                       // open
    {"TNQXPixelCenteringView", "QXDrawView"},
    {"TNQXDisabledOpacityView", "QXDrawView"},
    {"QXSharedBatteryIconHostView", "QXDrawView"},
    {"QXTextField", "QXView"},                               // open

    // Containers, hosts and leaves.
    {"TNQXContainerView", "QXDrawView"},
    {"MarkupFlexHostView", "QXFlexHostView"},
    {"TNQXFlexSpacerView", "QXFlexSpacerView"},
    {"TNQXLabelView", "QXLabelView"},                        // open
    {"TNQXWrappingLabelView", "QXLabelView"},
    {"TNQXInlineLinkLabelView", "QXLabelView"},
    {"TNQXCountingLabelView", "QXLabelView"},
    {"TNQXDeviceNameLabelView", "QXLabelView"},
    {"TNQXEffectRowDynamicView", "QXDrawView"},
    {"TNQXEffectNodeHostView", "QXDrawView"},
    {"TNQXLoadingShimmerView", "QXDrawView"},
    {"TNQXTextField", "QXTextField"},
    {"TNQXEditableTextField", "TNQXTextField"},
    {"QXEditableTextFieldInput", "TNQXTextField"},
    {"QXEditableTextFieldHost", "QXDrawView"},
    {"QXEditableTextFieldPencilButton", "QXBuilderActionButtonView"},
    {"QXFlippedView", "QXView"},                             // open
    {"QXSymbolReplacementView", "QXView"},                   // open
    {"TNQXCaarLayer", "QXCaarLayer"},
    {"QXMarkupClipMaskLayer", "CALayer"},
    {"QXMarkupClipShapeView", "QXDrawView"},                 // open
    {"QXMarkupAccessibilityHostView", "QXDrawView"},         // open
    {"QXMarkupDisclosureView", "QXDrawView"},
    {"QXMarkupFocusRingView", "QXDrawView"},                 // open
    {"QXKeyEquivalentGlyphsView", "QXDrawView"},             // open
    {"TNQXCompactExpandingSlotView", "QXDrawView"},          // open
    {"TNQXWidthProgressContentView", "QXDrawView"},          // open
    {"TNQXMainPopoverTitleOffsetView", "QXDrawView"},
    {"TNQXColumnTitlesLayoutView", "QXDrawView"},
    {"TNQXSectionStackLayoutView", "QXDrawView"},
    {"TNQXSectionResizeHandleView", "QXDrawView"},
    {"TNQXWindowController", "QXWindowController"},          // open
    {"TNQXWindow", "QXWindow"},

    // Presentation hosts.
    {"QXMarkupPresentationHostView", "QXDrawView"},
    {"QXMarkupSheetHostView", "QXMarkupPresentationHostView"},

    // Painters of the application.
    {"TNQXHorizontalFlipSymbolPainter", "QXSystemSymbolPainter"},  // open
    {"TNQXVerticalFlipSymbolPainter", "QXSystemSymbolPainter"},    // open
    {"TNQXFilledWhenOnSymbolPainter", "QXSystemSymbolPainter"},    // open
    {"TNQXInnerShadowPainter", "QXPainter"},
    {"TNQXTemplateImagePainter", "QXImagePainter"},
    {"TNQXMaxVolumeTrackPainter", "QXPainter"},
    {"TNQXSwitchKnobPainter", "QXValuePositionPainter"},

    // Lists, rows, draggers and scrollers.
    {"TNQXListView", "QXDrawView"},
    {"QXEmbeddedListView", "TNQXListView"},
    {"TNQXSourceListView", "TNQXListView"},
    {"TNQXScrollView", "QXScrollView"},
    {"QXListScrollView", "TNQXScrollView"},
    {"TNOverlayScroller", "QXScroller"},
    {"QXListAccessibilityRowView", "QXListItemView"},

    // The icon browser: its grid list and rows, the icons' host buttons, views and painters, its search field.
    {"TNQXSymbolBrowserListView", "TNQXListView"},
    {"TNQXSymbolBrowserRowView", "QXListAccessibilityRowView"},
    {"TNQXSymbolBrowserIconHostView", "QXBuilderActionButtonView"},
    {"TNQXSymbolIconView", "QXDrawView"},
    {"TNQXConfiguredSymbolPainter", "QXSystemSymbolPainter"},
    {"TNQXDynamicSymbolPainter", "TNQXConfiguredSymbolPainter"},
    {"TNQXSymbolBrowserSearchField", "TNQXTextField"},
    {"PXGenericAUParameterRow", "QXListItemView"},  // the node framework's parameter row, named by the row templates
    {"QXListReorderRowView", "QXListAccessibilityRowView"},
    {"TNQXListDragger", "QXListDragger"},
    {"QXListReorderDragger", "TNQXListDragger"},
    {"TNQXSectionResizeDragger", "QXDragger"},               // open
    {"TNQXSliderDragger", "QXSliderDragger"},
    {"TNQXLiveSliderDragger", "TNQXSliderDragger"},

    // The constraints the platform makes by itself.
    {"NSLayoutConstraint", "NSObject", "AppKit"},
    {"NSAutoresizingMaskLayoutConstraint", "NSLayoutConstraint", "AppKit"},
    {"NSContentSizeLayoutConstraint", "NSLayoutConstraint", "AppKit"},
};

} // namespace

// May be called any number of times and from several threads: the first call does the work,
// callers arriving meanwhile wait for it, and later ones return at once. Nobody therefore sees the
// table half declared through this function.
void QXDeclareClasses()
{
    // Static to the function, so all callers share one flag. If the work throws, the flag stays
    // unset and the next call starts again from the first row.
    static std::once_flag declared;
    // Nothing run in here may call QXClass() or QXDeclareClasses(): that would enter call_once
    // again on the same flag from inside its own callback and deadlock. This is why
    // QXDefineClassMembers() goes to the registry directly.
    std::call_once(declared, [] {
        // Runs in table order, so a parent is registered by the time a row names it.
        // QXPopupMenuView, for example, comes after QXButtonView, which comes after QXDrawView.
        // New rows belong below their superclass, whichever group they fit by subject.
        for (const auto& declaration : kDeclarations) {
            auto cls = ClassRegistry::declareClass(declaration.name, declaration.superclass);
            // NSView is recorded as living in AppKit and CALayer in QuartzCore, while QXView has
            // no image named and is left as declared.
            if (declaration.systemImage)
                platform::runtime::setClassImage(*cls, {declaration.systemImage, true});
        }
        // Must follow the whole loop. Run earlier, it would fail its check for NSView, QXDrawView
        // and CALayer, or, with those present, silently leave out the entries of a later class
        // such as QXSwitchView, whose lookup would give null. Keeping it inside the once block
        // also means the entries are defined together with the classes and are in place before any
        // caller of QXClass() gets a class back.
        QXDefineClassMembers();
    });
}

// The way in for code outside the declaration step. The name has to match the registered one
// exactly, prefix included: "QXSwitchView" and "TNQXSwitchView" are two classes, the second under
// the first. Test the result before using it, since a lookup can give null.
std::shared_ptr<platform::runtime::RuntimeClass> QXClass(std::string_view name)
{
    // Declaring first spares callers any set-up order: the very first QXClass("TNQXLabelView")
    // registers every row and defines the members before it looks the name up.
    QXDeclareClasses();
    // Asks the registry and not the table above, so classes registered elsewhere can be found as
    // well. QXChangeDriver has no row and appears only once its driver() has run.
    return ClassRegistry::lookUpClass(name);
}
