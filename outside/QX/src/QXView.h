// QXView: a view made from markup: its info, its binding object, the value it shows, and its place among the
// markup's views.
#pragma once

// Main queue only. A QXView takes its info through vlSetInfo() (the base's
// part first: "qxViewName", "qxHidden" and the bindings), is bound to a
// model through its binding object (vlHelper(), a QXElement), and shows the
// model's values whenever the element updates it. Subclasses override the
// value pair and vlUpdateCustom(); each answers whether anything changed.
//
//     auto view = vlObjectFromInfo<QXView>(info, "QXView").value();
//     vlAttachViewsToModel(*view, model);   // every QX view below is bound and updated
//     view->vlHelper().editModelValue(Value(0.5), true);   // written, committed, shown again

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include "QXFlexLayout.h"
#include "QXObjectFromInfo.h"

class QXElement;
class QXModelBase;
class QXRepeatedChildren;

namespace platform::appkit {
class Window;
}

// What vlSetChildren() is handed: views, and anything else markup may list, which it leaves out.
using QXChildren = std::vector<std::shared_ptr<platform::appkit::Responder>>;

class QXView;

// A view markup makes that is no QX view but still takes its place in the
// markup's layout and holds markup views of its own (a scroll view and its
// document): its QX parent lays out its node with its siblings', and the
// walks over markup views (binding, updates, lookups by name) go on into
// its markup children.
class QXFlexPlacedView {
public:
    virtual ~QXFlexPlacedView() = default;
    // The node the view is laid out by, made on first use.
    virtual const std::shared_ptr<QXFlexLayout>& vlFlexLayout() = 0;
    // The markup views it holds, in order.
    virtual std::vector<std::shared_ptr<QXView>> vlMarkupChildren() const = 0;
    virtual bool vlIsFlexHidden() const = 0;
};

class QXView : public platform::appkit::View, public QXInfoReceiving, public QXFlexLayoutOwner {
public:
    using Value = platform::foundation::Value;

    explicit QXView(CGRect frame = CGRectZero);
    ~QXView() override;
    std::string className() const override { return "QXView"; }

    // The base's part goes through vlSetInfoSlot() ("vlSetInfo:"), so that
    // code may add to every markup view's, whatever its class; a subclass
    // runs it first, then its own part.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    static platform::runtime::HookSlot<platform::Result<void>(QXView&, const std::shared_ptr<QXInfo>&)>& vlSetInfoSlot();
    const std::shared_ptr<QXInfo>& vlInfo() const;

    // The binding object, made on first use.
    QXElement& vlHelper();
    // Gives the view a binding object of a class of its own (made for this
    // view), in place of any it had.
    void vlSetHelper(std::unique_ptr<QXElement> helper);
    // The name markup gives the view ("qxViewName"), or empty.
    const std::string& vlName() const { return m_name; }
    void setVlName(std::string name) { m_name = std::move(name); }

    // The value the view shows; none when it shows none.
    virtual std::optional<Value> vlViewValue() const { return m_viewValue; }
    // True when what the view shows changed.
    virtual bool vlSetViewValue(const std::optional<Value>& value);
    // A subclass's own redraw from its model; true when anything changed.
    virtual bool vlUpdateCustom() { return false; }
    // Writes the shown value to the model and commits it.
    void vlSetModelValue();

    // A leaf keeps the runtime out of its subviews.
    virtual bool vlIsLeaf() const { return false; }
    // True: the view binds its markup children to models of its own (a list its rows to their items, a
    // container with an item template each item's child to its item), so binding its tree to a model
    // (vlAttachViewsToModel, vlDetachViewsFromModel) leaves them alone.
    virtual bool vlBindsItsChildren() const { return m_repeatedChildren != nullptr; }
    // Whether the binding object's lock applies to it.
    virtual bool vlLockable() const { return false; }
    // The markup children: the subviews that are QX views and the markup
    // children of the subviews that place themselves in the layout
    // (QXFlexPlacedView), unless a subclass says otherwise.
    virtual std::vector<std::shared_ptr<QXView>> vlChildren() const;
    // After the view was bound to its model.
    virtual void vlDidAttachToModel() { }
    // The styles above this view: its QX parent's, or the appearance's at the top.
    virtual std::vector<std::string> vlParentStyles() const;
    // The nearest QX view above, or none.
    std::shared_ptr<QXView> vlParent() const;

