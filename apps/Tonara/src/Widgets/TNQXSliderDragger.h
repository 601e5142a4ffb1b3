// TNQXSliderDragger and TNQXLiveSliderDragger: the application's slider draggers, which hold the slider
// pressed while it is dragged; the live one brings its whole window up to date at every move.
#pragma once

// Main thread. The slider is held weakly from the start of the drag to the
// end of its hook; a start that finished at once presses nothing.
//
//     "qxDragger": {"nsClass": @class(TNQXLiveSliderDragger)}   // markup asks for the live one

#include <memory>

#include "QXSliderDragger.h"

class TNQXSliderDragger : public QXSliderDragger {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void hookEnded() override;
    std::shared_ptr<QXSliderView> pressedSlider() const { return m_pressedSlider.lock(); }

private:
    std::weak_ptr<QXSliderView> m_pressedSlider;
};

class TNQXLiveSliderDragger : public TNQXSliderDragger {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void dragMoved(const platform::appkit::Event& event) override;

private:
    void updateWindow();
};

// Binds the two classes to their makers; once.
void TNQXRegisterSliderDraggers();
