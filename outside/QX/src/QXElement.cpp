// QXElement: bindings read and written, and the update of its view.
#include "QXElement.h"

#include <algorithm>

#include "platform/AppKit/Control.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

#include "QXBindingHide.h"
#include "QXBoundKey.h"
#include "QXGestures.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "QXPainter.h"
#include "QXPainterGlides.h"
#include "QXView.h"
#include "QXWindow.h"

namespace {

// The info key that names each binding.
const std::pair<const char*, const char*> kBindingKeys[] = {
    {"value", "qxValueKey"},
    // What a view shows beside its value (a symbol view's image), read into the display value at each update.
    {"display", "qxDisplayValueKey"},
    {"hide", "qxHideKey"},
    {"hide", "qxHideOnKey"},
    {"shown", "qxShownKey"},
    {"shown", "qxShowOnKey"},
    {"disable", "qxDisableOnKey"},
    {"toolTip", "qxToolTipKeyPath"},
    {"styles", "qxStylesKeyPath"},
    {"hover", "qxHoverKey"},
    {"menuItems", "qxMenuItemsKey"},
    {"loading", "qxLoadingKey"},
    {"lockOn", "qxLockOnKey"},
};

// While "qxDisableOnKey" is true the view is disabled (a control refuses clicks and the focus only through its own
// flag), and drawn at "qxDisabledOpacity" when the info gives one. True when that changed anything.
bool applyDisabled(QXView& view, const QXInfo* info, bool disabled)
{
    // Both sides say "disabled", so equality means the view is already in the wanted state;
    // returning here keeps each update from setting the opacity again.
    if (disabled == !view.vlIsEnabled())
        return false;
    view.vlSetEnabled(!disabled);
    if (auto* control = dynamic_cast<platform::appkit::Control*>(&view))
        control->setEnabled(!disabled);
    // Without the key the opacity is left alone. With it, enabling the view sets 1, not whatever
    // opacity it had before.
    if (info && info->hasKey("qxDisabledOpacity"))
        view.vlSetOpacity(disabled ? info->floatForKey("qxDisabledOpacity", 0.5) : 1);
    return true;
}

// A depth, not a flag: hiding one view may lead to another element's update that hides a view too,
// and the inner one must not end the outer one's mark. A plain int is enough because updateView()
// insists on the main thread.
int& bindingHideDepth()
{
    static int depth = 0;
    return depth;
}

} // namespace

bool QXElementHidesFromBinding()
{
    // True only while updateView() is inside vlSetHidden(), so code called from there can tell a
    // binding's change of visibility from a direct one.
    return bindingHideDepth() > 0;
}

QXElement::QXElement(QXView& view)
    : m_view(view)
{
}

QXElement::~QXElement()
{
    // The model was given this element by reference as an observer, so it must be taken off before
    // the memory goes.
    if (m_model)
        m_model->removeObserver(*this);
    if (m_motion)
        m_motion->cancel();
}

QXMotion& QXElement::motion()
{
    if (!m_motion) {
        // shared_from_this() needs a view already owned by a shared_ptr, so motion() must not be
        // called from a view's constructor.
        m_motion = QXMotion::create(m_view.shared_from_this());
        // Seeding makes the first glide start from where the view stands. A view never placed has
        // no meaningful frame to start from, so it is left unseeded.
        if (m_view.vlWasPlaced())
            m_motion->seedFrame(m_view.frame());
    }
    return *m_motion;
}

platform::runtime::HookSlot<void(QXElement&, CGRect, bool)>& QXElement::applyFrameSlot()
{
    // One slot serves all elements, which is why the element comes as an argument. It is never
    // freed, so it stays usable during static destruction.
    static auto& slot = *new platform::runtime::HookSlot<void(QXElement&, CGRect, bool)>(
        "applyFrame:animated:", [](QXElement& element, CGRect frame, bool animated) {
            auto& view = element.view();
            // Asking for animation is not enough: a view that cannot animate its frame, or one
            // with animation switched off on itself, an ancestor or the window, takes the frame at
            // once.
            if (animated && view.vlCanAnimateFrame() && !element.animEffectivelyDisabled()) {
                element.motion().setTargetFrame(frame, QXMotion::kFrameChannels);
                return;
            }
            // Set at once: a glide still under way would carry the view off again.
            if (auto* motion = element.motionIfExists())
                motion->seedFrame(frame);
            view.setFrame(frame);
        });
    return slot;
}

