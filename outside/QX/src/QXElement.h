// QXElement: the binding object of one markup view: its info, model, styles and named bindings, and its
// updates.
#pragma once

// Main queue only. Bindings are what the view's info binds (QXBoundKey.h: a
// key path of the model, a script getter, or a get/set pair):
// "qxValueKey" (the shown value), "qxHideKey" or "qxHideOnKey" and
// "qxShownKey" or "qxShowOnKey" (hidden when true, shown when true),
// "qxHoverKey", "qxMenuItemsKey", "qxLoadingKey", "qxLockOnKey" (the lock of
// lockable views), "qxToolTipKeyPath" and "qxStylesKeyPath" (a list of style
// names after the view's own); the ax texts read their "KeyPath" keys the
// same way. An element
// hears its model's changes and updates its view at once; the value a view
// writes through editModelValue() so comes back through vlSetViewValue().
// A view's info may bind a face instead of the model itself: under
// "qxFaceModel", a child info whose "qxFaceModelKeyPath" names the key path
// of the face in the model given; setModel() then holds the face.
// An element is a helper when the runtime did not make its view from markup
// but lends the view one, as to a view code made.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include "QXModelObserver.h"

class QXInfo;
class QXModelBase;
class QXMenuItem;
class QXMotion;
class QXPainter;
class QXPainterGlides;
class QXView;

namespace platform::appkit {
struct Event;
}

class QXElement : private QXModelObserver {
public:
    using Value = platform::foundation::Value;

    explicit QXElement(QXView& view);
    ~QXElement() override;
    QXElement(const QXElement&) = delete;
    QXElement& operator=(const QXElement&) = delete;

    QXView& view() const { return m_view; }

    const std::shared_ptr<QXInfo>& info() const { return m_info; }
    void setInfo(std::shared_ptr<QXInfo> info);

    const std::shared_ptr<QXModelBase>& model() const { return m_model; }
    // Stops hearing the old model, hears the new one (or the face the info
    // binds in it: none when the key path gives no model); does not update.
    void setModel(std::shared_ptr<QXModelBase> model);
    // The model the view tree was bound to, which a view's own model may differ from.
    const std::shared_ptr<QXModelBase>& baseModel() const { return m_baseModel; }
    void setBaseModel(std::shared_ptr<QXModelBase> model) { m_baseModel = std::move(model); }

    // The view's own styles after its parents'.
    std::vector<std::string> styles() const;
    void setStyles(std::vector<std::string> styles) { m_styles = std::move(styles); }

    // The key path bound under `name` ("value", "hide", "shown", "hover",
    // "menuItems", "loading", "lockOn", "toolTip", "styles"), or empty, also
    // for a name bound to script functions.
    std::string binding(const std::string& name) const;
    bool hasBinding(const std::string& name) const;
    void setBinding(const std::string& name, std::string keyPath);
    // The bound model value, or none.
    std::optional<Value> boundValue(const std::string& name) const;

    // What the view shows for its model when no binding gives a value.
    const std::optional<Value>& displayValue() const { return m_displayValue; }
    void setDisplayValue(std::optional<Value> value) { m_displayValue = std::move(value); }

    bool isLocked() const { return m_locked; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }

