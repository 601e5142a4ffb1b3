// QXMarkupPresentationHostView: the invisible markup view that presents content markup while a Boolean of its model is
// true, and keeps that value and the presentation in step both ways.
#pragma once

// Main thread only. The host's value is the presented value its markup binds
// ("qxValueKey"): a true value presents, a later false dismisses, and a
// presentation that ends by itself writes false back (reportDismissed), its
// own write's echo ignored. Only a number or a Boolean that is true counts as
// true. The first value never dismisses, and the first true presents with
// isPresentingOnAttach() set, so a subclass can tell it from later ones.
// Subclasses present as a popover (QXMarkupPopoverHostView) or a sheet
// (QXMarkupSheetHostView); this base only reads the content
// ("qxPresentationContent", or the registered info "qxPresentationContentName"
// names) and the popover style ("qxPopoverStyle").
//
//     QXMarkupPresentationHostView::registerHostClasses();
//     auto host = vlObjectFromInfo<QXMarkupPopoverHostView>(info, "QXMarkupPopoverHostView").value();

#include <memory>

#include "MarkupInfoValues.h"
#include "QXDrawView.h"
#include "QXPopoverStyle.h"

class QXModelBase;

class QXMarkupPresentationHostView : public QXDrawView {
public:
    explicit QXMarkupPresentationHostView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "QXMarkupPresentationHostView"; }

    // The hosts' classes, the popover window's and its payload's can be made from markup from now on. Once is
    // enough; more is harmless.
    static void registerHostClasses();

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The presented-value state machine; always answers true.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void viewDidMoveToWindow() override;

    // Writes false into the presented value, unless the host is writing it already.
    virtual void reportDismissed();
    // Gives a view of the presented content the host's environment and model.
    virtual void attachPresentedContent(platform::appkit::View& view);

    const MarkupDictionary& contentMarkup() const { return m_contentMarkup; }
    const QXPopoverStyle& popoverStyle() const { return m_popoverStyle; }
    bool hasSeenValue() const { return m_hasSeenValue; }
    bool lastPresented() const { return m_lastPresented; }
    bool wasAttachedToWindow() const { return m_wasAttachedToWindow; }
    bool syncingPresentedFlag() const { return m_syncingPresentedFlag; }
    bool isPresentingOnAttach() const { return m_isPresentingOnAttach; }

    // A number's or a Boolean's truth; none for any other value.
    static std::optional<bool> truthOf(const Value* value);

protected:
    // The host left the window it was in.
    virtual void hostDidLeaveWindow() { }
    virtual void present() { }
    virtual void dismiss() { }
    // The model the host's markup is bound to, and the model its views hear (the base model, else the model).
    std::shared_ptr<QXModelBase> hostModel();
    std::shared_ptr<QXModelBase> hostBaseModel();
    // The Boolean at `keyPath` of the host's model: a number's or Boolean's truth; none without a model or such value.
    std::optional<bool> modelTruth(const std::string& keyPath);
    // Writes the Boolean into the model at `keyPath`, announces and commits it; false when it could not be written.
    bool writeModelBool(const std::string& keyPath, bool value);
    void setSyncingPresentedFlag(bool syncing) { m_syncingPresentedFlag = syncing; }
    void setLastPresented(bool presented) { m_lastPresented = presented; }

private:
    MarkupDictionary m_contentMarkup;
    QXPopoverStyle m_popoverStyle = QXPopoverStyle::standard();
    bool m_hasSeenValue = false;
    bool m_lastPresented = false;
    bool m_wasAttachedToWindow = false;
    bool m_syncingPresentedFlag = false;
    bool m_isPresentingOnAttach = false;
};

// Sends pushEffectiveAnimDisabled to the markup helper of `view` and of every view below it, depth first.
void QXPushEffectiveAnimDisabledThroughTree(platform::appkit::View& view);