platform::runtime::HookSlot<void(QXElement&)>& QXElement::viewDidMoveToWindowSlot()
{
    // The default does nothing; the slot gives other code a named point to act on when the view
    // changes window.
    static auto& slot = *new platform::runtime::HookSlot<void(QXElement&)>("viewDidMoveToWindow", [](QXElement&) { });
    return slot;
}

platform::runtime::HookSlot<bool(QXElement&)>& QXElement::updateValueSlot()
{
    static auto& slot
        = *new platform::runtime::HookSlot<bool(QXElement&)>("_updateValue", [](QXElement& element) {
              // A value binding that reads nothing falls back to the display value, which
              // updateView() has refreshed just before calling this slot. The result says whether
              // the view's value changed and feeds the decision to redraw.
              auto value = element.boundValue("value");
              return element.view().vlSetViewValue(value ? value : element.displayValue());
          });
    return slot;
}

bool QXElement::animEffectivelyDisabled() const
{
    if (m_animDisabled)
        return true;
    // Climbs one parent at a time, so a flag on any ancestor counts, and only the topmost view
    // asks its window. With no window, or one that is not a QXWindow, animation stays on.
    if (auto parent = m_view.vlParent())
        return parent->vlHelper().animEffectivelyDisabled();
    auto* window = dynamic_cast<QXWindow*>(m_view.vlWindow().get());
    return window && window->viewAnimationsDisabled();
}

platform::runtime::HookSlot<void(QXElement&, bool)>& QXElement::setAnimDisabledSlot()
{
    // The default only stores the flag. Animations already under way are finished by
    // pushEffectiveAnimDisabled(), not here.
    static auto& slot = *new platform::runtime::HookSlot<void(QXElement&, bool)>(
        "setAnimDisabled:", [](QXElement& element, bool disabled) { element.m_animDisabled = disabled; });
    return slot;
}

platform::runtime::HookSlot<void(QXElement&)>& QXElement::pushEffectiveAnimDisabledSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXElement&)>(
        "pushEffectiveAnimDisabled", [](QXElement& element) {
            if (element.animEffectivelyDisabled()) {
                // Tests the member directly, because motion() would create a motion merely to
                // finish it.
                if (element.m_motion)
                    element.m_motion->finishChannels(QXMotion::kAllChannels);
                if (element.m_glides)
                    element.m_glides->finishAll();
            }
            if (element.m_view.vlIsLeaf())
                return;
            // Goes down even when this element still animates, since a descendant may have its own
            // flag set; each one decides for itself.
            for (QXElement* child : element.childElements())
                child->pushEffectiveAnimDisabled();
        });
    return slot;
}

void QXElement::setForceFullUpdate(bool force)
{
    // Stays set until the next updateView() has run, which then reports a change even if no
    // binding moved.
    m_forceFull = force;
    // Colours are resolved when a painter is made: a full update makes them again.
    if (force)
        m_paintersStyles.reset();
}

std::vector<std::string> QXElement::painterStyles() const
{
    // This list is also the key of the painter cache, compared element by element, so the order
    // must be stable. A pressed view with style "row" gives "row", "pressed", which differs from
    // "row" and so makes the painters again.
    auto all = styles();
    if (appliesOnStyle())
        all.push_back("on");
    if (m_pressed)
        all.push_back("pressed");
    return all;
}

