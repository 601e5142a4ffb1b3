// PXPopover: title, states and notices through the popover model; the views put into their containers.
#include "PXPopover.h"

#include "PXDrawView.h"
#include "PXEditableLabel.h"
#include "PXHeaderButton.h"
#include "PXPopoverHeader.h"
#include "PXPopoverModel.h"
#include "PXSwitchPainters.h"
#include "QXInfo.h"
#include "QXPainter.h"
#include "QXElement.h"
#include "QXView.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/Observation/NotificationCenter.h"

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;

// The window paints nothing of its own, which leaves the visible shape to the body and outline
// layers set up in vlSetInfo. An opaque window would also fill the area around them.
PXPopover::PXPopover(Key key, CGRect contentRect) : QXPopover(key, contentRect)
{
    setOpaque(false);
    setBackgroundColor(platform::graphics::Color::clear());
}

namespace {

// A host of the outline gets a shape layer that fills or strokes the outline's path, unless it has one.
void shapeHost(const std::shared_ptr<platform::appkit::View>& host, std::optional<QXColor> fill, std::optional<QXColor> stroke)
{
    // A host that already has a shape layer keeps it, colours included, so setting the info a
    // second time does not recolour it.
    if (!host || (!fill && !stroke) || std::dynamic_pointer_cast<platform::quartz::ShapeLayer>(host->layer()))
        return;
    auto shape = platform::quartz::ShapeLayer::create();
    // The missing fill is set explicitly because a shape layer fills with black by default, which
    // would cover the payload beneath the outline.
    shape->setFillColor(fill ? std::optional(QXPainter::color(*fill)) : std::nullopt);
    shape->setStrokeColor(stroke ? std::optional(QXPainter::color(*stroke)) : std::nullopt);
    shape->setLineWidth(1);
    host->setWantsLayer(true);
    host->setLayer(shape);
}

} // namespace

void PXPopover::registerInfoClass()
{
    PXPopoverHeader::registerInfoClass();
    PXEditableLabel::registerInfoClass();
    PXHeaderButton::registerInfoClass();
    PXDrawView::registerInfoClass();
    PXBaseSwitchPainter::registerInfoClasses();
    QXRegisterInfoClass("PXPopover", [] { return QXPopover::make<PXPopover>(); });
}

// Builds one side of the header from the infos listed under the key. A missing key gives an empty
// stack, not an error. The first entry that can't be made ends the loading, and what was added
// before it stays in the payload view.
platform::Result<std::shared_ptr<platform::appkit::View>> PXPopover::loadSide(const QXInfo& info, const char* key)
{
    auto stack = headerStack();
    payloadView()->addSubview(stack);
    if (auto entries = info.childInfoArrayForKey(key)) {
        for (const auto& entry : *entries) {
            auto view = vlObjectFromInfo<QXView>(entry, "QXView");
            if (!view)
                return view.error();
            // Added before its constraints are loaded, since a constraint between two views needs
            // them in one hierarchy.
            stack->addArrangedSubview(*view);
            (void)vlLoadConstraints(**view, *entry);
            m_stacked.push_back(*view);
        }
    }
    // The stack takes the size its views need, at the origin. vlSetInfo then hands it to the
    // header to be lined up.
    const CGSize size = stack->arrangedFittingSize();
    stack->setFrame(CGRectMake(0, 0, size.width, size.height));
    stack->layoutArrangedSubviews();
    return std::static_pointer_cast<platform::appkit::View>(stack);
}

// The base class must take the info first, as the steps below use the payload, content and host
// views. Left side, title and right side are then made in that order, and the first failure is
// returned at once without undoing earlier steps.
platform::Result<void> PXPopover::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto taken = QXPopover::vlSetInfo(info); !taken)
        return taken;
    auto left = loadSide(*info, "pxLeftViews");
    if (!left)
        return left.error();
    std::shared_ptr<QXView> title;
    if (auto markup = info->childInfoForKey("pxTitleView")) {
        auto made = vlObjectFromInfo<QXView>(markup, "QXView");
        if (!made)
            return made.error();
        title = *made;
        title->setVlName("title");
        payloadView()->addSubview(title);
        (void)vlLoadConstraints(*title, *markup);
    }
    auto right = loadSide(*info, "pxRightViews");
    if (!right)
        return right.error();
    // The title may be null here, when the markup has no "pxTitleView". Without a header of this
    // class the views stay where loading put them.
    if (auto header = std::dynamic_pointer_cast<PXPopoverHeader>(vlSubviewWithName(*qxContentView(), "header")))
        header->lineUpWithLeft(*left, title, *right);
    shapeHost(backgroundHostView(), info->colorForKey("pxBodyColor"), std::nullopt);
    shapeHost(foregroundHostView(), std::nullopt, info->colorForKey("pxOutlineColor"));
    // The background at the very back, the payload above it, the foreground on top.
    for (const auto& layer : {backgroundHostView(), std::static_pointer_cast<platform::appkit::View>(payloadView()), foregroundHostView()}) {
        if (!layer)
            continue;
        // Adding a view again puts it in front of its siblings, so the order of the list becomes
        // the order from back to front. The list holds its own shared pointers, which keep a view
        // alive while it has no superview.
        layer->removeFromSuperview();
        qxContentView()->addSubview(layer);
    }
    return {};
}

