// QXView: the protocol's defaults and the walks over markup views.
#include "QXView.h"

#include <algorithm>

#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelBase.h"

using platform::appkit::View;

QXView::QXView(CGRect frame) : View(frame) { }

QXView::~QXView() = default;

platform::Result<void> QXView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (!info)
        return platform::Error{QXInfoErrorDomain, 6, "no markup info for a " + className()};
    vlHelper().setInfo(info);
    m_name = info->stringForKey("qxViewName");
    if (info->hasKey("qxHidden"))
        setHidden(info->boolForKey("qxHidden", false));
    // The markup's children, in order, each placed by its own constraints:
    // "qxChildren" as our resources and finalised markup write them, else
    // "qxChildViews" as compiled markup (and every template in it) does.
    auto children = info->childInfoArrayForKey("qxChildren");
    if (!children)
        children = info->childInfoArrayForKey("qxChildViews");
    if (children) {
        for (const auto& childInfo : *children) {
            auto child = vlObjectFromInfo<QXView>(childInfo, "QXView");
            if (!child)
                return child.error();
            addSubview(*child);
            auto placed = vlLoadConstraints(**child, *childInfo);
            if (!placed)
                return placed.error();
            if (!placed->empty())
                m_placedChildren.push_back({*child, *placed});
        }
    }
    return {};
}

void QXView::viewFrameDidChange(CGRect oldFrame)
{
    if (CGSizeEqualToSize(oldFrame.size, frame().size))
        return;
    for (const auto& placed : m_placedChildren) {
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
    if (window->firstResponder().get() != static_cast<platform::appkit::Responder*>(this))
        return true;
    return window->makeFirstResponder(nullptr);
}

std::shared_ptr<platform::appkit::Window> QXView::vlWindow() const
{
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
            std::vector<std::shared_ptr<View>> views;
            for (const auto& child : children)
                if (auto childView = std::dynamic_pointer_cast<View>(child))
                    views.push_back(std::move(childView));
            // Copied: removing changes the list being walked.
            auto current = view.subviews();
            for (const auto& subview : current)
                if (std::find(views.begin(), views.end(), subview) == views.end())
                    subview->removeFromSuperview();
            // Added in order, each on top of the ones before.
            for (const auto& child : views)
                view.addSubview(child);
        });
    return slot;
}

const std::shared_ptr<QXInfo>& QXView::vlInfo() const
{
    static const auto& none = *new std::shared_ptr<QXInfo>();
    return m_helper ? m_helper->info() : none;
}

QXElement& QXView::vlHelper()
{
    if (!m_helper)
        m_helper = std::make_unique<QXElement>(*this);
    return *m_helper;
}

bool QXView::vlSetViewValue(const std::optional<Value>& value)
{
    bool same = value.has_value() == m_viewValue.has_value() && (!value || *value == *m_viewValue);
    if (same)
        return false;
    m_viewValue = value;
    return true;
}

void QXView::vlSetModelValue()
{
    if (auto value = vlViewValue())
        vlHelper().editModelValue(*value, true);
}

std::vector<std::shared_ptr<QXView>> QXView::vlChildren() const
{
    std::vector<std::shared_ptr<QXView>> children;
    for (const auto& subview : subviews())
        if (auto child = std::dynamic_pointer_cast<QXView>(subview))
            children.push_back(std::move(child));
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
    if (auto parent = vlParent())
        return const_cast<QXView&>(*parent).vlHelper().styles();
    return QXInfo::appearanceStyles();
}

QXElement* vlHelperMaybe(View& view)
{
    auto* markup = dynamic_cast<QXView*>(&view);
    return markup ? &markup->vlHelper() : nullptr;
}

QXElement* vlElement(View& view)
{
    return vlHelperMaybe(view);
}

void vlForViewAndSubviews(View& view, const std::function<void(View&)>& visit)
{
    visit(view);
    // A copy: a visit may change the subviews.
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        vlForViewAndSubviews(*subview, visit);
}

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

void attach(QXView& view, const std::shared_ptr<QXModelBase>& model, std::vector<QXView*>& bound)
{
    auto& helper = view.vlHelper();
    helper.setBaseModel(model);
    helper.setModel(model);
    bound.push_back(&view);
    if (view.vlIsLeaf())
        return;
    for (const auto& child : view.vlChildren())
        attach(*child, model, bound);
}

} // namespace

void vlAttachViewsToModel(QXView& view, const std::shared_ptr<QXModelBase>& model)
{
    std::vector<QXView*> bound;
    attach(view, model, bound);
    // Every view is bound before any hears of it, so a view's hook sees its whole tree bound.
    for (QXView* each : bound)
        each->vlDidAttachToModel();
    for (QXView* each : bound) {
        each->vlHelper().forceFullUpdate();
        each->vlHelper().updateView();
    }
}

void vlDetachViewsFromModel(QXView& view)
{
    view.vlHelper().setModel(nullptr);
    view.vlHelper().setBaseModel(nullptr);
    if (view.vlIsLeaf())
        return;
    for (const auto& child : view.vlChildren())
        vlDetachViewsFromModel(*child);
}

void QXHelper::applyFrame(CGRect frame, View& view, bool animated)
{
    // Animation comes with the motion of the views; until then every frame is set at once.
    (void)animated;
    view.setFrame(frame);
}
