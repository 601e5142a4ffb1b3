// TNQXThemeSwitcherView: the Appearance pane's theme switcher as markup makes it, which hands the keyboard to its
// first button that can take it.
#pragma once

// Markup makes it by class name ("TNQXThemeSwitcherView"): it lays itself
// out by its "qxFlex" among its markup siblings and makes its buttons when it
// gets its info. Its anchor is the first theme button, breadth first among
// its descendants, that can become a key view; without one it refuses first
// responder. Main thread.

#include <memory>

#include "MWThemeSwitcherView.h"
#include "QXFlexLayout.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"

class TNQXThemeSwitcherView : public MWThemeSwitcherView, public QXInfoReceiving, public QXFlexLayoutOwner, public QXFlexPlacedView {
public:
    explicit TNQXThemeSwitcherView(CGRect frame = CGRectZero) : MWThemeSwitcherView(frame) { }
    std::string className() const override { return "TNQXThemeSwitcherView"; }
    // Binds the class's maker to its name, once.
    static void registerClass();

    // The first theme button that can become a key view, breadth first; none when no button can.
    std::shared_ptr<MWThemeSwitcherButton> anchor() const;
    bool acceptsFirstResponder() const override { return anchor() != nullptr; }
    // The anchor becomes its window's first responder, when there are both.
    void moveFirstResponderToAnchor();

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    const std::shared_ptr<QXFlexLayout>& vlFlexLayout() override;
    std::vector<std::shared_ptr<QXView>> vlMarkupChildren() const override { return {}; }
    bool vlIsFlexHidden() const override { return isHidden(); }
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;

private:
    std::shared_ptr<QXFlexLayout> m_flexLayout;
};