bool QXElement::isOn() const
{
    const QXElement* source = this;
    // Whoever binds no value shows its parent's state, as content does its button's.
    while (!source->hasBinding("value")) {
        auto parent = source->m_view.vlParent();
        if (!parent)
            break;
        source = &parent->vlHelper();
    }
    // If the climb reached the topmost view without finding a binding, this reads nothing and that
    // view's display value is used instead.
    auto value = source->boundValue("value");
    if (!value)
        value = source->m_displayValue;
    if (!value)
        return false;
    // From the view that supplied the value upward, the nearest "qxSegmentValue" turns the
    // question into a comparison: with a value of 2, a segment of 2 is on and a segment of 3 is
    // off. Without a segment the value itself must be a true boolean.
    for (const QXElement* holder = source; holder;) {
        if (const auto* segment = holder->m_info ? holder->m_info->objectForKey("qxSegmentValue") : nullptr)
            return *segment == *value;
        auto parent = holder->m_view.vlParent();
        holder = parent ? &parent->vlHelper() : nullptr;
    }
    return value->boolValue().value_or(false);
}

bool QXElement::appliesOnStyle() const
{
    // The info is asked first, so views that do not use the style never pay for the climb in
    // isOn().
    return m_info && m_info->boolForKey("qxUseOnStyle", false) && isOn();
}

void QXElement::setPainterList(std::vector<std::string> keys)
{
    // An empty list is still a list: it paints nothing, while an element never given one uses the
    // three default keys.
    m_painterList = std::move(keys);
    m_paintersStyles.reset();
}

const std::map<std::string, std::shared_ptr<QXPainter>>& QXElement::cachedPainters()
{
    static const auto& kDefaultList
        = *new const std::vector<std::string> {"qxBackPainter", "qxForePainter", "qxExtraPainter"};
    auto styles = painterStyles();
    // An equal style list returns the painters as they are. Anything else that affects them must
    // reset m_paintersStyles, as setInfo(), setPainterList() and setForceFullUpdate() do.
    if (m_paintersStyles && *m_paintersStyles == styles)
        return m_painters;
    m_painters.clear();
    // Recorded before the check for an info, so an element without one also caches its empty
    // result; setInfo() resets it when an info arrives.
    m_paintersStyles = styles;
    if (!m_info)
        return m_painters;
    for (const auto& key : m_painterList ? *m_painterList : kDefaultList) {
        // Bad painter markup was refused when the view took its info; here it only goes unpainted.
        auto painter = QXPainter::painterForKey(*m_info, key, styles);
        // A key that gives no painter gets no entry, so a caller's find() fails and it never meets
        // a null painter.
        if (painter && *painter)
            m_painters[key] = *painter;
    }
    return m_painters;
}

void QXElement::glideValue(double value, const std::string& painterKey)
{
    if (!m_glides)
        m_glides = std::make_shared<QXPainterGlides>(m_view.shared_from_this());
    // Stays 0 when animation is off or no painter is cached under the key; otherwise the painter's
    // own glideTime sets the duration.
    double seconds = 0;
    if (!animEffectivelyDisabled()) {
        const auto& painters = cachedPainters();
        if (auto found = painters.find(painterKey); found != painters.end())
            seconds = found->second->glideTime;
    }
    m_glides->glideTo(value, painterKey, seconds);
}

void QXElement::snapGlideValue(double value, const std::string& painterKey)
{
    if (!m_glides)
        m_glides = std::make_shared<QXPainterGlides>(m_view.shared_from_this());
    m_glides->snap(value, painterKey);
}

std::optional<double> QXElement::glideValueForPainterKey(const std::string& painterKey) const
{
    // Does not create the glides: until the first glide or snap there is none, and the caller goes
    // on to the view's value.
    return m_glides ? m_glides->valueForKey(painterKey) : std::nullopt;
}

void QXElement::setMouseOver(bool over)
{
    if (over == m_mouseOver)
        return;
    m_mouseOver = over;
    updateView();
}

