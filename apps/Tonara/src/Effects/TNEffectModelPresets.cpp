// The effect's preset settings and current preset, its icon, the favourite flag and the parameters Shortcuts sees.
#include "TNEffectModel.h"

#include "TNEffectFavorites.h"
#include "TNPresetIcon.h"
#include "WLAudioUnitNode.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"

using platform::concurrency::Async;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Reads and writes an effect's node as preset settings and as single parameters, and keeps the
// favourite flag in step with the shared favourites. Preset values come from the graph node's
// archive and go back through the node, with the unit's uuid removed both ways. The current preset
// is worked out anew from those values at each request, and the summary and icon build on it.
// Asynchronous work holds the effect weakly and hops to the main actor before touching it.
Async<void> setParameterOnMain(std::weak_ptr<QXModelBase> weak, std::string identifier, double value)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    if (auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock()))
        (void)effect->node()->setParameterValue(value, identifier);
}

Async<void> onMain()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// The effect's own wait, then the completion on the main actor; the effect is not kept while waiting.
Async<void> waitThen(std::weak_ptr<QXModelBase> weak, std::function<void()> completion)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    if (auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock())) {
        // A virtual call, so a subclass that has something to wait for supplies its own wait.
        Async<void> wait = effect->waitForParameters();
        effect.reset();
        co_await std::move(wait);
    }
    // The awaited work may have resumed elsewhere, hence the second hop. The completion also runs
    // when the effect is already gone, so a caller is not left waiting.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    if (completion)
        completion();
}

EffectParameterEntity entityFor(const std::string& effectUID, const PXNodeParameter& parameter)
{
    return EffectParameterEntity{{1, effectUID, parameter.identifier()}, parameter.name(), parameter.value(),
        parameter.minValue(), parameter.maxValue(), parameter.unit()};
}

} // namespace

Dictionary TNEffectModel::presetSettings() const
{
    Value archive = m_node->graphNode()->presetArchive();
    Dictionary settings = archive.dictionary() ? *archive.dictionary() : Dictionary();
    // The uuid belongs to one unit instance; left in, it would make equal settings of two effects
    // differ when compared with presets.
    settings.remove(Value(WLAudioUnitNodeAudioUnitUUIDKey));
    return settings;
}

void TNEffectModel::setPresetSettings(const Dictionary& settings)
{
    // Empty settings leave the node as it is rather than clearing it.
    if (settings.empty())
        return;
    Dictionary taken = settings;
    taken.remove(Value(WLAudioUnitNodeAudioUnitUUIDKey));
    m_node->vlUpdateFromPlist(Value(std::move(taken)));
}

std::shared_ptr<TNPreset> TNEffectModel::currentPreset()
{
    return presetGroup()->currentPreset(presetSettings(), m_manualPreset);
}

std::string TNEffectModel::presetSummary()
{
    auto preset = currentPreset();
    return preset ? preset->name() : std::string();
}

std::optional<platform::graphics::Image> TNEffectModel::presetIconImage()
{
    auto preset = currentPreset();
    if (!preset)
        return std::nullopt;
    // The leading :: is needed because this method's own name hides the free function.
    return ::presetIconImage(*preset, kPresetIconSlot);
}

void TNEffectModel::setFavorite(bool favorite)
{
    if (!m_favorite.set(favorite, *this))
        return;
    // Toggling flips the shared state, so it runs only when the two disagree. If another effect of
    // the kind already made it a favourite, toggling here would undo that.
    if (TNEffectFavorites::isFavorite(descriptor()->uid()) != this->favorite())
        TNEffectFavorites::toggleFavorite(descriptor());
}

std::vector<EffectParameterEntity> TNEffectModel::parameterEntities() const
{
    std::vector<EffectParameterEntity> entities;
    for (const PXNodeParameter& parameter : m_node->parameters())
        entities.push_back(entityFor(uid(), parameter));
    return entities;
}

std::optional<EffectParameterEntity> TNEffectModel::parameter(const std::string& identifier) const
{
    if (std::optional<PXNodeParameter> found = m_node->parameterForIdentifier(identifier))
        return entityFor(uid(), *found);
    // parameterEntities is virtual, so this search also finds entities a subclass adds beyond the
    // node's own parameters.
    for (const EffectParameterEntity& entity : parameterEntities()) {
        if (entity.id.parameter == identifier)
            return entity;
    }
    return std::nullopt;
}

Async<void> TNEffectModel::setParameter(EffectParameterEntity entity, double value)
{
    // Only the identifier is taken from the entity; its stored value and limits play no part here.
    return setParameterOnMain(weak_from_this(), entity.id.parameter, value);
}

Async<void> TNEffectModel::waitForParameters()
{
    return onMain();
}

void TNEffectModel::waitForParameters(std::function<void()> completion)
{
    (void)platform::concurrency::runTask(waitThen, weak_from_this(), std::move(completion));
}
