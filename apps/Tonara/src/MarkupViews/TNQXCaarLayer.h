// TNQXCaarLayer: an archive layer that rests at its asset's final frame and replays the archive from its start when
// the asset changes, the first asset it shows excepted.
#pragma once

// Main queue only. A replay runs from the animation driver's now for the
// painter's duration, each frame redisplaying the layer to move the time
// offset on; it does not run while the driver asks for little animation,
// animations are off for the process, Reduce Motion is on or VoiceOver
// runs: then the new asset shows its final frame at once. A layer with
// empty bounds neither displays nor lays out. Layers are never decoded
// from archives: that is a programming fault.
//
//     auto layer = TNQXCaarLayer::create();
//     layer->setHostView(view);
//     layer->displayIfNeeded();   // the first asset, at its final frame

#include <memory>

#include "QXCaarLayer.h"

class TNQXCaarLayer : public QXCaarLayer {
public:
    static std::shared_ptr<TNQXCaarLayer> create();
    explicit TNQXCaarLayer(PassKey key);
    // The platform's initWithLayer: a layer made from another, as presentation copies are.
    static std::shared_ptr<TNQXCaarLayer> createWithLayer(const TNQXCaarLayer& layer);
    // Always fatal: "init(coder:) has not been implemented".
    [[noreturn]] static std::shared_ptr<TNQXCaarLayer> createWithCoder();

    void display(const std::function<void()>& super) override;
    bool vlAnimate(double frameTime) override;
    void layoutSublayers() override;

    // The asset the last display showed; held weakly, as it is not the layer's to keep.
    std::shared_ptr<const QXCaarAsset> shownAsset() const { return m_shownAsset.lock(); }
    bool hasShownAsset() const { return m_hasShownAsset; }
    // The driver's time the running replay began at; 0 when none runs.
    double replayStartTime() const { return m_replayStartTime; }

protected:
    std::string ownClassName() const override { return "TNQXCaarLayer"; }

private:
    void updateCaarReplay();

    std::weak_ptr<const QXCaarAsset> m_shownAsset;
    bool m_hasShownAsset = false;
    double m_replayStartTime = 0;
};