    bool vlNeedsDisplay() const { return m_needsDisplay; }
    virtual void vlSetNeedsDisplay(bool needs = true) { m_needsDisplay = needs; }
    // The styles the view's own state adds after its element's (none here);
    // an override appends to its base's.
    virtual std::vector<std::string> vlUpdateCustomStyles() const { return {}; }

    // Answered by what the view's class answers with in its member table
    // (MemberTable.h), so that members added to a class at run time reach
    // its views; the platform's own without an entry.
    bool wantsUpdateLayer() const override;
    void updateLayer() override;
    // Likewise "intrinsicContentSize", so that a class's own answer wrapped
    // at run time reaches its views.
    CGSize intrinsicContentSize() const override;

    // The runtime's opacity, where its fades would start; a subclass may hold
    // it down. Sets the alpha through the "vlSetOpacity:" slot.
    virtual void vlSetOpacity(double opacity) { vlSetOpacitySlot()(*this, opacity); }
    static platform::runtime::HookSlot<void(QXView&, double)>& vlSetOpacitySlot();
    // The runtime's enabled state of the view (true after creation); a subclass shows it.
    virtual void vlSetEnabled(bool enabled) { m_vlEnabled = enabled; }
    bool vlIsEnabled() const { return m_vlEnabled; }
    // Makes the view its window's first responder (true), or gives the
    // status up when it has it (false). False without a window or when the
    // window refused.
    bool vlSetFirstResponder(bool first);
    // The window the markup shows this view's tree in: the one set on the
    // view or the nearest ancestor that has one (before the tree is placed in
    // it), else the view's own window. Held weakly.
    std::shared_ptr<platform::appkit::Window> vlWindow() const;
    void vlSetWindow(const std::shared_ptr<platform::appkit::Window>& window) { m_vlWindow = window; }

    // Whether the runtime made this view from markup, rather than code making it and the runtime lending it a
    // helper.
    bool vlMadeFromMarkup() const { return m_madeFromMarkup; }
    void vlSetMadeFromMarkup() { m_madeFromMarkup = true; }

    // Makes the views among `children` the subviews, in order, leaving out
    // the rest; other subviews leave. Goes through vlSetChildrenSlot(), which
    // the application may fill ("vlSetChildren:").
    void vlSetChildren(const QXChildren& children) { vlSetChildrenSlot()(*this, children); }
    static platform::runtime::HookSlot<void(QXView&, const QXChildren&)>& vlSetChildrenSlot();

    // A resize places the markup's children again by their constraints.
    void viewFrameDidChange(CGRect oldFrame) override;

    // The flex side of the protocol (QXFlexLayout.h). Placement frames are in
    // the superview's coordinates from its top left, y downwards, whatever the
    // superview's flipping.

