// TNQXGenericAUGroupHeaderView: the header row of a parameter group in an Audio Unit's generic editor: read out as a
// disclosure triangle with the group's name and state, and a drag from it turning into the list's marquee drag.
#pragma once

// Main thread. The model (the helper's) is the group's: "name" is its
// name, and it counts as expanded when its scope says so; a header without
// a model, or a model without a scope, reads as collapsed.
//
//     auto dragger = header->makeDragger();
//     dragger->dragStarted(mouseDown, *header);
//     dragger->dragMoved(drag);   // hands the drag to the enclosing list's marquee, once

#include <memory>
#include <optional>

#include "QXBuilderButtonView.h"
#include "QXButtonDragger.h"

class TNQXGenericAUGroupHeaderDragger : public QXButtonDragger {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    // The first drag event with the mouse-down held starts the marquee of the nearest list above that offers one.
    void dragMoved(const platform::appkit::Event& event) override;
    const std::optional<platform::appkit::Event>& mouseDown() const { return m_mouseDown; }

private:
    std::optional<platform::appkit::Event> m_mouseDown;
};

class TNQXGenericAUGroupHeaderView : public QXBuilderButtonView {
public:
    static constexpr const char* kExpandedHelp = "Hides the parameters in this group";
    static constexpr const char* kCollapsedHelp = "Shows the parameters in this group";

    explicit TNQXGenericAUGroupHeaderView(CGRect frame = CGRectZero) : QXBuilderButtonView(frame) { }
    std::string className() const override { return "TNQXGenericAUGroupHeaderView"; }

    bool expanded() const;

    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<Value> accessibilityValue() const override;
    bool isAccessibilityExpanded() const override { return expanded(); }
    std::optional<std::string> accessibilityHelp() const override;
    // The toggle, then the changed value announced.
    bool accessibilityPerformPress() override;

    virtual std::shared_ptr<QXButtonDragger> makeDragger();
};
