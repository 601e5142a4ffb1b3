// QXClassMembers: the members of the platform's and the runtime's classes that the interface hooks, as their
// classes' member tables hold them.
#pragma once

// Each declared class (QXClasses.h) states here the hooked members it
// defines itself, so that code can ask whether a class's member is its own
// or inherited and which implementation it answers with
// (platform/ObjectRuntime's MemberTable). An implementation stated here runs
// its class's own C++ member, never an override below it. The views route
// "wantsUpdateLayer" and "updateLayer" through the table (QXView), and a
// layer's run-time class routes "display" and "setNeedsDisplay" through its
// own. Defined once, with the class declarations.
//
//     auto drawRect = MemberTable::implementation(*QXClass("TNQXLabelView"), "drawRect:");
//     bool plain = drawRect == MemberTable::ownImplementation(*QXClass("QXDrawView"), "drawRect:");

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
struct Event;
class View;
}
namespace platform::graphics {
class DrawingContext;
}
namespace platform::quartz {
class Layer;
}

// The signatures of the members, one per selector.
using QXDrawRectMember = void(const platform::appkit::View& view, platform::graphics::DrawingContext& context, CGRect dirty);
using QXWantsUpdateLayerMember = bool(const platform::appkit::View& view);
using QXUpdateLayerMember = void(platform::appkit::View& view);
using QXIntrinsicContentSizeMember = CGSize(const platform::appkit::View& view);
// "acceptsFirstResponder", "canBecomeKeyView" and "isAccessibilityElement" of a class that answers them from its table.
using QXViewAnswerMember = bool(const platform::appkit::View& view);
using QXHitTestMember = std::shared_ptr<platform::appkit::View>(platform::appkit::View& view, CGPoint point);
// The texts a slider answers assistive technologies with ("accessibilityLabel",
// "accessibilityTitle", "accessibilityHelp", "accessibilityValueDescription",
// "accessibilityRoleDescription"): the drawing view states the first three,
// the slider the last two.
using QXAccessibilityTextMember = std::optional<std::string>(const platform::appkit::View& view);
// The mouse handling a class has of its own ("mouseDown:", "rightMouseDown:",
// "menuForEvent:"), stated so that code can tell a view that only draws from
// one that takes clicks; its implementations send the member to the view.
using QXEventMember = void(platform::appkit::View& view, const platform::appkit::Event& event);
// A layer's members get the layer's own behaviour (what the platform's layer
// does) as `own`, which the root layer class's implementation runs.
using QXLayerDisplayMember = void(platform::quartz::Layer& layer, const std::function<void()>& own);
using QXLayerSetNeedsDisplayMember = void(platform::quartz::Layer& layer, const std::function<void()>& own);
using QXLayerSetNeedsDisplayInRectMember = void(platform::quartz::Layer& layer, CGRect rect, const std::function<void()>& own);

// The runtime's type encodings of those members.
inline constexpr const char* kQXVoidMemberTypes = "v@:";
inline constexpr const char* kQXBoolMemberTypes = "B@:";
inline constexpr const char* kQXRectMemberTypes = "v@:{CGRect={CGPoint=dd}{CGSize=dd}}";
inline constexpr const char* kQXSizeMemberTypes = "{CGSize=dd}@:";
inline constexpr const char* kQXEventMemberTypes = "v@:@";
inline constexpr const char* kQXObjectMemberTypes = "@@:";

// States the members of the declared classes; QXDeclareClasses() calls it once.
void QXDefineClassMembers();
