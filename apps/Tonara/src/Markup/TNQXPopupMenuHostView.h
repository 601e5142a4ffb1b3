// TNQXPopupMenuHostView: the button a markup pop-up menu opens from, and what it reads from its info.
#pragma once

// Main thread. A builder action button whose info holds the menu's content
// ("qxMenuContent") and how the menu opens: pulled down unless
// "qxPullsDown" is false, offset by "qxPopupMenuOffset" ({"x", "y"}, none
// when absent), with its items' key equivalents registered only when
// "qxRegisterKeyEquivalents" is true, and the model key "qxPopupMenuPresentedKey"
// told while it is open. A key of another kind reads as absent.

#include <memory>
#include <optional>
#include <string>

#include "QXBuilderActionButtonView.h"
#include "QXMenuContent.h"

class TNQXPopupMenuHostView : public QXBuilderActionButtonView {
public:
    explicit TNQXPopupMenuHostView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "TNQXPopupMenuHostView"; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;

    const std::shared_ptr<QXMenuContent>& menuContent() const { return m_menuContent; }
    bool pullsDown() const { return m_pullsDown; }
    CGPoint popupMenuOffset() const { return m_popupMenuOffset; }
    bool registersKeyEquivalents() const { return m_registersKeyEquivalents; }
    const std::optional<std::string>& presentedKey() const { return m_presentedKey; }

private:
    std::shared_ptr<QXMenuContent> m_menuContent;
    bool m_pullsDown = true;
    CGPoint m_popupMenuOffset{};
    bool m_registersKeyEquivalents = false;
    std::optional<std::string> m_presentedKey;
};