    // The view shows the selected look (a list's selected row); a change redraws it.
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    // Held while the pointer presses the view; a change updates the view.
    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed);

    // False when the info's "axIsIgnored" is true, true when it is false, else `defaultValue`.
    bool isAxElementWithDefault(bool defaultValue) const;
    // The accessibility texts: the info's plain key ("axTitle", "axLabel",
    // "axHelp", "axRoleDescription"), else the model's value at the key path
    // the info names under the same key with "KeyPath" appended; none when
    // neither gives a text.
    std::optional<std::string> axTitle() const;
    std::optional<std::string> axLabel() const;
    std::optional<std::string> axHelp() const;
    std::optional<std::string> axRoleDescription() const;
    // The model's value at "axValueKeyPath", else the plain "axValue".
    std::optional<Value> axValue() const;
    // The info's "qxToolTip", else the text bound under "qxToolTipKeyPath".
    std::optional<std::string> toolTip() const;

    // A key offered to the element before its view handles it (a list asks
    // before it type-selects): true when the element took it, and the view
    // then leaves it to its base handling. Takes none here; an element class
    // of its own (QXView::vlSetHelper) answers the keys it takes.
    virtual bool handleKeyDown(const platform::appkit::Event&) { return false; }

    // The elements of the view's markup children, in order.
    std::vector<QXElement*> childElements() const;
    bool isHelper() const;

    // Shows the model's values: the bound value, hiding, the lock, the
    // children of an item template, then the view's own part. True when anything changed; an unchanged update of a
    // view that was not forced marks nothing for display.
    bool updateView();
    // The next update redraws even if nothing seems changed.
    void forceFullUpdate() { m_forceFull = true; }
    // Set from a forced update's request until that update has run, so
    // that the view's own steps inside it can tell it shows the state at once.
    bool forcingFullUpdate() const { return m_forceFull; }
    // Updates every element below this one, each before its own children.
    void updateChildren();
    // While set, the view's changes do not animate (a tree attached to its model at once).
    bool animDisabled() const { return m_animDisabled; }
    // Through the "setAnimDisabled:" slot, whose original only stores the flag.
    void setAnimDisabled(bool disabled) { setAnimDisabledSlot()(*this, disabled); }
    static platform::runtime::HookSlot<void(QXElement&, bool)>& setAnimDisabledSlot();
    // This element as an observer of a model's changes (addChangeObserver),
    // beside the model it holds: each change updates its view.
    QXModelObserver& changeObserver() { return *this; }

    // The view's motion, made on first use: fresh, unless the view was placed
    // already, when it starts from the view's frame.
    QXMotion& motion();
    QXMotion* motionIfExists() const { return m_motion.get(); }
    // Sets the view's frame (superview coordinates): animated, through the
    // motion, unless the view cannot animate its frame or animations are off;
    // else at once, a motion's frame glide stopped there. Through the
    // "applyFrame:animated:" slot.
    void applyFrame(CGRect frame, bool animated) { applyFrameSlot()(*this, frame, animated); }
    static platform::runtime::HookSlot<void(QXElement&, CGRect, bool)>& applyFrameSlot();
    // "_updateValue": shows the value binding's value (or the display value); true when it changed.
    static platform::runtime::HookSlot<bool(QXElement&)>& updateValueSlot();
    // The view moved into a window or out of one (the view calls it, or code
    // that gives a view of its own an element). Nothing of its own: the
    // "viewDidMoveToWindow" slot is where behaviours that follow the window attach.
    void viewDidMoveToWindow() { viewDidMoveToWindowSlot()(*this); }
    static platform::runtime::HookSlot<void(QXElement&)>& viewDidMoveToWindowSlot();

    // Animations are off for this view when its own flag, its parent's
    // (effectively) or its window's viewAnimationsDisabled() says so.
    bool animEffectivelyDisabled() const;
    // Brings the views at and below this one in line with their effective
    // flag: those whose animations are off finish their motions and glides.
    // Through the "pushEffectiveAnimDisabled" slot.
    void pushEffectiveAnimDisabled() { pushEffectiveAnimDisabledSlot()(*this); }
    static platform::runtime::HookSlot<void(QXElement&)>& pushEffectiveAnimDisabledSlot();
    void setForceFullUpdate(bool force);

    // The painters of the painter list ("qxBackPainter", "qxForePainter" and
    // "qxExtraPainter" unless set), made from the info for the element's
    // styles (with "pressed" while pressed) and made again when those change
    // or a full update is forced; keys without a painter are left out.
    const std::map<std::string, std::shared_ptr<QXPainter>>& cachedPainters();
    void setPainterList(std::vector<std::string> keys);
    // The styles painters are read with: the element's, then "on" while the
    // on style applies, then "pressed" while pressed.
    std::vector<std::string> painterStyles() const;
    // The view is on: its value, bound or else its display value, equals the
    // "qxSegmentValue" of its info or, failing one, of the nearest view above
    // that has one (a segment's content is on with the segment); without a
    // segment value, a true or non-zero value is on. A view that binds no
    // value is on with its markup parent.
    bool isOn() const;
    // Its info's "qxUseOnStyle" is true and the view is on: its painters take their "on" style.
    bool appliesOnStyle() const;
    // A painter's value glides from the one shown to `value` (0…1) over the
    // painter's glide time (scaled by the distance), at once without one or
    // while animations are off.
    void glideValue(double value, const std::string& painterKey);
    void snapGlideValue(double value, const std::string& painterKey);
    // The value shown now; none for a key never given one.
    std::optional<double> glideValueForPainterKey(const std::string& painterKey) const;

    // 0: hit-tested as usual; 1: not the view itself; 2: nor anything below
    // it. From "qxDenyHitTest"; read from any thread.
    int denyHitTest() const { return m_denyHitTest.load(std::memory_order_relaxed); }
    void setDenyHitTest(int deny) { m_denyHitTest.store(deny, std::memory_order_relaxed); }

    // The pointer is over the view; a change updates the view.
    bool mouseOver() const { return m_mouseOver; }
    void setMouseOver(bool over);
    // The view runs an animation of its own.
    bool animating() const { return m_animating; }
    void setAnimating(bool animating) { m_animating = animating; }
    // The items a context click offers, none by default.
    const std::vector<std::shared_ptr<QXMenuItem>>& contextMenu() const { return m_contextMenu; }
    void setContextMenu(std::vector<std::shared_ptr<QXMenuItem>> items) { m_contextMenu = std::move(items); }

    // The bindings by name: `keyPath` bound under `valueName` (empty unbinds);
    // a value written through the binding (false, writing nothing, without a
    // model or a writable binding), announced; and the bound value read as a
    // Boolean (as values convert), `defaultValue` when unbound or absent.
    void loadKeyPath(std::string keyPath, const std::string& valueName)
    {
        setBinding(valueName, std::move(keyPath));
    }
    bool setValue(const Value& value, const std::string& name);
    bool boolValueForName(const std::string& name, bool defaultValue) const;

    // Writes `value` through the value binding (its key path, or the setter
    // of a get/set pair), announcing the change, and commits when asked.
    // False, writing nothing, without a model, a writable value binding, or
    // while the view is locked.
    bool editModelValue(const Value& value, bool commit);
    // The same write, uncommitted; then `commit` and `update` run, in that
    // order, each when given and only when the value was written.
    bool editModelValue(const Value& value, const std::function<void()>& commit, const std::function<void()>& update);

