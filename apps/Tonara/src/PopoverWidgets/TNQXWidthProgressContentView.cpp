// TNQXWidthProgressContentView: the share applied afresh at each change of where the view is.
#include "TNQXWidthProgressContentView.h"

#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXClasses.h"
#include "TNQXCompactExpandingSlotView.h"

TNQXWidthProgressContentView::~TNQXWidthProgressContentView()
{
    // Dropped while the object is still whole. The callback's weak pointer also finds nothing once
    // destruction has begun.
    m_resizeObserver.reset();
}

platform::Result<void> TNQXWidthProgressContentView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base call comes first because applyWidthProgress reads the keys from the view's stored
    // info. On failure neither the layer setting nor the share is touched.
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    setWantsLayer(true);
    setClipsToBounds(false);
    (void)applyWidthProgress(*this, 0, true);
    return {};
}

void TNQXWidthProgressContentView::flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring)
{
    // Placing comes first, so the share is worked out from the geometry after the move and has the
    // last word on alpha and hidden state.
    QXDrawView::flexLayoutPlace(layout, frame, spring);
    (void)applyWidthProgress(*this, 0, true);
}

void TNQXWidthProgressContentView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    (void)applyWidthProgress(*this, 0, true);
}

void TNQXWidthProgressContentView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // The observer belongs to the previous window, so it goes before a new one is made. A view
    // taken out of its window is left with none.
    m_resizeObserver.reset();
    if (const auto inWindow = window()) {
        std::weak_ptr<View> weak = weak_from_this();
        m_resizeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidResizeNotification, inWindow.get(), platform::dispatch::Queue::main(),
            [weak](const auto&) {
                if (auto self = std::static_pointer_cast<TNQXWidthProgressContentView>(weak.lock()))
                    self->windowDidResize();
            });
    }
    (void)applyWidthProgress(*this, 0, true);
}

void TNQXWidthProgressContentView::windowDidResize()
{
    const auto inWindow = window();
    std::optional<CGFloat> width;
    if (inWindow && inWindow->contentView())
        width = inWindow->contentView()->bounds().size.width;
    // A resize that changes only the height stops here. The remembered width starts empty, so the
    // first resize with a content view gets through.
    if (width == m_observedWindowWidth)
        return;
    m_observedWindowWidth = width;
    (void)applyWidthProgress(*this, 0, true);
}

void TNQXRegisterWidthProgressViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXCompactExpandingSlotView", [] { return std::make_shared<TNQXCompactExpandingSlotView>(); });
        QXRegisterInfoClass("TNQXWidthProgressContentView", [] { return std::make_shared<TNQXWidthProgressContentView>(); });
        // Installed in the same step as the classes, since it also keeps the slot views of a
        // moving window up to date.
        installWidthProgressFollowing();
    });
}
