// QXView: the protocol's defaults and the walks over markup views.
#include "QXView.h"

#include <algorithm>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "QXRepeatedChildren.h"
#include "QXWindow.h"

using platform::appkit::View;

namespace {

constexpr const char* kLightModeStyle = "lightMode";
constexpr const char* kDarkModeStyle = "darkMode";

// Whether a view of this tree or its window was given a look of its own, which then outranks the theme's.
bool hasOwnAppearance(const View& view)
{
    // The walk starts at the view itself and goes up through all superviews, QX views or not; the
    // window is asked last, since it is not part of the superview chain.
    for (const View* above = &view; above; above = above->superview().get())
        if (above->appearance())
            return true;
    auto window = view.window();
    return window && window->appearance();
}

// A root's styles with the light or dark mode of the look its tree draws in: its own look when it has one, else the
// theme's mode the styles carry, else the application's look. Without a mode every colour would take its dark base.
std::vector<std::string> withAppearanceMode(const View& root, std::vector<std::string> styles)
{
    // Worked case: styles {"darkMode", "x"} on a root with no look of its own come back unchanged.
    // If the root was given a light look, "darkMode" is erased and the result is {"lightMode",
    // "x"}.
    const bool hasMode = std::any_of(styles.begin(), styles.end(),
        [](const std::string& style) { return style == kLightModeStyle || style == kDarkModeStyle; });
    if (hasMode && !hasOwnAppearance(root))
        return styles;
    // Both modes are erased before one is put in, so the list never ends up naming light and dark
    // together.
    std::erase_if(styles, [](const std::string& style) { return style == kLightModeStyle || style == kDarkModeStyle; });
    const auto look = root.effectiveAppearance();
    // The mode goes in front of the other styles. A root that reports no effective look counts as
    // light.
    styles.insert(styles.begin(), look && look->isDark() ? kDarkModeStyle : kLightModeStyle);
    return styles;
}

} // namespace

QXView::QXView(CGRect frame)
    : View(frame)
{
}

QXView::~QXView()
{
    // The node may outlive the view in its parent's node: it must not call back here.
    if (m_flexLayout) {
        // The owner is cleared first, so that taking the node out of its parent can't reach a view
        // that is already being destroyed.
        m_flexLayout->setOwner(nullptr);
        if (auto parent = m_flexLayout->parent())
            parent->removeChild(*m_flexLayout);
    }
}

platform::Result<void> QXView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    return vlSetInfoSlot()(*this, info);
}

platform::runtime::HookSlot<platform::Result<void>(QXView&, const std::shared_ptr<QXInfo>&)>& QXView::vlSetInfoSlot()
{
    // The slot is allocated once and not freed, so hooks can still be reached while other statics
    // are torn down at exit. The other slots here are made the same way.
    static auto& slot = *new platform::runtime::HookSlot<platform::Result<void>(QXView&, const std::shared_ptr<QXInfo>&)>(
        "vlSetInfo:", [](QXView& view, const std::shared_ptr<QXInfo>& info) -> platform::Result<void> {
            // Checked before anything is touched: a call without info leaves the view as it was.
            if (!info)
                return platform::Error {QXInfoErrorDomain, 6, "no markup info for a " + view.className()};
            // The info is stored first because vlLoadChildren() and a first vlFlexLayout() call
            // both read it back through vlInfo().
            view.vlHelper().setInfo(info);
            view.m_name = info->stringForKey("qxViewName");
            // The style is set even though vlFlexLayout() reads "qxFlex" when it makes the node:
            // the node may already exist from before the info came, and would then keep its old
            // style.
            view.vlFlexLayout()->setStyle(QXFlexStyle::fromValue(info->objectForKey("qxFlex")));
            // Without the key the view keeps the hidden state it has. This sets the view only; the
            // parent's vlSyncFlexChildren() copies the state to the layout node.
            if (info->hasKey("qxHidden"))
                view.setHidden(info->boolForKey("qxHidden", false));
            return view.vlLoadChildren();
        });
    return slot;
}

