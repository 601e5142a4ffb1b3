// QXFlexDocumentView: the document of a scroll view whose content is no list: it lays its children out itself, as
// wide as the scroll view shows it and as high as they need ("qxFitWidth"), or as high as shown and as wide as
// needed ("qxFitHeight").
#pragma once

// Main queue only. Whoever holds the document (the scroll view, as it
// tiles) sets the length it fits; the document measures its content along
// the other axis in that length, takes what the content needs and lays its
// children out in its new bounds. A view below asking for layout measures
// again, so content that grows or shrinks (a section disclosed) changes
// how far the scroll view reaches. Without either key the document keeps
// the frame it is given, as a plain host does.
//
//     document->setFrameSize(CGSizeMake(400, 0));   // with "qxFitWidth": now 400 wide and as high as its rows

#include "QXFlexHostView.h"

class QXFlexDocumentView : public QXFlexHostView {
public:
    explicit QXFlexDocumentView(CGRect frame = CGRectZero)
        : QXFlexHostView(frame)
    {
    }
    std::string className() const override { return "QXFlexDocumentView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void vlLayoutFlexNow() override;

    bool fitsWidth() const { return m_fitsWidth; }
    bool fitsHeight() const { return m_fitsHeight; }

private:
    bool m_fitsWidth = false;
    bool m_fitsHeight = false;
    // Taking the measured length resizes the document, which would lay out again from within.
    bool m_fitting = false;
};
