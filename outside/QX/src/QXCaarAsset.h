// QXCaarAsset: an animation of a small layer tree, with its duration, made in code and found by name.
#pragma once

// A value once made: any thread may read it; the registry of names is
// locked. An asset describes layers (a name, a frame in the asset's own
// coordinates, a background, a corner radius and an opacity) and keyframe
// animations of their "opacity" or "transform.scale", each over the whole
// duration, with key times as fractions of it. makeLayerTree() gives a new
// tree for every caller: a root of the asset's size holding one sublayer per
// layer, its time frozen (speed 0) so that the root's time offset alone
// chooses the frame shown, from kCoreAnimBeginTimeAtZero to the duration.
//
//     auto pin = QXCaarAsset::create("pin-toggle", CGSizeMake(22, 22), 1.0, {{"head", CGRectMake(6, 2, 10, 10), red}},
//         {{"head", "transform.scale", {0.6, 1.2, 1.0}, {0, 0.5, 1}}});
//     QXCaarAsset::registerAsset(pin);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Geometry.h"

namespace platform::quartz {
class Layer;
}

// The first instant of an animation's own time: a begin time of exactly 0
// would mean "when added" to the layer system.
inline constexpr double kCoreAnimBeginTimeAtZero = 1e-100;

class QXCaarAsset {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    struct LayerSpec {
        std::string name;
        CGRect frame = CGRectZero;
        std::optional<platform::graphics::Color> background;
        CGFloat cornerRadius = 0;
        double opacity = 1;
    };
    struct Keyframes {
        std::string layerName;
        std::string keyPath;   // "opacity" or "transform.scale"
        std::vector<double> values;
        std::vector<double> keyTimes;
    };

    // None for a duration that is not finite and positive, a size that is
    // not, or keyframes of a layer or key path the asset lacks.
    static std::shared_ptr<const QXCaarAsset> create(std::string name, CGSize size, double duration,
        std::vector<LayerSpec> layers, std::vector<Keyframes> keyframes);
    QXCaarAsset(PassKey, std::string name, CGSize size, double duration, std::vector<LayerSpec> layers,
        std::vector<Keyframes> keyframes);

    const std::string& name() const { return m_name; }
    CGSize size() const { return m_size; }
    double duration() const { return m_duration; }
    const std::vector<LayerSpec>& layers() const { return m_layers; }
    const std::vector<Keyframes>& keyframes() const { return m_keyframes; }

    // Main queue: layers live there.
    std::shared_ptr<platform::quartz::Layer> makeLayerTree() const;

    // A later asset of the same name replaces the earlier.
    static void registerAsset(std::shared_ptr<const QXCaarAsset> asset);
    static std::shared_ptr<const QXCaarAsset> assetNamed(const std::string& name);
    static void removeAllAssetsForTesting();

private:
    std::string m_name;
    CGSize m_size;
    double m_duration;
    std::vector<LayerSpec> m_layers;
    std::vector<Keyframes> m_keyframes;
};