    // The view's layout node, made on first use from the info's "qxFlex";
    // its children are those of the markup children the layout places.
    const std::shared_ptr<QXFlexLayout>& vlFlexLayout();
    // Placement by the layout, through the element's applyFrame() slot; an
    // animated placement glides on `spring` (the motion's own when none).
    void vlSetFrame(
        CGRect frame, bool animated = false, const std::optional<QXSpring>& spring = std::nullopt);
    // The frame last placed, in the same coordinates; the view's frame until then.
    CGRect vlFrame() const;
    bool vlWasPlaced() const { return m_placed; }
    // True: the layout leaves the view where it is (a child placed by its
    // constraints is too).
    virtual bool vlIsSelfPlaced() const { return false; }
    // The size the view's own content wants, -1 on an axis where it has none;
    // what a leaf's layout node measures.
    virtual CGSize vlDesiredSize() const { return CGSizeMake(-1, -1); }
    // The lengths the markup fixes, negative where none (published by the layout node).
    CGSize vlSpecifiedSize() const { return m_specifiedSize; }
    // Makes the markup children from the info ("qxChildren", else "qxChildView"s),
    // replacing those made before, and takes its item template (QXRepeatedChildren.h);
    // vlSetInfo() calls it.
    [[nodiscard]] platform::Result<void> vlLoadChildren();
    // Brings the children made from the item template in line with the model's
    // list (the element's update calls it); true when they changed, false
    // without a template.
    bool vlUpdateRepeatedChildren();
    const QXRepeatedChildren* vlRepeatedChildren() const { return m_repeatedChildren.get(); }
    // The content's size changed: the layout measures the view again at the
    // next pass. True when the view was marked for that.
    virtual bool vlUpdateContentSize();
    // Hides or shows the view, the layout leaving it no room while hidden; an
    // animated change fades through the motion's opacity (a view shown starts
    // clear). Goes through the "vlSetHidden:animated:" slot.
    void vlSetHidden(bool hidden, bool animated) { vlSetHiddenSlot()(*this, hidden, animated); }
    static platform::runtime::HookSlot<void(QXView&, bool, bool)>& vlSetHiddenSlot();
    // Hidden, or on its way to hidden.
    bool vlIsHidden() const { return isHidden() || m_hiding; }
    // The element's update; true when anything changed.
    bool vlUpdate();
    // Lays out again the flex host this view is in, this view measured afresh.
    void vlTriggerLayout();
    // Whether the view runs layout passes for the views below it (a flex host).
    virtual bool vlIsFlexDriver() const { return false; }
    // A flex driver's pass over its subtree; nothing for other views.
    virtual void vlLayoutFlexNow() { }
    // Whether placement may glide.
    virtual bool vlCanAnimateFrame() const { return true; }
    // Sets the children as vlSetChildren() does, removed subviews (ghosts of
    // earlier removals included) leaving at once; animated, the host's next
    // layout glides. Goes through the "vlSetChildren:animated:" slot.
    void vlSetChildren(const QXChildren& children, bool animated)
    {
        vlSetChildrenAnimatedSlot()(*this, children, animated);
    }
    static platform::runtime::HookSlot<void(QXView&, const QXChildren&, bool)>& vlSetChildrenAnimatedSlot();
    // The flex driver this view is laid out by: itself, else the nearest above; none outside a host.
    std::shared_ptr<QXView> vlHostView();
    // Runs `changes`, then lays the host out again with the frames gliding;
    // without a host the changes alone.
    void vlAnimate(const std::function<void()>& changes);
    // Brings the layout node's children in line with the subviews: the QX
    // views' nodes and those of the views that place themselves in the layout.
    void vlSyncFlexChildren();

    // What the layout node asks of the view.
    double contentWidthForHeight(double height) override;
    double contentHeightForWidth(double width) override;
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;
    void flexLayoutSpecifiedSize(CGSize size) override { m_specifiedSize = size; }
    void flexLayoutCustomChildren(QXFlexLayout& layout, CGRect inner, const std::optional<QXSpring>& spring) override;
    // Where the view's node is custom (QXFlexLayout::setCustom), the view places
    // its subviews in `rect` (its bounds inside the insets); nothing here.
    virtual void layoutChildren(
        const std::vector<std::shared_ptr<platform::appkit::View>>& /*children*/, CGRect /*rect*/, bool /*animated*/)
    {
    }

private:
    struct PlacedChild {
        std::weak_ptr<platform::appkit::View> view;
        QXConstraints constraints;
    };
    std::vector<PlacedChild> m_placedChildren;
    std::string m_name;
    std::weak_ptr<platform::appkit::Window> m_vlWindow;
    bool m_madeFromMarkup = false;
    std::optional<Value> m_viewValue;
    bool m_needsDisplay = false;
    std::unique_ptr<QXElement> m_helper;
    std::unique_ptr<QXRepeatedChildren> m_repeatedChildren;
    std::shared_ptr<QXFlexLayout> m_flexLayout;
    CGRect m_vlFrame = CGRectZero;
    CGSize m_specifiedSize = CGSizeMake(-1, -1);
    bool m_placed = false;
    bool m_hiding = false;
    bool m_vlEnabled = true;
};

// The binding object of `view` when it is a QX view that has one, or none.
QXElement* vlHelperMaybe(platform::appkit::View& view);
// The element of `view` when it is a QX view (made on first use), or none.
QXElement* vlElement(platform::appkit::View& view);
// `view` and every view below it, parents first.
void vlForViewAndSubviews(
    platform::appkit::View& view, const std::function<void(platform::appkit::View&)>& visit);
// The first QX view named `name` at or below `view`, depth first, not looking into leaves.
std::shared_ptr<QXView> vlSubviewWithName(QXView& view, const std::string& name);
// Binds every QX view at or below `view` (not into leaves) to `model`, then updates each.
void vlAttachViewsToModel(QXView& view, const std::shared_ptr<QXModelBase>& model);
void vlDetachViewsFromModel(QXView& view);

// Frames set by the runtime go through here, so that a later animator has one place to act.
struct QXHelper {
    static void applyFrame(CGRect frame, platform::appkit::View& view, bool animated);
};
