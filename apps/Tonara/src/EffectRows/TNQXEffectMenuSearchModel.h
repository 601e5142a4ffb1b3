// TNQXEffectMenuSearchModel: the effect picker's filter text, which rebuilds the picker once typing pauses.
#pragma once

// A new text is announced at once (so the field bound to "filterText"
// follows) and rebuilds the menu 80 ms after the last change: each change
// cancels the rebuild still pending, so a burst of keys rebuilds once. An
// equal text does nothing. The menu is held weakly; the picker points the
// model at the menu it is building. Releasing the model cancels the pending
// rebuild. Main thread; the rebuild runs as a main-actor task on the
// dispatch clock.
//
//     model->setFilterText("comp");      // the picker rebuilds 80 ms later, filtered

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "QXModelBase.h"
#include "platform/Concurrency/Task.h"

namespace platform::appkit {
class Menu;
}

class TNQXEffectMenuSearchModel : public QXModelBase {
public:
    static constexpr std::chrono::milliseconds kRebuildDelay {80};

    TNQXEffectMenuSearchModel();
    ~TNQXEffectMenuSearchModel() override;
    std::string className() const override { return "TNQXEffectMenuSearchModel"; }

    const std::string& filterText() const { return m_filterText; }
    void setFilterText(std::string text);

    std::shared_ptr<platform::appkit::Menu> menu() const { return m_menu.lock(); }
    void setMenu(const std::shared_ptr<platform::appkit::Menu>& menu) { m_menu = menu; }

    bool hasPendingUpdate() const { return m_pendingUpdate.has_value(); }

private:
    std::string m_filterText;
    std::weak_ptr<platform::appkit::Menu> m_menu;
    std::optional<platform::concurrency::Task<void>> m_pendingUpdate;
};