// Makes each markup child, adds it and notes its constraints, then takes the item template and
// rebuilds the node's children. The first child that fails ends the load with its error, before
// the template and the nodes are reached.
platform::Result<void> QXView::vlLoadChildren()
{
    const auto& info = vlInfo();
    if (!info)
        return {};
    // The markup's children, in order, each placed by its own constraints:
    // "qxChildren" as our resources and finalised markup write them, else
    // "qxChildViews" as compiled markup (and every template in it) does.
    auto children = info->childInfoArrayForKey("qxChildren");
    // The second key is read only when the first yields no array; the two lists are not merged.
    if (!children)
        children = info->childInfoArrayForKey("qxChildViews");
    if (children) {
        for (const auto& childInfo : *children) {
            // Mostly QX views; a scroll view and the like place themselves in the layout (QXFlexPlacedView).
            auto made = vlObjectFromInfo(childInfo, "QXView");
            if (!made)
                return made.error();
            auto child = std::dynamic_pointer_cast<View>(*made);
            if (!child)
                return QXNotOfKindError(*childInfo, "view");
            addSubview(child);
            auto placed = vlLoadConstraints(*child, *childInfo);
            if (!placed)
                return placed.error();
            // A child with constraints is remembered here and from then on belongs to
            // viewFrameDidChange(); vlSyncFlexChildren() passes it over. A child with none is left
            // to the flex layout.
            if (!placed->empty())
                m_placedChildren.push_back({child, *placed});
        }
    }
    // A template given again starts afresh: the items of the last one leave.
    if (m_repeatedChildren)
        for (const auto& item : m_repeatedChildren->items()) {
            // Unbound while still held by the template, so an item that leaves keeps no model
            // behind.
            vlDetachViewsFromModel(*item.view);
            item.view->removeFromSuperview();
        }
    // The template only is taken here; its items come with the first vlUpdateRepeatedChildren().
    // From this point vlBindsItsChildren() may answer true, which stops the model walks at this
    // view.
    m_repeatedChildren = QXRepeatedChildren::fromInfo(*info);
    // Last, because it needs the finished list of constrained children to know which nodes to
    // leave out.
    vlSyncFlexChildren();
    return {};
}

bool QXView::vlUpdateRepeatedChildren()
{
    return m_repeatedChildren && m_repeatedChildren->update(*this);
}

const std::shared_ptr<QXFlexLayout>& QXView::vlFlexLayout()
{
    if (!m_flexLayout) {
        const auto& info = vlInfo();
        // Without an info or its "qxFlex" the node is made from an empty value. The current hidden
        // state goes in too, so a view hidden before its node existed takes no room.
        m_flexLayout = QXFlexLayout::create(
            info && info->objectForKey("qxFlex") ? *info->objectForKey("qxFlex") : Value());
        m_flexLayout->setOwner(this);
        m_flexLayout->setHidden(isHidden());
    }
    return m_flexLayout;
}

// Rebuilds the node's child list from scratch, so it must be called again whenever the subviews
// change. The order of the nodes is the order of the subviews.
void QXView::vlSyncFlexChildren()
{
    // A leaf's node keeps what the leaf gave it (a layer bridge's layers).
    if (vlIsLeaf())
        return;
    const auto& node = vlFlexLayout();
    node->removeAllChildren();
    // The QX views among the markup children (a subclass may name none), in the subviews' order, with the
    // views that place themselves in the layout.
    const auto markupChildren = vlChildren();
    for (const auto& subview : subviews()) {
        // Expired entries lock to null and so match no subview.
        const bool constrained = std::any_of(m_placedChildren.begin(), m_placedChildren.end(),
            [&](const PlacedChild& placed) { return placed.view.lock() == subview; });
        if (constrained)
            continue;
        if (auto child = std::dynamic_pointer_cast<QXView>(subview)) {
            // A self-placed view, or one a subclass leaves out of vlChildren(), gets no node here
            // and the layout gives it no frame.
            if (child->vlIsSelfPlaced() || std::find(markupChildren.begin(), markupChildren.end(), child) == markupChildren.end())
                continue;
            // A view still fading out counts as hidden, so a rebuild in the middle of a fade
            // doesn't give it its room back.
            child->vlFlexLayout()->setHidden(child->isHidden() || child->m_hiding);
            node->addChild(child->vlFlexLayout());
        } else if (auto* placed = dynamic_cast<QXFlexPlacedView*>(subview.get())) {
            placed->vlFlexLayout()->setHidden(placed->vlIsFlexHidden());
            node->addChild(placed->vlFlexLayout());
        }
    }
}