bool QXElement::setValue(const Value& value, const std::string& name)
{
    auto found = m_bindings.find(name);
    if (!m_model || found == m_bindings.end())
        return false;
    // Held: the model's observers may let the view, and this element, go.
    auto model = m_model;
    // Copied for the same reason: an iterator into m_bindings would not survive the element, or a
    // setInfo() that clears the map during the write.
    Bound bound = found->second;
    if (!QXWriteBoundKey(bound.value, model, value, bound.key))
        return false;
    // Announced only after a successful write. No member is used from here on, as the element may
    // be gone when this returns.
    model->modelChanged();
    return true;
}

bool QXElement::boolValueForName(const std::string& name, bool defaultValue) const
{
    auto bound = boundValue(name);
    if (!bound)
        return defaultValue;
    // A bound value that is not a boolean also gives the default, just like a missing binding.
    return bound->boolValue().value_or(defaultValue);
}

void QXElement::setInfo(std::shared_ptr<QXInfo> info)
{
    m_info = std::move(info);
    m_bindings.clear();
    m_styles.clear();
    if (!m_info)
        return;
    // Several keys share a name and the later row wins: with both "qxHideKey" and "qxHideOnKey"
    // present, "hide" is bound to the second. An empty string makes no binding.
    for (const auto& [name, key] : kBindingKeys)
        if (const auto* bound = m_info->objectForKey(key);
            bound && QXIsBoundKeyValue(*bound) && !(bound->string() && bound->string()->empty()))
            m_bindings[name] = Bound {key, *bound};
    if (const auto* styles = m_info->objectForKey("qxStyles"); styles && styles->isArray())
        for (const auto& style : *styles->array())
            if (const auto* name = style.string())
                m_styles.push_back(*name);
    if (const auto* shown = m_info->objectForKey("qxDefaultDisplayValue"))
        m_displayValue = *shown;
    // The cast drops the fraction before the clamp: 1.9 becomes 1, 5 becomes 2 and -3 becomes 0.
    setDenyHitTest(std::clamp(int(m_info->floatForKey("qxDenyHitTest", 0)), 0, 2));
    // The new info may describe other painters under the same styles, which the style comparison
    // alone would not notice.
    m_paintersStyles.reset();
}

void QXElement::setModel(std::shared_ptr<QXModelBase> model)
{
    // With a "qxFaceModel" entry the element works on a model found inside the given one. This
    // must come before observing starts, so that changes of the inner model are the ones that
    // update the view.
    if (m_info && model)
        if (auto face = m_info->childInfoForKey("qxFaceModel"))
            if (const auto* path = face->objectForKey("qxFaceModelKeyPath"); path && path->string()) {
                auto* found = dynamic_cast<QXModelBase*>(
                    QXObservableInValue(model->valueForKeyPath(*path->string())));
                // Gets the shared owner back from the plain pointer. When the path leads to
                // something that is not a QXModelBase, the element ends up with no model.
                model = found ? found->weak_from_this().lock() : nullptr;
            }
    QXObserveChangesInstead(m_model, std::move(model), *this);
}

void QXElement::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    updateView();
}

void QXElement::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Only a redraw is asked for; the bindings are not read again, unlike in setPressed() and
    // setMouseOver().
    m_view.setNeedsDisplay(true);
}

bool QXElement::isAxElementWithDefault(bool defaultValue) const
{
    // The caller's default counts only when the key is absent. Once present, the key decides
    // alone: NO makes the view an element, YES does not.
    if (!m_info || !m_info->hasKey("axIsIgnored"))
        return defaultValue;
    return !m_info->boolForKey("axIsIgnored", false);
}

std::optional<std::string> QXElement::axText(const char* key) const
{
    if (!m_info)
        return std::nullopt;
    // Plain text wins over its bound twin, whose key is made by adding "KeyPath": "axTitle" pairs
    // with "axTitleKeyPath". A bound value that is not a string counts as none.
    if (const auto* plain = m_info->objectForKey(key); plain && plain->string())
        return *plain->string();
    std::string boundKey = std::string(key) + "KeyPath";
    const auto* binding = m_info->objectForKey(boundKey);
    if (!binding)
        return std::nullopt;
    auto bound = QXReadBoundKey(*binding, m_model, boundKey);
    if (!bound || !bound->string())
        return std::nullopt;
    return *bound->string();
}

