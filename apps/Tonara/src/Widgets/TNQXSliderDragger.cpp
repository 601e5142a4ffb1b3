// TNQXSliderDragger: the press held for the drag; the live dragger's window update.
#include "TNQXSliderDragger.h"

#include <mutex>

#include "platform/AppKit/Window.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXSliderView.h"

void TNQXSliderDragger::dragStarted(const platform::appkit::Event& event, platform::appkit::View& view)
{
    // The base goes first because it may finish the drag at once; pressing the slider after that
    // would leave it pressed with no end to follow.
    QXSliderDragger::dragStarted(event, view);
    if (finished())
        return;
    if (auto* slider = dynamic_cast<QXSliderView*>(&view)) {
        // shared_from_this() gives a pointer to a base type; the cast back is sound because the
        // dynamic_cast above has proved the type.
        m_pressedSlider = std::static_pointer_cast<QXSliderView>(slider->shared_from_this());
        slider->vlHelper().setPressed(true);
    }
}

void TNQXSliderDragger::hookEnded()
{
    QXSliderDragger::hookEnded();
    // A slider released during the drag locks to null and is skipped.
    if (auto slider = m_pressedSlider.lock())
        slider->vlHelper().setPressed(false);
    m_pressedSlider.reset();
}

void TNQXLiveSliderDragger::dragStarted(const platform::appkit::Event& event, platform::appkit::View& view)
{
    // The window is brought up to date after the base has handled the press, so a value set by the
    // press itself is shown too.
    TNQXSliderDragger::dragStarted(event, view);
    updateWindow();
}

void TNQXLiveSliderDragger::dragMoved(const platform::appkit::Event& event)
{
    TNQXSliderDragger::dragMoved(event);
    updateWindow();
}

void TNQXLiveSliderDragger::updateWindow()
{
    auto window = this->window();
    if (!window)
        return;
    // Every view of the window shows the new value within the same event.
    if (auto content = std::dynamic_pointer_cast<QXView>(window->contentView())) {
        // The content view updates itself before its children do.
        content->vlUpdate();
        content->vlHelper().updateChildren();
    }
}

void TNQXRegisterSliderDraggers()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Declared before the lookups below, since a class that QXClass() does not find is passed
        // over without a maker.
        QXDeclareClasses();
        if (auto cls = QXClass("TNQXSliderDragger"))
            cls->setMaker([] { return std::make_shared<TNQXSliderDragger>(); });
        if (auto cls = QXClass("TNQXLiveSliderDragger"))
            cls->setMaker([] { return std::make_shared<TNQXLiveSliderDragger>(); });
    });
}
