// TNQXDisabledOpacityView: a container that dims everything inside it while its value says disabled or the runtime
// marks it not enabled, and keeps the runtime's opacity requests under that dim level.
#pragma once

// Main queue only. The dim level is "qxDisabledOpacity" of its info, else
// disabledOpacity() (0.5 until set). The level it applied last is kept with
// the view (dimLevel(), 1 when none): the runtime's opacity requests
// (vlSetOpacity) are capped by it. A level is applied without a glide: the
// alpha is set when it differs and a running opacity glide of the view's
// motion is finished there (setAlphaValueCancellingGlide). Its value is a
// number (or a Boolean), whose truth disables it; any other value, or none, enables it.
//
//     auto dimmed = vlObjectFromInfo<TNQXDisabledOpacityView>(info, "TNQXDisabledOpacityView").value();
//     dimmed->setDisabled(true);   // alpha 0.5, or the info's level

#include "QXDrawView.h"

class TNQXDisabledOpacityView : public QXDrawView {
public:
    explicit TNQXDisabledOpacityView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXDisabledOpacityView"; }

    bool disabled() const { return m_disabled; }
    void setDisabled(bool disabled);
    double disabledOpacity() const { return m_disabledOpacity; }
    void setDisabledOpacity(double opacity);
    // The info's level when the view has one, else disabledOpacity().
    double effectiveDisabledOpacity() const;
    // The level applied last; 1 before any.
    double dimLevel() const;

    void vlSetEnabled(bool enabled) override;
    void vlSetOpacity(double opacity) override;
    bool vlUpdateCustom() override;

private:
    void applyDimLevel(double level);

    bool m_disabled = false;
    double m_disabledOpacity = 0.5;
};

void TNQXRegisterDisabledOpacityView();
