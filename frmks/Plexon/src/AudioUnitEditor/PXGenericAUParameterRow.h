// PXGenericAUParameterRow: the row of one parameter in the generic Audio Unit editor: a label, a slider with its
// readout, a pop-up menu or a switch, laid out to the widths the whole list shares.
#pragma once

// The row's markup (the info its item's "viewMarkupKey" names) makes its
// parts; the row finds them by name: "label", "readout", "slider" (a
// QXSliderView) and "popupMenu". Once bound to its item the row gives the
// label and the readout the list's widths, the slider the parameter's range
// and default, the readout the default as its click value, and the pop-up
// the item's choices and its spoken title. On every resize the row's block
// is centred again (at least 10 points in, the group's indent added). The
// row lays its parts out itself, in its bounds.
//
// A number typed while the row's slider has the focus and is not locked is
// the row's (PXGenericAUTyping): the slider asks the row first
// (PXTypedEntryClaiming) and leaves the keys it claims to it. The entry ends
// when the focus leaves the slider or the row its window. Main thread only.

#include <memory>
#include <string>

#include "PXTypedEntryClaiming.h"
#include "QXFlexHostView.h"
#include "platform/Observation/Observable.h"

class PXGenericAUParameter;
class QXSliderView;

class PXGenericAUParameterRow : public QXFlexHostView, public PXTypedEntryClaiming {
public:
    // Under "PXGenericAUParameterRow", the class the row templates name.
    static void registerInfoClass();
    using QXFlexHostView::QXFlexHostView;
    std::string className() const override { return "PXGenericAUParameterRow"; }

    // The item bound to the row, when it is a parameter.
    std::shared_ptr<PXGenericAUParameter> parameter() const;
    std::shared_ptr<QXSliderView> slider();
    // The slider while it is its window's first responder and not locked.
    std::shared_ptr<QXSliderView> focusedSlider();

    bool claimsTypedKey(const platform::appkit::Event& event) override;
    // A claimed key goes to the entry; any other on up the chain.
    void keyDown(const platform::appkit::Event& event) override;
    // Ends an entry: a complete, valid number is applied, anything else dropped.
    void endTyping();
    void viewDidMoveToWindow() override;

    void vlDidAttachToModel() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    bool mouseDownCanMoveWindow() const override { return false; }

    // The parts configured from the item again; true when the layout was marked for it.
    bool configureFromItem();

    ~PXGenericAUParameterRow() override;

private:
    bool applyCentringInset();
    void observeWindow(const std::shared_ptr<platform::appkit::Window>& window);

    std::weak_ptr<platform::appkit::Window> m_observedWindow;
    std::shared_ptr<platform::observation::Observable::Observation> m_firstResponderObservation;
};