// Remembers the frame as the layout gave it, turns it into the superview's own coordinates and
// hands that to the element.
void QXView::vlSetFrame(CGRect frame, bool animated, const std::optional<QXSpring>& spring)
{
    m_vlFrame = frame;
    CGRect local = frame;
    if (auto above = superview()) {
        // In an unflipped superview with bounds from 0 to 100, a frame at y 10 and 20 high ends up
        // at 100 - 10 - 20 = 70. A flipped one keeps y 10. A scrolled superview's bounds origin is
        // added in both cases.
        const CGRect bounds = above->bounds();
        local.origin.x += bounds.origin.x;
        local.origin.y = above->isFlipped() ? bounds.origin.y + frame.origin.y
                                            : CGRectGetMaxY(bounds) - frame.origin.y - frame.size.height;
    }
    // Set before applyFrame(), so the glide it starts already runs on this spring. Without a
    // spring the motion keeps the one it has.
    if (animated && spring)
        vlHelper().motion().setSpring(*spring, QXMotion::kFrameChannels);
    vlHelper().applyFrame(local, animated);
    // After the frame: a motion made by this first placement has nothing to glide from.
    m_placed = true;
}

// The two answers differ in kind: after a placement it is the frame in top-left coordinates,
// before that the view's plain frame in its superview's own coordinates.
CGRect QXView::vlFrame() const
{
    return m_placed ? m_vlFrame : frame();
}

bool QXView::vlUpdateContentSize()
{
    vlFlexLayout()->markNeedsLayout();
    return true;
}

bool QXView::wantsUpdateLayer() const
{
    // The lookup goes by className(), so a subclass is found under the name it overrides that
    // with. The same lookup serves intrinsicContentSize() and updateLayer().
    if (auto cls = QXClass(className()))
        if (auto member = platform::runtime::MemberTable::function<QXWantsUpdateLayerMember>(*cls, "wantsUpdateLayer"))
            return member(*this);
    return View::wantsUpdateLayer();
}

CGSize QXView::intrinsicContentSize() const
{
    if (auto cls = QXClass(className()))
        if (auto member = platform::runtime::MemberTable::function<QXIntrinsicContentSizeMember>(*cls, "intrinsicContentSize"))
            return member(*this);
    return View::intrinsicContentSize();
}

void QXView::updateLayer()
{
    if (auto cls = QXClass(className()))
        if (auto member = platform::runtime::MemberTable::function<QXUpdateLayerMember>(*cls, "updateLayer")) {
            member(*this);
            return;
        }
    View::updateLayer();
}

bool QXView::vlUpdate()
{
    return vlHelper().updateView();
}

// The view itself comes first, so a driver nested in another host answers for its own subtree.
std::shared_ptr<QXView> QXView::vlHostView()
{
    if (vlIsFlexDriver())
        return std::static_pointer_cast<QXView>(shared_from_this());
    for (auto above = vlParent(); above; above = above->vlParent())
        if (above->vlIsFlexDriver())
            return above;
    return nullptr;
}

// The node is marked even outside a host; only the pass itself needs one.
void QXView::vlTriggerLayout()
{
    vlFlexLayout()->markNeedsLayout();
    if (auto host = vlHostView())
        host->vlLayoutFlexNow();
}

void QXView::vlAnimate(const std::function<void()>& changes)
{
    changes();
    // Looked up after the changes have run, since they may have moved the view to another host.
    auto host = vlHostView();
    if (!host)
        return;
    // Set to false as well as true, so a glide asked for earlier doesn't carry over into this pass
    // when animation is off.
    host->vlFlexLayout()->setAnimateNextLayout(!host->vlHelper().animEffectivelyDisabled());
    host->vlLayoutFlexNow();
}

platform::runtime::HookSlot<void(QXView&, double)>& QXView::vlSetOpacitySlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXView&, double)>(
        "vlSetOpacity:", [](QXView& view, double opacity) { view.setAlphaValue(opacity); });
    return slot;
}

