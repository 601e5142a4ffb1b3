// QXMarkupDisclosureView: the disclosure view as far as flex hosts reach it before it lands: its clip-away state, a
// reveal it owes, its clip frame, and the process's clipping disclosures stepped under a view.
#pragma once

// Main queue only. A stand-in: the clip frame and the clip step are
// counted, not drawn, until the disclosure's own clip-away replaces them. A
// disclosure clipping its content is in the process-wide table
// (clippingDisclosures, held weakly) while addClippingDisclosure() holds it.
//
//     QXMarkupDisclosureView::addClippingDisclosure(disclosure);
//     QXMarkupDisclosureView::stepClippingDisclosures(*host);   // disclosure->clipSteps() == 1

#include <memory>
#include <vector>

#include "QXDrawView.h"

class QXMarkupDisclosureView : public QXDrawView {
public:
    explicit QXMarkupDisclosureView(CGRect frame = CGRectZero)
        : QXDrawView(frame)
    {
    }
    std::string className() const override { return "QXMarkupDisclosureView"; }

    // While its content is clipped away in steps.
    bool isClipAwayActive() const { return m_clipAwayActive; }
    void setClipAwayActive(bool active) { m_clipAwayActive = active; }
    // A reveal owed: the disclosure shows at full opacity once placed.
    bool pendingAnimatedReveal() const { return m_pendingAnimatedReveal; }
    void setPendingAnimatedReveal(bool pending) { m_pendingAnimatedReveal = pending; }
    virtual void applyClipFrame() { ++m_clipFramesApplied; }
    virtual void clipStep() { ++m_clipSteps; }
    int clipFramesApplied() const { return m_clipFramesApplied; }
    int clipSteps() const { return m_clipSteps; }

    static void addClippingDisclosure(const std::shared_ptr<QXMarkupDisclosureView>& disclosure);
    static void removeClippingDisclosure(const QXMarkupDisclosureView& disclosure);
    // One clip step of every clipping disclosure that is `view` or lies under it.
    static void stepClippingDisclosures(platform::appkit::View& view);

private:
    bool m_clipAwayActive = false;
    bool m_pendingAnimatedReveal = false;
    int m_clipFramesApplied = 0;
    int m_clipSteps = 0;
};
