// QXMarkupCanvasHost: the view that shows markup on the design-time preview canvas: rebuilt only on a change of
// substance, kept at the main window's width, and reporting the size its content wants.
#pragma once

// Main queue only. Every install compiles the markup and compares it in a
// form that leaves out what changes at every evaluation (actions, menu
// contents, the blocks of accessibility actions, environment objects by
// identity): the same markup with the same environment objects keeps its
// tree and only follows the width; anything else tears the old tree down
// (motion cancelled, its observation of the model ended, detached) before
// the new one is built and attached. Content whose frame the markup gave at
// the main window's width follows that width, when it moves by more than
// half a point. Size reports are queued on the main queue, one at a time and
// holding the host weakly; each one measures the content and tells
// onReportedSizeChange, changed or not. The host has no other initialiser
// than its size and no archived form.
//
//     auto host = QXMarkupCanvasHost::create(markup.size);
//     host->setOnReportedSizeChange([](CGSize size) { ... });
//     host->install(markup, WindowMode::shared().currentWidth());

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/ObjectValue.h"
#include "platform/Foundation/Value.h"

class QXMarkupView;
class QXModelBase;
class TNQXModelChangeObserver;

// What the host needs of classes the libraries above this one define. The
// views' library hands it in when it registers its flex host class; until
// then no view counts as a markup flex host, and an accessibility action
// list compares as itself.
struct QXMarkupCanvasHostHooks {
    // Sets the boundary-size callback of `view` when it is a markup flex host; false when it is none.
    std::function<bool(platform::appkit::View& view, std::function<void(CGSize)> change)> setBoundarySizeChange;
    // Whether `view` is a markup flex host, and then its environment model (null when it has none or it went).
    std::function<std::optional<std::shared_ptr<QXModelBase>>(platform::appkit::View& view)> environmentModel;
    // The names of an accessibility action list's entries, in order; none for another object.
    std::function<std::optional<std::vector<std::string>>(const platform::foundation::ObjectValue& object)> accessibilityActionNames;
};

class QXMarkupCanvasHost : public platform::appkit::View {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Empty, flipped, wanting `size` until its content says otherwise.
    static std::shared_ptr<QXMarkupCanvasHost> create(CGSize size);
    QXMarkupCanvasHost(PassKey, CGSize size);
    ~QXMarkupCanvasHost() override;
    std::string className() const override { return "QXMarkupCanvasHost"; }

    static void setHooks(QXMarkupCanvasHostHooks hooks);

    // Shows `markup` (see above), then follows `windowModeWidth` when its content does.
    void install(const QXMarkupView& markup, CGFloat windowModeWidth);
    // Lays the content out at `width` when it follows the main window's width
    // and that moved by more than half a point since it was last applied;
    // then the content is placed and a size report queued.
    void layoutAtWindowModeWidth(CGFloat width);
    // The size the content wants: `fallbackSize()` without content, else its
    // fitting size with each length of a flex host's desired size that is at
    // least a point, a length under a point replaced by the fallback's.
    // Lays the content's subtree out first.
    CGSize measure();
    // Places the content at the origin at the reported size, its flex layout
    // with it; nothing while it is being placed already.
    void positionContent();
    // The deferred pass, run at the main queue's next turn after a change of
    // the host's size (or called): places the content unless it is being
    // placed, and queues a size report.
    void layout();
    // Queues a size report unless one is queued.
    void scheduleSizeReport();
    // A model the content shows changed: a size report, unless the hosted flex host is moving under its motion.
    void modelDidChange();

    CGSize fallbackSize() const { return m_fallbackSize; }
    // The size this host wants; its intrinsic content size and fitting size.
    CGSize reportedSize() const { return m_reportedSize; }
    CGSize intrinsicContentSize() const override { return m_reportedSize; }
    // The platform's fittingSize() is not virtual: code that sizes the host calls this one.
    CGSize fittingSize() const { return m_reportedSize; }
    // Told after every size report, with the reported size.
    void setOnReportedSizeChange(std::function<void(CGSize)> change) { m_onReportedSizeChange = std::move(change); }
    bool followsWindowModeWidth() const { return m_followsWindowModeWidth; }
    std::optional<CGFloat> appliedWindowModeWidth() const { return m_appliedWindowModeWidth; }
    bool sizeReportScheduled() const { return m_sizeReportScheduled; }
    // The models observed for the content, in the order they were found; those that went are left out.
    std::vector<std::shared_ptr<QXModelBase>> observedModels() const;

    void viewFrameDidChange(CGRect oldFrame) override;

    // Compiled markup as installs compare it: environment values as a
    // dictionary from their classes' texts to their objects' identities,
    // actions and menu contents as their kinds' names, an accessibility
    // action list as its entries' names, dictionaries and lists element by
    // element, anything else as it is. Appends the objects it named by
    // identity to `named`, so that a caller can keep them (and with them the
    // identities) alive while it compares.
    static platform::foundation::Value comparableForm(
        const platform::foundation::Value& value, std::vector<std::shared_ptr<QXModelBase>>* named = nullptr);

private:
    void sizeReport();
    void tearDownContent();
    void observeModels(const QXMarkupView& markup);

    CGSize m_fallbackSize;
    CGSize m_reportedSize;
    std::function<void(CGSize)> m_onReportedSizeChange;
    std::optional<platform::foundation::Value> m_installedCompiled;
    std::vector<std::shared_ptr<QXModelBase>> m_installedEnvironment;
    // What the comparable form names by identity, kept so that no other object takes an identity it still compares.
    std::vector<std::shared_ptr<QXModelBase>> m_installedNamedObjects;
    std::vector<std::shared_ptr<TNQXModelChangeObserver>> m_modelObservers;
    bool m_followsWindowModeWidth = false;
    std::optional<CGFloat> m_appliedWindowModeWidth;
    bool m_sizeReportScheduled = false;
    bool m_isPositioningContent = false;
    bool m_layoutQueued = false;
};