platform::runtime::HookSlot<void(QXView&, bool, bool)>& QXView::vlSetHiddenSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXView&, bool, bool)>(
        "vlSetHidden:animated:", [](QXView& view, bool hidden, bool animated) {
            // Asking for the state the view already has does nothing, with one exception: hiding
            // at once while a fade to hidden is still running goes through and cuts the fade
            // short.
            if (hidden == view.vlIsHidden() && !(hidden && view.m_hiding && !animated))
                return;
            auto& element = view.vlHelper();
            animated = animated && !element.animEffectivelyDisabled();
            // The node changes at once in both directions, so the layout pass at the end already
            // closes or opens the gap while the fade runs.
            view.vlFlexLayout()->setHidden(hidden);
            // A view being shown is unhidden before its fade, as a hidden view would draw none of
            // it. Clearing m_hiding also disarms the callback of a hide still under way.
            if (!animated || !hidden) {
                view.m_hiding = false;
                view.setHidden(hidden);
            }
            if (animated) {
                auto& motion = element.motion();
                if (hidden) {
                    // Out of the layout at once; hidden once the fade is over, unless shown meanwhile.
                    view.m_hiding = true;
                    motion.setTarget(0, QXMotion::kOpacity, true);
                    // Held weakly, so a running fade doesn't keep a removed view alive. The
                    // callback acts only if m_hiding is still set, which a later show or immediate
                    // hide clears.
                    motion.whenSettled([weak = std::weak_ptr<View>(view.shared_from_this())] {
                        auto self = std::static_pointer_cast<QXView>(weak.lock());
                        if (!self || !self->m_hiding)
                            return;
                        self->m_hiding = false;
                        self->setHidden(true);
                        // Opacity goes back to full once the view is hidden, so a later show
                        // without animation doesn't bring up a clear view.
                        self->vlHelper().motion().setTarget(1, QXMotion::kOpacity, false);
                    });
                } else {
                    // Jumps to clear without a glide, then glides to full; the order of these two
                    // calls makes the fade-in.
                    motion.setTarget(0, QXMotion::kOpacity, false);
                    motion.setTarget(1, QXMotion::kOpacity, true);
                }
            } else if (auto* motion = element.motionIfExists(); motion && motion->moving()) {
                motion->finishChannels(QXMotion::kOpacity);
                motion->setTarget(1, QXMotion::kOpacity, false);
            }
            if (auto host = view.vlHostView()) {
                host->vlFlexLayout()->setAnimateNextLayout(animated);
                host->vlLayoutFlexNow();
            }
        });
    return slot;
}

platform::runtime::HookSlot<void(QXView&, const QXChildren&, bool)>& QXView::vlSetChildrenAnimatedSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXView&, const QXChildren&, bool)>(
        "vlSetChildren:animated:", [](QXView& view, const QXChildren& children, bool animated) {
            view.vlSetChildren(children);
            if (auto host = view.vlHostView()) {
                // Whether the glide is allowed is the host's setting, not this view's, because the
                // host runs the pass. It is set after the children, so the pass sees the new list.
                host->vlFlexLayout()->setAnimateNextLayout(
                    animated && !host->vlHelper().animEffectivelyDisabled());
                host->vlLayoutFlexNow();
            }
        });
    return slot;
}

double QXView::contentWidthForHeight(double)
{
    // An axis without content reports -1, which becomes 0 here. The height passed in plays no
    // part; a view whose width depends on it has to override this.
    return std::max(0.0, vlDesiredSize().width);
}

double QXView::contentHeightForWidth(double)
{
    return std::max(0.0, vlDesiredSize().height);
}

void QXView::flexLayoutCustomChildren(QXFlexLayout&, CGRect inner, const std::optional<QXSpring>& spring)
{
    // A copy: placing a child may change the subviews.
    const auto children = subviews();
    // A spring being present is what tells the subviews' placement to animate; the spring itself
    // is not passed on.
    layoutChildren(children, inner, spring.has_value());
}

void QXView::flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring)
{
    // A driver's own node is laid out in its bounds, which are its own business.
    if (vlIsFlexDriver() && !layout.parent())
        return;
    vlSetFrame(frame, spring.has_value(), spring);
}