private:
    void modelDidChange(QXModelBase& model) override;
    void modelWantsToBeShown(QXModelBase& model) override;

    QXView& m_view;
    std::shared_ptr<QXInfo> m_info;
    std::shared_ptr<QXModelBase> m_model;
    std::shared_ptr<QXModelBase> m_baseModel;
    std::vector<std::string> m_styles;
    struct Bound {
        std::string key; // The info key it came from, which a failure names.
        Value value;
    };
    std::map<std::string, Bound> m_bindings;
    std::optional<Value> m_displayValue;
    std::optional<std::string> axText(const char* key) const;

    bool m_locked = false;
    bool m_pressed = false;
    bool m_onShown = false;
    bool m_selected = false;
    bool m_forceFull = false;
    bool m_animDisabled = false;
    std::shared_ptr<QXMotion> m_motion;
    std::shared_ptr<QXPainterGlides> m_glides;
    std::optional<std::vector<std::string>> m_painterList;
    std::map<std::string, std::shared_ptr<QXPainter>> m_painters;
    std::optional<std::vector<std::string>> m_paintersStyles; // The styles they were made for.
    std::vector<std::shared_ptr<QXMenuItem>> m_contextMenu;
    std::atomic<int> m_denyHitTest {0};
    bool m_mouseOver = false;
    bool m_animating = false;
};
