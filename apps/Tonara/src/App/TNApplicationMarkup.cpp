// TNApplicationMarkup: the one list of the markup's classes, painters, palette and assets the application installs.
#include "TNApplicationMarkup.h"

#include "platform/Foundation/Bundle.h"

#include "EffectRowsMarkup.h"
#include "MainPopoverMarkup.h"
#include "TNQXEffectMenuSearchField.h"
#include "MarkupFlexHostView.h"
#include "PopoverWidgets.h"
#include "QXAssets.h"
#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXEditableTextFieldHost.h"
#include "QXEditableTextFieldInput.h"
#include "QXEmbeddedListView.h"
#include "QXHotkeyRecorderView.h"
#include "QXKeyEquivalentGlyphsView.h"
#include "QXLayerHostingView.h"
#include "QXListReorderDragger.h"
#include "QXListScrollView.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXMarkupClipShapeView.h"
#include "QXMarkupDisclosureView.h"
#include "QXMarkupPalette.h"
#include "QXMarkupPopoverAnchorView.h"
#include "QXMarkupPopoverWindow.h"
#include "QXMarkupPresentationHostView.h"
#include "QXSymbolReplacementView.h"
#include "SettingsWindowController.h"
#include "TNQXSettingsPaneBackdropView.h"
#include "TNQXThemeSwitcherView.h"
#include "SourceRowsMarkup.h"
#include "SourceRowMarkup.h"
#include "SmallWidgets.h"
#include "TNQXConfiguredSymbolPainter.h"
#include "TNQXContainerView.h"
#include "TNQXDeviceBatteryView.h"
#include "TNQXFilledWhenOnSymbolPainter.h"
#include "TNQXHSplitView.h"
#include "TNQXInlineLinkLabelView.h"
#include "TNQXInnerShadowPainter.h"
#include "TNQXLabelView.h"
#include "TNQXHPEQSearchField.h"
#include "TNQXListView.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXDeviceHideToggleView.h"
#include "TNQXDeviceLevelMeterView.h"
#include "TNQXDeviceNicknameTextField.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXMaterialView.h"
#include "TNQXOutputGroupChipView.h"
#include "TNQXOutputGroupLatencyControls.h"
#include "TNQXModifierRuntime.h"
#include "TNQXPopupMenuHostView.h"
#include "TNQXQuickConfigsIconView.h"
#include "TNQXSaveQuickConfigTextField.h"
#include "TNQXSlider.h"
#include "TNQXStatusItemFillPainter.h"
#include "TNQXSwitchView.h"
#include "TNQXTextField.h"
#include "TNScrollView.h"
#include "TNSourceRowKeys.h"
#include "TNQXPopoverWidthTransition.h"
#include "TNQXWidthToggleIconView.h"
#include "ValueWidgets.h"

namespace {

// Each area's own registration; an area's classes are whatever its call registers.
void registerMarkupClasses()
{
    // This function has no guard of its own against a second run: it relies on being called from
    // the static initialiser in TNInstallApplicationMarkup(). A new area joins by adding its call
    // here, since nothing in this list finds classes by itself.
    QXBuilderRenderer::registerBuilderClasses();
    QXMarkupAccessibilityHostView::registerMarkupClass();
    // The markup views and their painters.
    TNQXRegisterContainerView();
    TNQXRegisterLabelViews();
    TNQXRegisterClipShapeViews();
    TNQXRegisterMarkupFlexHostView();
    TNQXRegisterControlViews();
    TNQXRegisterMaterialViews();
    TNQXRegisterScrollViews();
    QXRegisterDisclosureView();
    QXRegisterSymbolReplacementView();
    TNQXRegisterSymbolPainters();
    TNQXRegisterSymbolIconClasses();
    TNQXRegisterMarkupViewPainters();
    // The lists.
    TNQXListView::registerClasses();
    QXEmbeddedListView::registerClass();
    QXListScrollView::registerClass();
    TNQXHPEQSearchField::registerClass();
    QXRegisterReorderClasses();
    // The menus' hosted rows and pop-ups.
    QXHotkeyRecorderView::registerClass();
    registerKeyEquivalentGlyphsView();
    TNQXPopupMenuHostView::registerClasses();
    TNQXRegisterDeviceBatteryView();
    // The popovers and their chrome.
    QXLayerHostingView::registerInfoClass();
    QXMarkupPopoverAnchorView::registerInfoClass();
    QXMarkupPopoverWindow::registerInfoClass();
    QXMarkupPresentationHostView::registerHostClasses();
    TNQXMainPopoverWindow::registerInfoClass();
    TNQXRegisterPopoverWidgets();
    TNQXRegisterMainPopoverMarkup();
    TNQXRegisterSourceRowsMarkup();
    TNQXRegisterSourceRowMarkup();
    TNQXRegisterEffectRowsMarkup();
    // The widgets.
    TNQXRegisterSmallWidgets();
    TNQXRegisterHSplitView();
    TNQXRegisterInlineLinkLabelView();
    TNQXRegisterOutputGroupLatencyControls();
    TNQXRegisterOutputGroupChipView();
    TNQXRegisterDevicesSidebarViews();
    TNQXRegisterDeviceLevelMeterView();
    TNQXRegisterDeviceNicknameTextField();
    TNQXRegisterMaterialContainerView();
    TNQXRegisterEditableTextFields();
    TNQXRegisterEditableTextFieldHost();
    TNQXRegisterTextFields();
    TNQXRegisterValueWidgets();
    TNQXRegisterSlider();
    TNQXRegisterQuickConfigsIconView();
    TNQXRegisterSaveQuickConfigTextField();
    TNQXThemeSwitcherView::registerClass();
    TNQXSettingsPaneBackdropView::registerClass();
    TNQXRegisterStatusItemPainters();
    TNQXEffectMenuSearchField::registerClass();
}

} // namespace

// The work sits in the initialiser of a function-local static, which the language runs once and
// makes concurrent callers wait for. Two rules follow. Nothing called from the lambda may call
// this function again, because re-entering the initialisation of a static is undefined behaviour.
// And if a step throws, the static stays uninitialised, so the next call starts again from the
// first step and repeats the registrations that had already been made.
void TNInstallApplicationMarkup()
{
    static const bool installed = [] {
        // Classes are declared first, then the areas register theirs, and only then come the
        // modifiers, images, colours and window markups. Keep a new step behind whatever it looks
        // up by name.
        QXDeclareClasses();
        registerMarkupClasses();
        // Motion, transitions and the focus ring, which the modifiers of every markup reach.
        TNQXRegisterModifierRuntime();
        // The bundle's images first: the palette's template images are among them.
        if (auto bundle = platform::foundation::Bundle::mainBundle())
            (void)QXAssets::loadAssetsFromBundle(bundle->bundlePath().string());
        // Runs whether or not images were loaded: without a main bundle the loading is skipped,
        // and its result is discarded when there is one, so missing assets do not stop the
        // installation.
        registerNamedColourPalette();
        // The row values the source rows bind to by name.
        TNInstallSourceRowKeys();
        // The window markups are registered once the view classes, the palette and the row keys
        // are all in place.
        TNRegisterApplicationWindowMarkups();
        // The main popover's width changes play as one motion.
        TNQXPopoverWidthTransition::install();
        TNQXWidthToggleIconView::install();
        // The value carries no news of success; it only gives the static something to be
        // initialised with, and the cast to void below keeps the unused variable from raising a
        // warning.
        return true;
    }();
    (void)installed;
}