std::optional<std::string> QXElement::axTitle() const
{
    return axText("axTitle");
}

std::optional<std::string> QXElement::axLabel() const
{
    return axText("axLabel");
}

std::optional<std::string> QXElement::axHelp() const
{
    return axText("axHelp");
}

std::optional<std::string> QXElement::axRoleDescription() const
{
    return axText("axRoleDescription");
}

std::optional<QXElement::Value> QXElement::axValue() const
{
    if (!m_info)
        return std::nullopt;
    // The order is the reverse of axText(): the bound value comes first, and the plain one is
    // shown when the binding reads nothing.
    if (const auto* binding = m_info->objectForKey("axValueKeyPath"))
        if (auto bound = QXReadBoundKey(*binding, m_model, "axValueKeyPath"))
            return bound;
    if (const auto* plain = m_info->objectForKey("axValue"))
        return *plain;
    return std::nullopt;
}

std::vector<QXElement*> QXElement::childElements() const
{
    std::vector<QXElement*> elements;
    // The pointers belong to the child views and last only as long as those do, so use the list at
    // once and do not store it.
    for (const auto& child : m_view.vlChildren())
        elements.push_back(&child->vlHelper());
    return elements;
}

bool QXElement::isHelper() const
{
    return !m_view.vlMadeFromMarkup();
}

std::optional<std::string> QXElement::toolTip() const
{
    if (!m_info)
        return std::nullopt;
    if (const auto* plain = m_info->objectForKey("qxToolTip"); plain && plain->string())
        return *plain->string();
    auto bound = boundValue("toolTip");
    if (!bound || !bound->string())
        return std::nullopt;
    return *bound->string();
}

std::vector<std::string> QXElement::styles() const
{
    // Gathers from the general to the specific: parent, own info, model, the view's custom styles,
    // then the bound ones. Only the model's are checked for duplicates: if "row" is already there
    // and the model gives "row" and "selected", just "selected" is added.
    std::vector<std::string> all = m_view.vlParentStyles();
    all.insert(all.end(), m_styles.begin(), m_styles.end());
    // A model's own states (a selected row, an expanded source) style every view that shows it.
    if (m_model)
        for (auto& style : m_model->styles())
            if (std::find(all.begin(), all.end(), style) == all.end())
                all.push_back(std::move(style));
    for (auto& custom : m_view.vlUpdateCustomStyles())
        all.push_back(std::move(custom));
    // A bound value that is not an array adds nothing, and entries that are not strings are
    // skipped.
    if (auto bound = boundValue("styles"))
        for (const auto& style : bound->array() ? *bound->array() : platform::foundation::Array {})
            if (const auto* name = style.string())
                all.push_back(*name);
    return all;
}

std::string QXElement::binding(const std::string& name) const
{
    auto found = m_bindings.find(name);
    // Empty text comes back both for no binding and for one whose value is not a string;
    // hasBinding() tells them apart.
    if (found == m_bindings.end() || !found->second.value.string())
        return std::string();
    return *found->second.value.string();
}

bool QXElement::hasBinding(const std::string& name) const
{
    return m_bindings.count(name) != 0;
}

void QXElement::setBinding(const std::string& name, std::string keyPath)
{
    // An empty path removes the binding. One set here lasts until the next setInfo(), which clears
    // the whole map.
    if (keyPath.empty())
        m_bindings.erase(name);
    else
        m_bindings[name] = Bound {name, Value(std::move(keyPath))};
}

std::optional<QXElement::Value> QXElement::boundValue(const std::string& name) const
{
    auto found = m_bindings.find(name);
    if (found == m_bindings.end())
        return std::nullopt;
    return QXReadBoundKey(found->second.value, m_model, found->second.key);
}

