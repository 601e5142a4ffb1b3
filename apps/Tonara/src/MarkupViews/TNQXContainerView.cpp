// TNQXContainerView: the container's fields, its layer class and the layer update behind its own layer members.
#include "TNQXContainerView.h"

#include <mutex>

#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/Layer.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "TNQXContainerLayerClass.h"
#include "TNQXLayerPainting.h"

using platform::appkit::View;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

// Keeps the record that decides whether a container's layer must be drawn again, and supplies the
// layer and its drawing. vlSetNeedsDisplay and vlUpdateContentSize set the pending mark; the
// layer's wrapped members ask needsRedisplay before a request passes and call noteDisplayed when
// the layer displays. A display that goes on ends in updateLayer, which leaves the work to
// updateLayerFromPainters. The constructor registers the class, so its members are in the table
// before an instance is used.
TNQXContainerView::TNQXContainerView(CGRect frame)
    : QXDrawView(frame)
{
    TNQXRegisterContainerView();
    // The platform's policy for a layer-backed view: redrawn when marked, and when resized.
    setLayerContentsRedrawPolicy(kLayerRedrawDuringViewResize);
}

void TNQXContainerView::updateLayer()
{
    // The layer's display member has already cleared the pending mark by now, so ending the hold
    // draws nothing by itself; that takes a new request.
    if (!m_holdsDrawing)
        updateLayerFromPainters(*this);
}

void TNQXContainerView::vlSetNeedsDisplay(bool needs)
{
    // Set before the base runs: during a visible-rectangle change the layer's filter does not set
    // the mark, and would judge a request by painters and size alone.
    m_pendingDisplay = true;
    QXDrawView::vlSetNeedsDisplay(needs);
}

bool TNQXContainerView::vlUpdateContentSize()
{
    m_pendingDisplay = true;
    setNeedsDisplay(true);
    return QXDrawView::vlUpdateContentSize();
}

std::vector<std::string> TNQXContainerView::vlUpdateCustomStyles() const
{
    auto styles = QXDrawView::vlUpdateCustomStyles();
    if (m_contextMenuShowing)
        styles.push_back("contextMenu");
    return styles;
}

std::shared_ptr<platform::quartz::Layer> TNQXContainerView::makeBackingLayer()
{
    auto layer = QXDrawView::makeBackingLayer();
    if (!layer)
        return layer;
    if (auto runtimeClass = containerLayerClass(QXClass(layer->className())))
        layer->setRuntimeClass(std::move(runtimeClass));
    return layer;
}

std::shared_ptr<platform::appkit::View> TNQXContainerView::hitTest(CGPoint point)
{
    auto hit = QXDrawView::hitTest(point);
    // A press on a child returns the child, and a miss stays null; only a hit on this view itself,
    // with no painters, is turned into a miss.
    return hit.get() != this || hasPainters() ? hit : nullptr;
}

std::shared_ptr<QXPainter> TNQXContainerView::cachedPainter(const char* key)
{
    // No helper and no painter under the key both give null, so a container without a helper
    // counts as unpainted.
    auto* helper = vlHelperMaybe(*this);
    if (!helper)
        return nullptr;
    const auto& painters = helper->cachedPainters();
    auto found = painters.find(key);
    return found == painters.end() ? nullptr : found->second;
}

bool TNQXContainerView::noteDisplayed()
{
    m_pendingDisplay = false;
    m_displayedSize = bounds().size;
    auto back = cachedPainter("qxBackPainter");
    auto fore = cachedPainter("qxForePainter");
    m_displayedBack = back;
    m_displayedFore = fore;
    return back || fore;
}

bool TNQXContainerView::needsRedisplay()
{
    if (m_pendingDisplay)
        return true;
    auto back = cachedPainter("qxBackPainter");
    auto fore = cachedPainter("qxForePainter");
    // A new painter built at a freed one's address is not mistaken for it, because the expired
    // weak pointer locks to null.
    if (back != m_displayedBack.lock() || fore != m_displayedFore.lock())
        return true;
    if (!back && !fore)
        return false;
    // Only the size counts, not the origin: displayed at 200 by 40, a container moved at that size
    // is not redrawn, while 200 by 41 is.
    return !CGSizeEqualToSize(bounds().size, m_displayedSize);
}

void TNQXRegisterContainerView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXContainerView", [] { return std::make_shared<TNQXContainerView>(); });
        auto cls = QXClass("TNQXContainerView");
        // Markup names classes by name: a view of another kind under this name answers as the platform's view.
        MemberTable::define(*cls, "wantsUpdateLayer",
            Implementation::make<QXWantsUpdateLayerMember>(
                [](const View& view) {
                    const auto* container = dynamic_cast<const TNQXContainerView*>(&view);
                    // The qualified calls bypass virtual dispatch, so a subclass's override is not
                    // entered from here.
                    return container ? container->TNQXContainerView::wantsUpdateLayer() : view.View::wantsUpdateLayer();
                },
                kQXBoolMemberTypes));
        MemberTable::define(*cls, "updateLayer",
            Implementation::make<QXUpdateLayerMember>(
                [](View& view) {
                    if (auto* container = dynamic_cast<TNQXContainerView*>(&view))
                        container->TNQXContainerView::updateLayer();
                    else
                        view.View::updateLayer();
                },
                kQXVoidMemberTypes));
    });
}
