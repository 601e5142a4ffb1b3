// QXCaarAsset: the asset's layers built afresh with their keyframes, frozen to be played by time offset.
#include "QXCaarAsset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transform3D.h"

using namespace platform::quartz;

namespace {

// Validates descriptions of small layer animations, keeps them in a locked registry by name, and
// builds a new layer tree from one on request. The checks made at creation are what the tree
// builder relies on when it turns each keyframe track into an animation. Assets are shared as
// const, so a holder keeps its asset even after the name is replaced or the registry cleared.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const QXCaarAsset>> assets;   // Guarded by mutex.
};

Registry& registry()
{
    static Registry* instance = new Registry;   // Never destroyed: readers may run while the process exits.
    return *instance;
}

// makeLayerTree() treats every key path other than "opacity" as a scale, so a path added here
// needs its own case there.
bool animates(const std::string& keyPath)
{
    return keyPath == "opacity" || keyPath == "transform.scale";
}

} // namespace

QXCaarAsset::QXCaarAsset(PassKey, std::string name, CGSize size, double duration, std::vector<LayerSpec> layers,
    std::vector<Keyframes> keyframes)
    : m_name(std::move(name))
    , m_size(size)
    , m_duration(duration)
    , m_layers(std::move(layers))
    , m_keyframes(std::move(keyframes))
{
}

std::shared_ptr<const QXCaarAsset> QXCaarAsset::create(std::string name, CGSize size, double duration,
    std::vector<LayerSpec> layers, std::vector<Keyframes> keyframes)
{
    // The finiteness tests are needed besides the sign tests, because NaN <= 0 is false and
    // infinity is positive.
    if (!std::isfinite(duration) || duration <= 0 || !std::isfinite(size.width) || !std::isfinite(size.height)
        || size.width <= 0 || size.height <= 0)
        return nullptr;
    for (const Keyframes& track : keyframes) {
        const bool known = std::any_of(layers.begin(), layers.end(), [&](const LayerSpec& layer) { return layer.name == track.layerName; });
        if (!known || !animates(track.keyPath) || track.values.empty())
            return nullptr;
    }
    // make_shared needs a public constructor; the private PassKey still keeps callers outside the
    // class on this checked path.
    return std::make_shared<const QXCaarAsset>(PassKey{}, std::move(name), size, duration, std::move(layers), std::move(keyframes));
}

std::shared_ptr<Layer> QXCaarAsset::makeLayerTree() const
{
    auto root = Layer::create();
    root->setName(m_name);
    root->setFrame(CGRectMake(0, 0, m_size.width, m_size.height));
    root->setSpeed(0);
    // With speed 0 the offset is the tree's time, so a new tree first shows the end of the
    // animation. For a duration of 1.0 and scales 0.6, 1.2, 1.0 at key times 0, 0.5, 1, it starts
    // at 1.0, and an offset of 0.5 shows 1.2.
    root->setTimeOffset(m_duration);
    for (const LayerSpec& spec : m_layers) {
        auto layer = Layer::create();
        layer->setName(spec.name);
        layer->setFrame(spec.frame);
        layer->setBackgroundColor(spec.background);
        layer->setCornerRadius(spec.cornerRadius);
        layer->setOpacity(spec.opacity);
        for (size_t index = 0; index < m_keyframes.size(); ++index) {
            const Keyframes& track = m_keyframes[index];
            if (track.layerName != spec.name)
                continue;
            // Scales are animated through the whole "transform" property, so each number becomes a
            // matrix: 1.2 scales x and y by 1.2.
            auto animation = KeyframeAnimation::animationWithKeyPath(track.keyPath == "opacity" ? "opacity" : "transform");
            std::vector<AnimationValue> values;
            for (double value : track.values) {
                if (track.keyPath == "opacity")
                    values.emplace_back(value);
                else
                    values.emplace_back(CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(value, value)));
            }
            animation->setValues(std::move(values));
            animation->setKeyTimes(track.keyTimes);
            animation->setBeginTime(kCoreAnimBeginTimeAtZero);
            animation->setDuration(m_duration);
            // Filling both ways, together with staying attached after completion, keeps the first
            // and last values showing at the ends of the range, including the initial offset equal
            // to the duration.
            animation->setFillMode(FillMode::Both);
            animation->setRemovedOnCompletion(false);
            // The index keeps keys distinct: two scale tracks of one layer become
            // "transform.scale.0" and "transform.scale.1", where an equal key would replace the
            // earlier animation.
            layer->addAnimation(animation, track.keyPath + "." + std::to_string(index));
        }
        // Sublayers are appended, so later entries of m_layers lie above earlier ones.
        root->addSublayer(layer);
    }
    return root;
}

void QXCaarAsset::registerAsset(std::shared_ptr<const QXCaarAsset> asset)
{
    if (!asset)
        return;
    std::lock_guard lock(registry().mutex);
    // std::move is only a cast here, so asset->name() is read before the assignment empties the
    // pointer.
    registry().assets[asset->name()] = std::move(asset);
}

std::shared_ptr<const QXCaarAsset> QXCaarAsset::assetNamed(const std::string& name)
{
    std::lock_guard lock(registry().mutex);
    auto found = registry().assets.find(name);
    return found == registry().assets.end() ? nullptr : found->second;
}

void QXCaarAsset::removeAllAssetsForTesting()
{
    std::lock_guard lock(registry().mutex);
    registry().assets.clear();
}