void QXView::viewFrameDidChange(CGRect oldFrame)
{
    // A pure move returns early, since the constraints are worked out against the bounds and need
    // a new size to give a new result.
    if (CGSizeEqualToSize(oldFrame.size, frame().size))
        return;
    for (const auto& placed : m_placedChildren) {
        // An entry can outlast its child's stay here, so a child that is gone or now sits under
        // another view is skipped.
        if (auto child = placed.view.lock(); child && child->superview().get() == this)
            child->setFrame(placed.constraints.frameIn(bounds(), child->frame(), isFlipped()));
    }
}

bool QXView::vlSetFirstResponder(bool first)
{
    auto window = this->window();
    if (!window)
        return false;
    if (first)
        return window->makeFirstResponder(shared_from_this());
    // Giving up a status the view doesn't hold counts as success and leaves the present first
    // responder alone.
    if (window->firstResponder().get() != static_cast<platform::appkit::Responder*>(this))
        return true;
    return window->makeFirstResponder(nullptr);
}

std::shared_ptr<platform::appkit::Window> QXView::vlWindow() const
{
    // A window that was set but has since gone no longer locks, and the search moves on to the
    // ancestors, then to the real window.
    if (auto set = m_vlWindow.lock())
        return set;
    for (auto above = superview(); above; above = above->superview())
        if (auto* view = dynamic_cast<QXView*>(above.get()))
            if (auto set = view->m_vlWindow.lock())
                return set;
    return window();
}

platform::runtime::HookSlot<void(QXView&, const QXChildren&)>& QXView::vlSetChildrenSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXView&, const QXChildren&)>(
        "vlSetChildren:", [](QXView& view, const QXChildren& children) {
            // Entries that are not views, null ones included, drop out here.
            std::vector<std::shared_ptr<View>> views;
            for (const auto& child : children)
                if (auto childView = std::dynamic_pointer_cast<View>(child))
                    views.push_back(std::move(childView));
            // Copied: removing changes the list being walked.
            auto current = view.subviews();
            // Only subviews missing from the new list are removed; those that stay are not taken
            // out of the tree in between.
            for (const auto& subview : current)
                if (std::find(views.begin(), views.end(), subview) == views.end())
                    subview->removeFromSuperview();
            // Added in order, each on top of the ones before.
            for (const auto& child : views)
                view.addSubview(child);
            // The layout nodes follow the subviews just set; no pass is run here, which is what
            // the animated variant adds.
            view.vlSyncFlexChildren();
        });
    return slot;
}

const std::shared_ptr<QXInfo>& QXView::vlInfo() const
{
    // The function returns a reference, so the empty answer needs an object that lives on. Asking
    // for the info doesn't make a binding object.
    static const auto& none = *new std::shared_ptr<QXInfo>();
    return m_helper ? m_helper->info() : none;
}

QXElement& QXView::vlHelper()
{
    if (!m_helper)
        m_helper = std::make_unique<QXElement>(*this);
    return *m_helper;
}

void QXView::vlSetHelper(std::unique_ptr<QXElement> helper)
{
    // The old binding object is destroyed here, so references taken from vlHelper() before this
    // call no longer hold. vlInfo() reads from the new object from now on.
    m_helper = std::move(helper);
}

bool QXView::vlSetViewValue(const std::optional<Value>& value)
{
    // No value and an empty value are different: going from one to the other counts as a change.
    bool same = value.has_value() == m_viewValue.has_value() && (!value || *value == *m_viewValue);
    if (same)
        return false;
    m_viewValue = value;
    return true;
}

void QXView::vlSetModelValue()
{
    // A view that shows no value writes nothing, rather than clearing the model's value.
    if (auto value = vlViewValue())
        vlHelper().editModelValue(*value, true);
}

// Looks one level down only. A QX view inside a plain subview is not listed, so the walks built on
// this don't reach it, though its own vlParent() does look past plain views.
std::vector<std::shared_ptr<QXView>> QXView::vlChildren() const
{
    std::vector<std::shared_ptr<QXView>> children;
    for (const auto& subview : subviews()) {
        if (auto child = std::dynamic_pointer_cast<QXView>(subview)) {
            children.push_back(std::move(child));
        } else if (auto* placed = dynamic_cast<QXFlexPlacedView*>(subview.get())) {
            auto held = placed->vlMarkupChildren();
            children.insert(children.end(), held.begin(), held.end());
        }
    }
    return children;
}