// A missing model, a model of another class and an empty name all give no value, so each caller
// can supply its own fallback wording.
std::optional<std::string> PXPopover::displayName()
{
    auto model = std::dynamic_pointer_cast<PXPopoverModel>(vlHelper().model());
    if (!model)
        return std::nullopt;
    auto name = model->displayName();
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

void PXPopover::vlUpdate()
{
    QXPopover::vlUpdate();
    // Set after the base update, so that this title is the one that stands.
    setTitle(displayName().value_or("Effect"));
}

void PXPopover::setState(int state)
{
    // Setting the present state again does nothing, which also ends the round if a model update
    // leads back to this call.
    if (state == this->state())
        return;
    QXPopover::setState(state);
    // Told only after the base class has the new state, so observers that ask for it do not read
    // the old one.
    if (const auto& model = vlHelper().model())
        model->modelChanged();
}

void PXPopover::setShown(bool shown)
{
    // Compared before the base call, which may change what isShown returns. The base is called
    // even without a change, but showing twice in a row posts one notification.
    const bool changed = shown != isShown();
    QXPopover::setShown(shown);
    if (!changed)
        return;
    // shared_from_this needs a popover owned by a shared pointer, and throws otherwise when the
    // shown state changes.
    auto self = std::static_pointer_cast<void>(shared_from_this());
    platform::observation::NotificationCenter::defaultCenter().post(
        shown ? PXPopoverDidShowNotification : PXPopoverDidHideNotification, self);
}

std::string PXPopover::accessibilityTitle() const
{
    // The cast is there because displayName is not const, although it assigns no member itself.
    return const_cast<PXPopover*>(this)->displayName().value_or("Effect");
}

std::string PXPopover::accessibilityHelp() const
{
    return "This is a window to edit the settings of "
        + const_cast<PXPopover*>(this)->displayName().value_or("the selected effect");
}

bool PXPopover::insertConfigurationView(const std::shared_ptr<QXView>& view)
{
    return insertInto("settingsContainer", view);
}

bool PXPopover::insertPresetsView(const std::shared_ptr<QXView>& view)
{
    return insertInto("presetsContainer", view);
}

// Returns false for a null view or when the content view has no container of that name. Views
// inserted earlier are not removed, so a second one in the same container covers the same area.
bool PXPopover::insertInto(const char* containerName, const std::shared_ptr<QXView>& view)
{
    auto container = view ? vlSubviewWithName(*qxContentView(), containerName) : nullptr;
    if (!container)
        return false;
    container->addSubview(view);
    // Otherwise constraints derived from the autoresizing mask could conflict with the four edges
    // below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto attribute : {LayoutAttribute::Top, LayoutAttribute::Bottom, LayoutAttribute::Leading, LayoutAttribute::Trailing})
        LayoutConstraint::make(view, attribute, LayoutRelation::Equal, container, attribute, 1, 0)->setActive(true);
    // Edge records are kept, not solved: the frame follows them here, now and whenever the container's frame changes.
    view->setFrame(container->bounds());
    // The observer below is called only while the container posts its frame changes.
    container->setPostsFrameChangedNotifications(true);
    // The popover stores the observer, so strong pointers in its closure could keep both views
    // alive after they are gone from the window.
    std::weak_ptr<platform::appkit::View> weakContainer = container;
    std::weak_ptr<platform::appkit::View> weakView = view;
    m_containerObservers.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kViewFrameDidChangeNotification, container.get(), nullptr, [weakContainer, weakView](const auto&) {
            auto around = weakContainer.lock();
            auto inside = weakView.lock();
            // A view since moved to another superview is left alone, though its observer stays
            // registered.
            if (around && inside && inside->superview() == around)
                inside->setFrame(around->bounds());
        }));
    // Brings the controls of the new view into the Tab order.
    recalculateKeyViewLoop();
    return true;
}

// Left views come before right ones, each side in markup order, because vlSetInfo loads them so.
// Views that no longer exist are skipped, and the title is not among them.
std::vector<std::shared_ptr<QXView>> PXPopover::stackedHeaderViews() const
{
    std::vector<std::shared_ptr<QXView>> views;
    for (const auto& weak : m_stacked)
        if (auto view = weak.lock())
            views.push_back(std::move(view));
    return views;
}

// Places again the views that vlSetInfo gave the header, so it has to follow that call. Without a
// header it does nothing.
void PXPopover::lineUpHeader()
{
    if (auto header = std::dynamic_pointer_cast<PXPopoverHeader>(vlSubviewWithName(*qxContentView(), "header")))
        header->placeLinedUpViews();
}