// Reads the bindings again in a fixed order, lets the view update its children and custom parts,
// and asks for one redraw at the end if any step changed something. Children's own bindings are
// not read here; updateChildren() does that.
bool QXElement::updateView()
{
    platform::check(platform::dispatch::isMainThread(), "a markup view updated off the main thread");
    bool changed = m_forceFull;
    // Cleared once the update has run, so that the view's steps see it was forced.
    struct ClearForced {
        bool& flag;
        ~ClearForced() { flag = false; }
    } clearForced{m_forceFull};
    // Must come before the value step, which falls back to the display value. A binding that now
    // reads nothing clears the old one.
    if (hasBinding("display"))
        if (auto shown = boundValue("display"); shown != m_displayValue) {
            m_displayValue = std::move(shown);
            changed = true;
        }
    if (hasBinding("value"))
        changed |= updateValueSlot()(*this);
    // Empty means no binding spoke, and the visibility set by code is kept. "shown" is read last
    // and wins: with "hide" false and "shown" false the view is hidden.
    std::optional<bool> hidden;
    if (auto hide = boundValue("hide"))
        hidden = hide->boolValue().value_or(false);
    if (auto shown = boundValue("shown"))
        hidden = !shown->boolValue().value_or(false);
    if (hidden && *hidden != m_view.vlIsHidden()) {
        // Raised just around the call, so QXElementHidesFromBinding() is true for whatever
        // vlSetHidden() sets off.
        ++bindingHideDepth();
        m_view.vlSetHidden(*hidden, false);
        --bindingHideDepth();
        changed = true;
    }
    if (auto disable = boundValue("disable"))
        changed |= applyDisabled(m_view, m_info.get(), disable->boolValue().value_or(false));
    if (m_view.vlLockable())
        if (auto lockOn = boundValue("lockOn")) {
            bool locked = lockOn->boolValue().value_or(false);
            changed |= locked != m_locked;
            m_locked = locked;
        }
    // The painters change style with it, also where the value shown stays.
    if (bool on = appliesOnStyle(); on != m_onShown) {
        // The last state is remembered because it may come from a parent's binding, whose changes
        // this element's own value step would not report.
        m_onShown = on;
        changed = true;
    }
    // Joined with |= and not ||, so both steps run even when something has already changed.
    changed |= m_view.vlUpdateRepeatedChildren();
    changed |= m_view.vlUpdateCustom();
    if (changed)
        m_view.vlSetNeedsDisplay();
    return changed;
}

void QXElement::updateChildren()
{
    // Each child is updated before its own children are listed, so those that
    // vlUpdateRepeatedChildren() has just made are included.
    for (QXElement* child : childElements()) {
        child->updateView();
        child->updateChildren();
    }
}

bool QXElement::editModelValue(const Value& value, bool commit)
{
    auto found = m_bindings.find("value");
    // The lock counts only while the view is lockable. setValue() does not test it, so it can
    // write where this method refuses.
    if (!m_model || found == m_bindings.end() || (m_locked && m_view.vlLockable()))
        return false;
    // Held: the model's observers may let the view, and this element, go.
    auto model = m_model;
    Bound bound = found->second;
    if (!QXWriteBoundKey(bound.value, model, value, bound.key))
        return false;
    // Observers hear of the new value before it is committed. The local shared_ptr keeps the model
    // alive for the commit even if they release this element.
    model->modelChanged();
    if (commit)
        model->commitModel();
    return true;
}

bool QXElement::editModelValue(const Value& value, const std::function<void()>& commit, const std::function<void()>& update)
{
    // Passes false so that the caller's commit function takes the place of the model's own. A
    // refused edit runs neither function.
    if (!editModelValue(value, false))
        return false;
    if (commit)
        commit();
    if (update)
        update();
    return true;
}

void QXElement::modelDidChange(QXModelBase&)
{
    // Which property changed is not looked at: every binding of this element is read again, while
    // its children are left out.
    updateView();
}

// Asks for the view's whole bounds to be scrolled into sight; the call's result is dropped on
// purpose.
void QXElement::modelWantsToBeShown(QXModelBase&)
{
    (void)m_view.scrollRectToVisible(m_view.bounds());
}
