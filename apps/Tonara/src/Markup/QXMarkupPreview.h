// QXMarkupPreview: markup on the design-time preview canvas, framed by the size its content reports, through its
// AppKit bridge QXMarkupRepresentable and that bridge's coordinator.
#pragma once

// The preview keeps a size state that starts at the markup's size and
// frames its body top-leading; the bridge shows the markup in a
// QXMarkupCanvasHost made once, installs the markup again at every
// evaluation (at the main window's width of that evaluation), and fits the
// host's reported size. Reports reach the coordinator, which moves the
// bound size only when a report moves by more than half a point, so a
// report that changes nothing starts no further evaluation. Main thread.
//
//     platform::appkit::DeclarativeHost host(markup.body(true), markup.size);
//     host.update();   // the canvas host, installed; its reports follow on the main queue

#include <memory>

#include "platform/AppKit/DeclarativeHost.h"
#include "platform/Foundation/Geometry.h"

#include "QXMarkupView.h"

class QXMarkupPreview : public platform::appkit::DeclarativeValue {
public:
    explicit QXMarkupPreview(QXMarkupView markup) : markup(std::move(markup)), hugSize(this->markup.size) { }
    // The bridge with a binding to the size state and the main window's current width, framed by the state.
    std::shared_ptr<const platform::appkit::DeclarativeValue> body() const override;
    std::vector<const platform::appkit::DeclarativeStateCell*> stateCells() const override { return {&hugSize}; }

    const QXMarkupView markup;
    platform::appkit::DeclarativeState<CGSize> hugSize;
};

class QXMarkupRepresentable : public platform::appkit::ViewRepresentable {
public:
    using SizeBinding = platform::appkit::DeclarativeState<CGSize>::Binding;

    // Holds the binding of the latest evaluation.
    class Coordinator {
    public:
        explicit Coordinator(SizeBinding hugSize) : hugSize(std::move(hugSize)) { }
        // Sets the bound size to `size` when it differs by more than half a point in width or height.
        void sizeUpdate(CGSize size);

        SizeBinding hugSize;
    };

    QXMarkupRepresentable(QXMarkupView markup, SizeBinding hugSize, CGFloat windowModeWidth)
        : markup(std::move(markup)), hugSize(std::move(hugSize)), windowModeWidth(windowModeWidth)
    {
    }

    std::shared_ptr<void> makeCoordinator() const override;
    // A canvas host of the markup's size, reporting to the coordinator, with the markup installed.
    std::shared_ptr<platform::appkit::View> makeView(platform::appkit::RepresentableContext& context) const override;
    // The coordinator's binding and the host's reports refreshed, then the markup installed again.
    void updateView(platform::appkit::View& view, platform::appkit::RepresentableContext& context) const override;
    // The host's reported size, whatever is proposed.
    std::optional<CGSize> sizeThatFits(
        CGSize proposal, platform::appkit::View& view, platform::appkit::RepresentableContext& context) const override;

    const QXMarkupView markup;
    const SizeBinding hugSize;
    const CGFloat windowModeWidth;

private:
    void connect(platform::appkit::View& view, platform::appkit::RepresentableContext& context) const;
};
