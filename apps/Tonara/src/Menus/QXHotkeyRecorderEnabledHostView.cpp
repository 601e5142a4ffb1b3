// QXHotkeyRecorderEnabledHostView: finding the recorder and handing it the host's state.
#include "QXHotkeyRecorderEnabledHostView.h"

#include "QXElement.h"
#include "QXHotkeyRecorderView.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"

// Keeps no state and reads the key afresh on each call, so the host and the recorder can both ask
// it about their own element. A value that cannot be read as a boolean counts as not disabled.
bool vlHelperDisabled(QXView& view)
{
    QXElement* element = vlHelperMaybe(view);
    const auto& info = element ? element->info() : nullptr;
    const auto* key = info ? info->objectForKey("qxDisableOnKey") : nullptr;
    const auto& model = element ? element->model() : nullptr;
    // An empty key is turned away together with a missing one, so no lookup is made with an empty
    // path.
    if (!key || !key->string() || key->string()->empty() || !model)
        return false;
    const auto value = QXValueForKeyPath(*model, *key->string());
    return value && value->boolValue().value_or(false);
}

std::shared_ptr<QXHotkeyRecorderView> QXHotkeyRecorderEnabledHostView::findRecorderView(platform::appkit::View& view)
{
    // The returned pointer shares ownership with the one that already holds the recorder, so the
    // recorder must be held by a shared_ptr when it is searched for.
    if (auto* recorder = dynamic_cast<QXHotkeyRecorderView*>(&view))
        return std::static_pointer_cast<QXHotkeyRecorderView>(recorder->shared_from_this());
    for (const auto& subview : view.subviews()) {
        if (auto found = findRecorderView(*subview))
            return found;
    }
    return nullptr;
}

// Leaves m_passedDisabled alone, so the next vlUpdateCustom() still compares the key's value with
// what was last read from the key.
void QXHotkeyRecorderEnabledHostView::vlSetEnabled(bool enabled)
{
    QXDrawView::vlSetEnabled(enabled);
    for (const auto& subview : subviews()) {
        if (auto recorder = findRecorderView(*subview)) {
            recorder->setEnabled(enabled);
            return;
        }
    }
}

platform::Result<void> QXHotkeyRecorderEnabledHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    // Runs after the base call to read the element as that call left it, and also when the call
    // failed.
    passDisabledStateDown();
    return taken;
}

// An empty m_passedDisabled equals neither true nor false, so an update that comes before any pass
// hands the state down even when the key reads false.
bool QXHotkeyRecorderEnabledHostView::vlUpdateCustom()
{
    // Only a change: an update must not undo what vlSetEnabled() handed down.
    if (m_passedDisabled != vlHelperDisabled(*this))
        passDisabledStateDown();
    return QXDrawView::vlUpdateCustom();
}

void QXHotkeyRecorderEnabledHostView::passDisabledStateDown()
{
    const bool disabled = vlHelperDisabled(*this);
    m_passedDisabled = disabled;
    for (const auto& subview : subviews()) {
        if (auto recorder = findRecorderView(*subview)) {
            recorder->setEnabled(!disabled);
            return;
        }
    }
}
