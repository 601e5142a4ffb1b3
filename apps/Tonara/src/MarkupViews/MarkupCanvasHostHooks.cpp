// handCanvasHostHooks: the flex host's boundary callback and environment model, and an action list's names.
#include "MarkupCanvasHostHooks.h"

#include "MarkupFlexHostView.h"
#include "QXMarkupAccessibilityActionList.h"
#include "QXMarkupCanvasHost.h"

// Fills one hooks object with three lambdas that cast what they are given to the flex host or the
// action list, then moves it into the canvas host. Each answer also tells whether the cast fitted:
// false or nullopt means an object of another kind, on which nothing was done.
void handCanvasHostHooks()
{
    QXMarkupCanvasHostHooks hooks;
    hooks.setBoundarySizeChange = [](platform::appkit::View& view, std::function<void(CGSize)> change) {
        auto* host = dynamic_cast<MarkupFlexHostView*>(&view);
        if (host)
            host->setOnBoundarySizeChange(std::move(change));
        return host != nullptr;
    };
    // A flex host without a living model still answers, with an engaged optional around a null
    // pointer; nullopt is kept for other views.
    hooks.environmentModel = [](platform::appkit::View& view) -> std::optional<std::shared_ptr<QXModelBase>> {
        if (auto* host = dynamic_cast<MarkupFlexHostView*>(&view))
            return host->markupEnvironmentModel();
        return std::nullopt;
    };
    hooks.accessibilityActionNames
        = [](const platform::foundation::ObjectValue& object) -> std::optional<std::vector<std::string>> {
        const auto* list = dynamic_cast<const QXMarkupAccessibilityActionList*>(&object);
        if (!list)
            return std::nullopt;
        std::vector<std::string> names;
        for (const auto& entry : list->entries())
            names.push_back(entry.name);
        return names;
    };
    QXMarkupCanvasHost::setHooks(std::move(hooks));
}
