/*
 * Holds a text and turns each change into one delayed menu rebuild. A new text is stored and
 * announced first, then replaces the sleeping task with a fresh one. The task reaches the model
 * and its menu through weak pointers, so neither is kept alive by the wait.
 */
#include "TNQXEffectMenuSearchModel.h"

#include "NSBackingMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"

using platform::observation::AnyValue;

namespace {

platform::concurrency::Async<void> rebuildAfterPause(std::weak_ptr<TNQXEffectMenuSearchModel> weakModel)
{
    try {
        co_await platform::concurrency::sleep(TNQXEffectMenuSearchModel::kRebuildDelay);
    } catch (const platform::concurrency::CancellationError&) {
        co_return;
    }
    if (auto model = weakModel.lock()) {
        if (std::shared_ptr<platform::appkit::Menu> menu = model->menu())
            rebuild(*menu);
    }
}

} // namespace

TNQXEffectMenuSearchModel::TNQXEffectMenuSearchModel()
{
    setRegisteringClass("TNQXEffectMenuSearchModel");
    registerKey(
        "filterText", [this] { return AnyValue(m_filterText); },
        [this](const AnyValue& value) {
            const auto* text = value.get<std::string>();
            // A value that is not a string leaves the text alone and reports false.
            if (text)
                setFilterText(*text);
            return text != nullptr;
        },
        false);
}

TNQXEffectMenuSearchModel::~TNQXEffectMenuSearchModel()
{
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
}

void TNQXEffectMenuSearchModel::setFilterText(std::string text)
{
    if (text == m_filterText)
        return;
    m_filterText = std::move(text);
    modelChanged();
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
    // shared_from_this throws unless a shared_ptr owns the model, so texts may be set only after
    // that.
    std::weak_ptr<TNQXEffectMenuSearchModel> weakSelf =
        std::static_pointer_cast<TNQXEffectMenuSearchModel>(shared_from_this());
    m_pendingUpdate = platform::concurrency::runTask(rebuildAfterPause, weakSelf);
}
