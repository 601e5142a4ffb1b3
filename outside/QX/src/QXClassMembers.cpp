// QXClassMembers: the hooked members that NSView, CALayer and the runtime's drawing view define themselves.
#include "QXClassMembers.h"

#include "platform/AppKit/View.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/Layer.h"

#include "QXButtonView.h"
#include "QXDrawView.h"
#include "QXSliderView.h"

using platform::appkit::View;
using platform::quartz::Layer;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

// Each entry ties a selector to an implementation and its type encoding. The entries for drawing,
// sizes and layer updates name the class in the call, as in of.View::drawRect(), which switches
// off virtual dispatch. A plain call would run the override of whatever object was passed in.
void QXDefineClassMembers()
{
    // Looked up, not through QXClass(): this runs while the table is being declared.
    auto view = ClassRegistry::lookUpClass("NSView");
    auto drawView = ClassRegistry::lookUpClass("QXDrawView");
    auto layer = ClassRegistry::lookUpClass("CALayer");
    // These three are required because entries are defined on them unconditionally. The classes
    // looked up further down are optional, and their entries are skipped when the lookup gives
    // null.
    platform::check(view && drawView && layer, "the classes whose members are stated are declared first");

    MemberTable::define(*view, "drawRect:",
        Implementation::make<QXDrawRectMember>(
            [](const View& of, platform::graphics::DrawingContext& context, CGRect dirty) { of.View::drawRect(context, dirty); },
            kQXRectMemberTypes));
    // QXView sends this member and "updateLayer" through the table, so an unqualified call here
    // could come straight back to the table instead of reaching the platform's answer.
    MemberTable::define(*view, "wantsUpdateLayer",
        Implementation::make<QXWantsUpdateLayerMember>([](const View& of) { return of.View::wantsUpdateLayer(); }, kQXBoolMemberTypes));
    MemberTable::define(*view, "updateLayer",
        Implementation::make<QXUpdateLayerMember>([](View& of) { of.View::updateLayer(); }, kQXVoidMemberTypes));
    MemberTable::define(*view, "intrinsicContentSize",
        Implementation::make<QXIntrinsicContentSizeMember>(
            [](const View& of) { return of.View::intrinsicContentSize(); }, kQXSizeMemberTypes));

    MemberTable::define(*drawView, "drawRect:",
        Implementation::make<QXDrawRectMember>(
            [](const View& of, platform::graphics::DrawingContext& context, CGRect dirty) {
                // The class table puts QXButtonView under QXDrawView, so a button may inherit this
                // entry. The second cast serves a button that is not a QXDrawView in C++, and a
                // view that is neither falls back to the platform's drawing. An object that is
                // both is drawn as a drawing view.
                if (const auto* drawView = dynamic_cast<const QXDrawView*>(&of))
                    drawView->QXDrawView::drawRect(context, dirty);
                else if (const auto* button = dynamic_cast<const QXButtonView*>(&of))
                    button->QXButtonView::drawRect(context, dirty);
                else
                    of.View::drawRect(context, dirty);
            },
            kQXRectMemberTypes));

    // The drawing view's texts for assistive technologies, and the slider's own.
    using AXText = std::optional<std::string>;
    // Qualified calls: an override below the drawing view must not be reached from here.
    auto drawViewText = [&](const char* selector, AXText (*answer)(const QXDrawView&)) {
        // The function pointer is captured by value because the implementation outlives this call;
        // the helper itself captures by reference and is used only inside it.
        MemberTable::define(*drawView, selector,
            Implementation::make<QXAccessibilityTextMember>(
                [answer](const View& of) -> AXText {
                    const auto* drawn = dynamic_cast<const QXDrawView*>(&of);
                    // A view that is not a QXDrawView answers with no text, which is distinct from
                    // an empty string.
                    return drawn ? answer(*drawn) : AXText();
                },
                kQXObjectMemberTypes));
    };
    // A lambda with a qualified call stands here in place of a member pointer, because calling a
    // virtual member through a pointer would dispatch to the override. Having no captures, it
    // converts to the plain function pointer that the helper takes.
    drawViewText("accessibilityLabel", [](const QXDrawView& of) { return of.QXDrawView::accessibilityLabel(); });
    drawViewText("accessibilityTitle", [](const QXDrawView& of) { return of.QXDrawView::accessibilityTitle(); });
    drawViewText("accessibilityHelp", [](const QXDrawView& of) { return of.QXDrawView::accessibilityHelp(); });
    if (auto slider = ClassRegistry::lookUpClass("QXSliderView")) {
        auto sliderText = [&](const char* selector, AXText (QXSliderView::*member)() const) {
            // Defined on the slider's class, so classes declared under it, such as TNQXSlider and
            // TNQXVolumeSliderView, can inherit these two texts while other drawing views do not
            // get them.
            MemberTable::define(*slider, selector,
                Implementation::make<QXAccessibilityTextMember>(
                    [member](const View& of) -> AXText {
                        const auto* sliderView = dynamic_cast<const QXSliderView*>(&of);
                        return sliderView ? (sliderView->*member)() : AXText();
                    },
                    kQXObjectMemberTypes));
        };
        sliderText("accessibilityValueDescription", &QXSliderView::ownAccessibilityValueDescription);
        sliderText("accessibilityRoleDescription", &QXSliderView::ownAccessibilityRoleDescription);
    }

    // The drawing view's own mouse handling, and the classes whose clicks do
    // more: each states what its C++ class overrides.
    auto sendMouseDown = [](View& of, const platform::appkit::Event& event) { of.mouseDown(event); };
    auto sendRightMouseDown = [](View& of, const platform::appkit::Event& event) { of.rightMouseDown(event); };
    // Unlike the drawing entries, the mouse senders make ordinary virtual calls, so the event
    // reaches the object's own C++ override. What the entry adds is which class states the member.
    MemberTable::define(*drawView, "mouseDown:", Implementation::make<QXEventMember>(sendMouseDown, kQXEventMemberTypes));
    MemberTable::define(*drawView, "rightMouseDown:", Implementation::make<QXEventMember>(sendRightMouseDown, kQXEventMemberTypes));
    for (const char* name : {"QXLabelView", "QXButtonView", "QXSwitchView"}) {
        // Each class gets an implementation made for it, not the drawing view's, so the member
        // counts as its own and not as inherited.
        if (auto cls = ClassRegistry::lookUpClass(name))
            MemberTable::define(*cls, "mouseDown:", Implementation::make<QXEventMember>(sendMouseDown, kQXEventMemberTypes));
    }
    // The rows' and the context-menu buttons' context menus.
    for (const char* name : {"QXListAccessibilityRowView", "TNQXContextMenuBuilderActionButtonView"}) {
        if (auto cls = ClassRegistry::lookUpClass(name))
            MemberTable::define(*cls, "menuForEvent:",
                Implementation::make<QXEventMember>([](View&, const platform::appkit::Event&) { }, kQXEventMemberTypes));
    }

    // The platform's layer does these itself; a run-time subclass reaches them through `own`.
    MemberTable::define(*layer, "display",
        Implementation::make<QXLayerDisplayMember>([](Layer&, const std::function<void()>& own) { own(); }, kQXVoidMemberTypes));
    // The platform's behaviour arrives as a callback and this root entry just runs it. A
    // replacement that does not pass the call on leaves the layer without its platform
    // invalidation.
    MemberTable::define(*layer, "setNeedsDisplay",
        Implementation::make<QXLayerSetNeedsDisplayMember>([](Layer&, const std::function<void()>& own) { own(); }, kQXVoidMemberTypes));
    // The callback takes no arguments, so an implementation cannot hand a different rectangle down
    // through it; the one given here is for information.
    MemberTable::define(*layer, "setNeedsDisplayInRect:",
        Implementation::make<QXLayerSetNeedsDisplayInRectMember>(
            [](Layer&, CGRect, const std::function<void()>& own) { own(); }, kQXRectMemberTypes));
}