std::shared_ptr<QXView> QXView::vlParent() const
{
    for (auto above = superview(); above; above = above->superview())
        if (auto parent = std::dynamic_pointer_cast<QXView>(above))
            return parent;
    return nullptr;
}

std::vector<std::string> QXView::vlParentStyles() const
{
    // Only the topmost QX view goes on to the window's or the application's styles; the others
    // take their parent's, mode included. The cast is needed because vlHelper() may have to make
    // the parent's element.
    if (auto parent = vlParent())
        return const_cast<QXView&>(*parent).vlHelper().styles();
    if (auto* runtimeWindow = dynamic_cast<QXWindow*>(window().get()); runtimeWindow && runtimeWindow->hasSetWindowStyles())
        return withAppearanceMode(*this, runtimeWindow->windowStyles());
    return withAppearanceMode(*this, QXInfo::appearanceStyles());
}

QXElement* vlHelperMaybe(View& view)
{
    // Null only for a view that is no QX view; for a QX view the element is made if it has none
    // yet.
    auto* markup = dynamic_cast<QXView*>(&view);
    return markup ? &markup->vlHelper() : nullptr;
}

QXElement* vlElement(View& view)
{
    return vlHelperMaybe(view);
}

void vlForViewAndSubviews(View& view, const std::function<void(View&)>& visit)
{
    // The visit comes before the copy, so subviews it adds are walked too. The copy holds the
    // views, so one removed during the walk stays alive until its turn.
    visit(view);
    // A copy: a visit may change the subviews.
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        vlForViewAndSubviews(*subview, visit);
}

// The name of `view` itself is not compared. A child is checked before its own subtree, and that
// subtree before the next sibling; a leaf can be found by name but is not searched.
std::shared_ptr<QXView> vlSubviewWithName(QXView& view, const std::string& name)
{
    if (view.vlIsLeaf())
        return nullptr;
    for (const auto& child : view.vlChildren()) {
        if (child->vlName() == name)
            return child;
        if (auto found = vlSubviewWithName(*child, name))
            return found;
    }
    return nullptr;
}

namespace {

// Binds parents before children. `base` stays the same all the way down, while `model` may be
// swapped for the views below a face.
void attach(QXView& view, const std::shared_ptr<QXModelBase>& base, const std::shared_ptr<QXModelBase>& model,
    std::vector<QXView*>& bound)
{
    auto& helper = view.vlHelper();
    helper.setBaseModel(base);
    helper.setModel(model);
    bound.push_back(&view);
    // The view itself is bound by now; only its children are left out.
    if (view.vlIsLeaf() || view.vlBindsItsChildren())
        return;
    // A face the view binds ("qxFaceModel") is its children's model too.
    const auto& below = helper.model() ? helper.model() : model;
    for (const auto& child : view.vlChildren())
        attach(*child, base, below, bound);
}

} // namespace

void vlAttachViewsToModel(QXView& view, const std::shared_ptr<QXModelBase>& model)
{
    std::vector<QXView*> bound;
    attach(view, model, model, bound);
    // Every view is bound before any hears of it, so a view's hook sees its whole tree bound.
    for (QXView* each : bound)
        each->vlDidAttachToModel();
    // Updates start after the last hook has run. Each view is marked for a full update first, and
    // parents are updated before their children.
    for (QXView* each : bound) {
        each->vlHelper().forceFullUpdate();
        each->vlHelper().updateView();
    }
}

// Stops at the same kinds of view as attach(), so views bound by their own parent are left for
// that parent to unbind.
void vlDetachViewsFromModel(QXView& view)
{
    view.vlHelper().setModel(nullptr);
    view.vlHelper().setBaseModel(nullptr);
    if (view.vlIsLeaf() || view.vlBindsItsChildren())
        return;
    for (const auto& child : view.vlChildren())
        vlDetachViewsFromModel(*child);
}

void QXHelper::applyFrame(CGRect frame, View& view, bool animated)
{
    if (auto* element = vlHelperMaybe(view))
        element->applyFrame(frame, animated);
    else
        view.setFrame(frame);
}
