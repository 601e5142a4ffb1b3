// QXMarkupNode: pop-up and pull-down menus opening from the face they wrap.
#include "QXMarkupNode.h"

#include <array>

#include "QXClasses.h"
#include "QXMarkupButtonFaces.h"
#include "QXMenuContent.h"

using platform::foundation::Value;

namespace {

// What the host speaks and shows for the face, in the order they are copied.
constexpr std::array<const char*, 12> kCopiedToHost{
    "axTitle",
    "axTitleKeyPath",
    "axDescription",
    "axDescriptionKeyPath",
    "axValue",
    "axValueKeyPath",
    "axHelp",
    "axHelpKeyPath",
    "axRoleDescription",
    "axRoleDescriptionKeyPath",
    "qxToolTip",
    "qxToolTipKeyPath",
};

} // namespace

// Wraps the node, the face, in a host view that carries the menu. The face is reduced to a
// picture, ignored by accessibility and out of the tab order, while the host takes over its spoken
// texts and tool tip and becomes the control.
QXMarkupNode QXMarkupNode::popupMenu(bool pullsDown, bool focusRing, std::optional<CGPoint> offset,
    const std::optional<std::string>& presentedKey, bool registerKeyEquivalents,
    std::function<bool(const platform::appkit::Event& event)> unhandledKeyEquivalent,
    std::function<std::shared_ptr<MenuItemConvertible>()> menu) const
{
    MarkupDictionary hostAttributes;
    // Keys the node lacks are skipped, so the host gets no empty entries for them.
    for (const char* key : kCopiedToHost) {
        if (const Value* value = attributes.find(key))
            hostAttributes.set(Value(key), *value);
    }

    QXMarkupNode face = attribute("axIsIgnored", true).tabStop(false);
    face = QXMarkupButtonFaces::contentOutOfHitTesting(face);

    QXMarkupNode host = face.wrapped(QXClass("TNQXPopupMenuHostView"), "popupMenu", hostAttributes);
    host = QXMarkupButtonFaces::untitledWithPlainPainters(host);
    // Both callbacks are moved into the menu content here and must not be used after this line.
    host = host.attribute("qxMenuContent", Value(QXMenuContent::create(std::move(menu), std::move(unhandledKeyEquivalent))));
    host = host.attribute("qxPullsDown", pullsDown).attribute("qxRegisterKeyEquivalents", registerKeyEquivalents);
    host = host.attribute("qxPopupMenuOffset", Value(popupMenuOffset(offset, pullsDown)));
    // Gives the host the tab stop and accessibility presence that were taken from the face above.
    host = host.attribute("qxDisableOnNil", false).tabStop(true).attribute("axIsIgnored", false);
    if (presentedKey)
        host = host.attribute("qxPopupMenuPresentedKey", Value(*presentedKey));
    // The flag governs the focusable call alone; the host is a tab stop either way.
    if (focusRing)
        host = host.focusable(true, false, std::nullopt, false);
    return host;
}
