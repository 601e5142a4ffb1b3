// TNQXContainerLayerClass: the subclass made per layer class, its three members, and the layer's class built from them.
#include "TNQXContainerLayerClass.h"

#include <map>

#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/Layer.h"

#include "QXClassMembers.h"
#include "TNQXContainerView.h"

using platform::quartz::Layer;
using platform::quartz::LayerRuntimeClass;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;
using platform::runtime::RuntimeClass;

namespace {

// Filters the redraws of a container's backing layer through a run-time subclass whose three
// members wrap the layer class's own. A redisplay request goes through passesRedisplay, which
// marks the container pending or, while the flag below is set, lets the container compare itself
// with what it last displayed. A display goes through noteDisplayed, which clears that mark and
// records the new state for the next comparison. The flag and the class cache are shared by the
// whole process without a lock, so everything here must stay on one thread.
bool s_visibleRectChangeInProgress = false;

// The raw pointer returned is good only while the caller's holder owns the view. It is null for a
// layer without a view and for a view of another kind alike, and callers then keep to the
// inherited behaviour.
TNQXContainerView* containerOf(const Layer& layer, std::shared_ptr<platform::appkit::View>& holder)
{
    holder = platform::appkit::ViewLayerDelegate::viewOf(layer);
    return dynamic_cast<TNQXContainerView*>(holder.get());
}

// Outside a visible-rectangle change the container is marked pending first, so the request passes.
bool passesRedisplay(const Layer& layer)
{
    std::shared_ptr<platform::appkit::View> holder;
    auto* container = containerOf(layer, holder);
    if (!container)
        return true;
    // The mark outlasts this request: it stays until noteDisplayed clears it, so a request made
    // just before a visible-rectangle change still passes when repeated during one.
    if (!s_visibleRectChangeInProgress)
        container->setPendingDisplay(true);
    return container->needsRedisplay();
}

struct Made {
    std::shared_ptr<RuntimeClass> cls;
    std::shared_ptr<const LayerRuntimeClass> layerClass;
};

std::map<const RuntimeClass*, Made>& cache()
{
    static auto* made = new std::map<const RuntimeClass*, Made>;   // Classes live for the process.
    return *made;
}

} // namespace

bool markupVisibleRectChangeInProgress()
{
    return s_visibleRectChangeInProgress;
}

void setMarkupVisibleRectChangeInProgress(bool inProgress)
{
    s_visibleRectChangeInProgress = inProgress;
}

std::shared_ptr<const LayerRuntimeClass> containerLayerClass(const std::shared_ptr<RuntimeClass>& layerClass)
{
    if (!layerClass)
        return nullptr;
    // A second call for the same class must end here, since going on would allocate another class
    // under the same name.
    if (auto found = cache().find(layerClass.get()); found != cache().end())
        return found->second.layerClass;
    // Taken from the parent class before the new one exists; the wrappers must call these, as a
    // lookup on the new class would find the wrappers themselves and recurse.
    auto setNeedsDisplayInRect = MemberTable::function<QXLayerSetNeedsDisplayInRectMember>(*layerClass, "setNeedsDisplayInRect:");
    auto setNeedsDisplay = MemberTable::function<QXLayerSetNeedsDisplayMember>(*layerClass, "setNeedsDisplay");
    auto display = MemberTable::function<QXLayerDisplayMember>(*layerClass, "display");
    if (!setNeedsDisplayInRect || !setNeedsDisplay || !display)
        return nullptr;
    auto cls = MemberTable::allocateClassPair(layerClass, "TNQXContainerLayer_" + layerClass->name());
    if (!cls)
        return nullptr;

    // Dereferenced without a check, which relies on the test above having found all three members.
    const auto types = [&](const char* selector) { return MemberTable::implementation(*layerClass, selector)->typeEncoding(); };
    MemberTable::add(*cls, "setNeedsDisplayInRect:",
        Implementation::make<QXLayerSetNeedsDisplayInRectMember>(
            [inherited = setNeedsDisplayInRect](Layer& layer, CGRect rect, const std::function<void()>& own) {
                // A dropped request runs neither the inherited member nor `own`, which is only
                // handed on to it.
                if (passesRedisplay(layer))
                    inherited(layer, rect, own);
            },
            types("setNeedsDisplayInRect:")));
    MemberTable::add(*cls, "setNeedsDisplay",
        Implementation::make<QXLayerSetNeedsDisplayMember>(
            [inherited = setNeedsDisplay](Layer& layer, const std::function<void()>& own) {
                if (passesRedisplay(layer))
                    inherited(layer, own);
            },
            types("setNeedsDisplay")));
    MemberTable::add(*cls, "display",
        Implementation::make<QXLayerDisplayMember>(
            [inherited = display](Layer& layer, const std::function<void()>& own) {
                std::shared_ptr<platform::appkit::View> holder;
                // The display is noted before anything is drawn, so a request made during the
                // drawing marks the container pending again instead of being wiped out afterwards.
                if (auto* container = containerOf(layer, holder); container && !container->noteDisplayed()) {
                    if (layer.contents())
                        layer.setContents(nullptr);
                    return;
                }
                // The layer's own display leads to the view's updateLayer.
                inherited(layer, own);
            },
            types("display")));
    MemberTable::registerClassPair(cls);

    // The layer reaches the class's members through its run-time class. The
    // platform's layer marks a rectangle through its setNeedsDisplay, so that
    // member carries both requests.
    auto layerRuntimeClass = std::make_shared<LayerRuntimeClass>();
    layerRuntimeClass->name = cls->name();
    // The closure owns the class and looks the member up at each call.
    layerRuntimeClass->setNeedsDisplay = [cls](Layer& layer, const std::function<void()>& own) {
        MemberTable::function<QXLayerSetNeedsDisplayMember>(*cls, "setNeedsDisplay")(layer, own);
    };
    layerRuntimeClass->display = [cls](Layer& layer, const std::function<void()>& own) {
        MemberTable::function<QXLayerDisplayMember>(*cls, "display")(layer, own);
    };
    // Reached only when every step worked, so a class refused above is tried afresh on the next
    // call.
    cache()[layerClass.get()] = {cls, layerRuntimeClass};
    return layerRuntimeClass;
}
