// TNQXMaterialView: the markup's material backgrounds (blurred, vibrant window materials), set by words; and the
// underlay and backdrop that the material container places itself.
#pragma once

// The markup gives three words, under "qxMaterial", "qxBlendingMode" and
// "qxState" (and code may set them on the view); each change is turned at
// once into the effect view's settings, and a move into a window applies
// them again. A fresh view is "regular", blends behind the window and is
// active. An unknown material word is the regular material, an unknown
// blending word blends behind the window, an unknown state is active. Main
// thread.
//
//     auto view = std::make_shared<TNQXMaterialView>();
//     view->setQXMaterial("thin");
//     view->setQXState("followsWindow");   // dims while its window is not key

#include <memory>
#include <string>
#include <string_view>

#include "platform/AppKit/VisualEffectView.h"

#include "QXObjectFromInfo.h"

// The material the markup's word names: "ultraThin" and "ultraThinMaterial" the under-window background, "thin" and
// "thinMaterial" the content background, "thick" and "thickMaterial" the sidebar, "hudWindow" and "popover" their own;
// any other word, "regular" and words in another letter case among them, the window background.
platform::appkit::VisualEffectMaterial materialForWord(std::string_view word);

class TNQXMaterialView : public platform::appkit::VisualEffectView, public QXInfoReceiving {
public:
    TNQXMaterialView();
    std::string className() const override { return "TNQXMaterialView"; }

    const std::string& qxMaterial() const { return m_material; }
    void setQXMaterial(std::string word);
    const std::string& qxBlendingMode() const { return m_blendingMode; }
    void setQXBlendingMode(std::string word);
    const std::string& qxState() const { return m_state; }
    void setQXState(std::string word);

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewDidMoveToWindow() override;

private:
    void apply();

    std::string m_material = "regular";
    std::string m_blendingMode = "behindWindow";
    std::string m_state = "active";
};

// Placed by the material container, never by the layout.
class TNQXMaterialUnderlayView : public platform::appkit::View, public QXInfoReceiving {
public:
    TNQXMaterialUnderlayView() : View(CGRectZero) { }
    std::string className() const override { return "TNQXMaterialUnderlayView"; }
    bool vlIsSelfPlaced() const { return true; }
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>&) override { return {}; }
};

class TNQXMaterialBackdropView : public TNQXMaterialView {
public:
    std::string className() const override { return "TNQXMaterialBackdropView"; }
    bool vlIsSelfPlaced() const { return true; }
};

// Binds the three classes to their names, once.
void TNQXRegisterMaterialViews();
