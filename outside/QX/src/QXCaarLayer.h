// QXCaarLayer: a layer that plays an archive animation: the asset of its helper's "qxCaarPainter" installed as its
// first sublayer and shown at a time offset, and the animation driver's frames while its helper animates.
#pragma once

// Main queue only. The layer's helper is the element of the markup view that
// hosts it (setHostView(), held weakly); without a host it has no painter
// and shows nothing. display() (the platform's, through the layer's
// run-time class) installs a fresh tree of the painter's asset whenever the
// asset changes, its autoresizing mask set so it follows the bounds, and
// shows the asset's final frame. While setHelperAnimating(true) holds, the
// layer is sent vlAnimate() on every frame of QXAnimationDriver; the frames
// stop at the first one after the helper stops animating. Subclasses
// override display(), vlAnimate() and layoutSublayers(), reaching the base
// through the call.
//
//     auto layer = QXCaarLayer::create();
//     layer->setHostView(view);            // its element caches "qxCaarPainter"
//     view->layer()->addSublayer(layer);
//     layer->setNeedsDisplay();

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/QuartzCore/Layer.h"

#include "QXCaarAsset.h"

class QXCaarPainter;
class QXElement;
class QXView;

class QXCaarLayer : public platform::quartz::Layer {
public:
    // The platform's autoresizing mask of a layer: width and height sizable.
    static constexpr int64_t kLayerWidthSizable = 2;
    static constexpr int64_t kLayerHeightSizable = 16;

    static std::shared_ptr<QXCaarLayer> create();
    explicit QXCaarLayer(PassKey key);

    // Gives a layer made by a subclass's factory the run-time class that routes display() to it.
    static void adopt(const std::shared_ptr<QXCaarLayer>& layer, const std::string& className);

    // The host's element caches its plain painters and "qxCaarPainter".
    void setHostView(const std::shared_ptr<QXView>& view);
    std::shared_ptr<QXView> hostView() const { return m_hostView.lock(); }
    // The host's element; none without a host.
    QXElement* helper() const;
    // The helper's cached "qxCaarPainter" when it is an archive painter.
    std::shared_ptr<QXCaarPainter> caarPainter() const;
    // The helper's animating flag, and the animation driver's frames with it.
    void setHelperAnimating(bool animating);

    // The asset whose tree is installed; none before the first display.
    const std::shared_ptr<const QXCaarAsset>& installedAsset() const { return m_installedAsset; }

    // `super` is the platform layer's own display (contents drawn).
    virtual void display(const std::function<void()>& super);
    // "display" as the run-time class sends it; the original is display() above.
    static platform::runtime::HookSlot<void(QXCaarLayer&, const std::function<void()>&)>& displaySlot();
    // One frame while the helper animates; true when the layer asks for
    // nothing more of its own (the frames still run while the helper animates).
    virtual bool vlAnimate(double frameTime);
    // Sublayers with an autoresizing mask fill the bounds; the others are centred at their size.
    virtual void layoutSublayers();
    // The helper's archive painter installed afresh on the next display, its
    // asset's tree rebuilt even when the asset is the same one (a new theme
    // gives the same asset new colours).
    void applyPainter();

    // Kept under the layer's "autoresizingMask" key, 0 when unset.
    static int64_t autoresizingMask(const platform::quartz::Layer& layer);
    static void setAutoresizingMask(platform::quartz::Layer& layer, int64_t mask);

protected:
    std::string ownClassName() const override { return "QXCaarLayer"; }

private:
    class Frames;

    std::weak_ptr<QXView> m_hostView;
    std::shared_ptr<const QXCaarAsset> m_installedAsset;
    std::shared_ptr<Frames> m_frames;
};
