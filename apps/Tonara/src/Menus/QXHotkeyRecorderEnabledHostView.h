// QXHotkeyRecorderEnabledHostView: the container a recorder sits in when its markup names a disable key, handing
// its enabled state down to the recorder.
#pragma once

// Main thread. The host carries "qxDisableOnKey", read against the model of
// the markup around it, while the recorder inside reads its own keys from
// its hot key. Only the first recorder below the host, depth first, hears
// the state; nothing is searched below a recorder. The host itself is no
// accessibility element, but a recorder takes its label from it.

#include <memory>
#include <optional>
#include <string>

#include "QXDrawView.h"

class QXHotkeyRecorderView;

class QXHotkeyRecorderEnabledHostView : public QXDrawView {
public:
    explicit QXHotkeyRecorderEnabledHostView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "QXHotkeyRecorderEnabledHostView"; }

    // The view itself when it is a recorder, else the first recorder found in its subviews in order, searched so.
    static std::shared_ptr<QXHotkeyRecorderView> findRecorderView(platform::appkit::View& view);

    void vlSetEnabled(bool enabled) override;
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The disable key's value may change with the model: the recorder follows a change of it.
    bool vlUpdateCustom() override;

    bool isAccessibilityElement() const override { return false; }
    std::optional<std::string> accessibilityTitle() const override { return std::nullopt; }

private:
    void passDisabledStateDown();

    std::optional<bool> m_passedDisabled;   // What the last pass handed down.
};

// Whether the view's element is disabled: the model value at its info's
// "qxDisableOnKey" is true. False without an element, a key or a value.
bool vlHelperDisabled(QXView& view);
