// TNQXPopupMenuHostView: the menu's keys read from the info.
#include "TNQXPopupMenuHostView.h"

#include "QXInfo.h"

using platform::foundation::Value;

namespace {

// Reads the menu's settings afresh each time an info is set, so that a key the new info lacks, or
// a null info, puts the default back instead of leaving the earlier value.
std::optional<bool> boolean(const Value* value)
{
    return value ? value->boolean() : std::nullopt;
}

CGPoint point(const Value* value)
{
    const auto* dictionary = value ? value->dictionary() : nullptr;
    if (!dictionary)
        return {};
    // Each coordinate falls back to 0 on its own: a dictionary holding only x = 12 gives the point
    // (12, 0).
    auto coordinate = [&](const char* key) {
        const Value* held = dictionary->find(key);
        return held && held->number() ? held->number()->doubleValue() : 0.0;
    };
    return CGPoint{coordinate("x"), coordinate("y")};
}

} // namespace

platform::Result<void> TNQXPopupMenuHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base class takes the info first and its result is returned at the end; the menu's keys
    // are read even when that result is a failure.
    auto taken = QXBuilderActionButtonView::vlSetInfo(info);
    const Value* content = info ? info->objectForKey("qxMenuContent") : nullptr;
    m_menuContent = content ? std::dynamic_pointer_cast<QXMenuContent>(content->object()) : nullptr;
    m_pullsDown = boolean(info ? info->objectForKey("qxPullsDown") : nullptr).value_or(true);
    m_popupMenuOffset = point(info ? info->objectForKey("qxPopupMenuOffset") : nullptr);
    m_registersKeyEquivalents = boolean(info ? info->objectForKey("qxRegisterKeyEquivalents") : nullptr).value_or(false);
    const Value* presented = info ? info->objectForKey("qxPopupMenuPresentedKey") : nullptr;
    m_presentedKey = presented && presented->string() ? std::optional<std::string>(*presented->string()) : std::nullopt;
    return taken;
}
