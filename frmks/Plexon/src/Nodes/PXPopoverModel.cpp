// PXPopoverModel: the popover's buttons and title over its node, and the node's presets for the presets list.
#include "PXPopoverModel.h"

#include "PXEditableLabel.h"
#include "PXNode.h"
#include "PXPopover.h"
#include "PXPresetsWindowController.h"
#include "QXElement.h"
#include "QXSelection.h"
#include "QXView.h"

#include "platform/Observation/NotificationCenter.h"

using platform::observation::AnyValue;

// Only stores its arguments. Observing and binding need a model already owned by a shared pointer,
// so initWithPopover() does the rest.
PXPopoverModel::PXPopoverModel(std::shared_ptr<PXPopover> popover, const std::shared_ptr<PXNode>& node)
    : m_popover(std::move(popover)), m_node(node)
{
}

std::shared_ptr<PXPopoverModel> PXPopoverModel::initWithPopover(std::shared_ptr<PXPopover> popover,
    const std::shared_ptr<PXNode>& node)
{
    std::shared_ptr<PXPopoverModel> model(new PXPopoverModel(std::move(popover), node));
    // Keys come before the views are attached, so the model already answers to its key names when
    // they are bound to it.
    model->registerKeys();
    // A commit of the popover's values is a commit of the node's.
    model->setSuperModel(node);
    if (model->m_popover) {
        vlAttachViewsToModel(*model->m_popover->qxContentView(), model);
        for (const auto& view : model->m_popover->stackedHeaderViews())
            vlAttachViewsToModel(*view, model);
    }
    if (node)
        node->addChangeObserver(*model);
    // The model owns this observer through m_keyObserver. A strong capture would make the model
    // keep itself alive, and its destructor would never run.
    std::weak_ptr<PXPopoverModel> weak = model;
    model->m_keyObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowDidBecomeKeyNotification, nullptr, nullptr,
        [weak](const platform::observation::Notification& notification) {
            auto self = weak.lock();
            if (!self || !notification.object)
                return;
            // The cast is unchecked and relies on this notification carrying a window as its
            // object. No object filter is given, so key changes of other windows arrive here too.
            auto key = std::static_pointer_cast<platform::appkit::Window>(notification.object);
            // At most one of the two calls acts: the first only when the popover itself became
            // key, the second only when some other window did.
            self->windowDidBecomeKey(key);
            self->handleKeyChanged(key);
        });
    return model;
}

PXPopoverModel::~PXPopoverModel()
{
    // The node was given a plain reference to this model, so it must let go of it before the model
    // is gone. If the node went first, there is nothing to remove.
    if (auto node = m_node.lock())
        node->removeObserver(*this);
}

void PXPopoverModel::registerKeys()
{
    setRegisteringClass("PXPopoverModel");
    registerKey("displayName", [this] { return displayName() ? AnyValue(*displayName()) : AnyValue(); },
        [this](const AnyValue& value) {
            const auto* text = value.get<std::string>();
            // A value that is not text clears the nickname, after which displayName() falls back
            // to the node's name.
            setDisplayName(text ? std::optional(*text) : std::nullopt);
            return true;
        });
    // The buttons for closing and detaching act on any write, whatever the value: the write itself
    // is the click.
    registerKey("closeBtn", [this] { return AnyValue(closeBtn()); }, [this](const AnyValue&) {
        setCloseBtn(Value());
        return true;
    });
    registerKey("detachBtn", [this] { return detachBtn() ? AnyValue(*detachBtn()) : AnyValue(); }, [this](const AnyValue&) {
        setDetachBtn(Value());
        return true;
    });
    registerKey("pinBtn", [this] { return pinBtn() ? AnyValue(*pinBtn()) : AnyValue(); }, [this](const AnyValue& value) {
        const auto* flag = value.get<bool>();
        const auto* number = value.get<int>();
        // Takes a bool or an int: true or 2 pins, false or 0 unpins, and a value of another type
        // counts as false.
        setPinBtn(flag ? *flag : number && *number != 0);
        return true;
    });
    // These two have no setter, since they only report the node's state.
    registerKey("isLocked", [this] { return AnyValue(isLocked()); });
    registerKey("isLoadingView", [this] { return AnyValue(isLoadingView()); });
}

void PXPopoverModel::setConfiguration(std::shared_ptr<const PXPopoverConfiguration> configuration)
{
    // Null stands for the default configuration, so m_configuration is never null. detachBtn() and
    // pinBtn() rely on that and use it unchecked.
    m_configuration = configuration ? std::move(configuration) : std::make_shared<PXPopoverConfiguration>();
    if (m_popover) {
        m_popover->setCanTearOff(m_configuration->canDetach());
        if (auto title = std::dynamic_pointer_cast<PXEditableLabel>(vlSubviewWithName(*m_popover->qxContentView(), "title")))
            title->setIsEditable(m_configuration->canRename());
    }
    // The button values are computed from the configuration on each read, so the bound views have
    // to be told to read them again.
    modelChanged();
}

std::optional<std::string> PXPopoverModel::displayName() const
{
    auto node = m_node.lock();
    if (!node)
        return std::nullopt;
    // The name is used only when the nickname is absent. With the node gone there is no name at
    // all, and presetName() turns that into an empty string.
    if (auto nickname = node->nickname())
        return nickname;
    return node->name();
}

void PXPopoverModel::setDisplayName(std::optional<std::string> name)
{
    if (auto node = m_node.lock())
        node->setNickname(std::move(name));
}

void PXPopoverModel::setCloseBtn(const Value&)
{
    if (m_popover)
        m_popover->performClose(this);
}

// Has three answers: none when detaching is not allowed, true while torn off, false otherwise,
// including when there is no popover.
std::optional<bool> PXPopoverModel::detachBtn() const
{
    if (!m_configuration->canDetach())
        return std::nullopt;
    return m_popover && m_popover->isTornOff();
}

void PXPopoverModel::setDetachBtn(const Value&)
{
    if (m_popover)
        m_popover->toggleTornOff();
}

std::optional<int> PXPopoverModel::pinBtn() const
{
    if (!m_configuration->canPin() || !m_popover)
        return std::nullopt;
    // A popover that can be torn off offers the pin only after it has left its node: attached
    // gives none, torn off 0, pinned 1. One that cannot be torn off gives 0 while attached, so it
    // can be pinned directly.
    if (m_popover->canTearOff() && m_popover->state() == QXPopover::kStateAttached)
        return std::nullopt;
    return m_popover->state() == QXPopover::kStatePinned ? 1 : 0;
}

void PXPopoverModel::setPinBtn(bool pinned)
{
    if (!m_popover)
        return;
    // Unpinning returns to the torn-off state if the popover may be torn off and is so. In the
    // other cases toggleTornOff() decides where it goes.
    if (pinned)
        m_popover->setState(QXPopover::kStatePinned);
    else if (m_popover->canTearOff() && m_popover->isTornOff())
        m_popover->setState(QXPopover::kStateTornOff);
    else
        m_popover->toggleTornOff();
}

bool PXPopoverModel::isLocked() const
{
    auto node = m_node.lock();
    return node && node->isLocked();
}

bool PXPopoverModel::isLoadingView() const
{
    auto node = m_node.lock();
    return node && node->isLoadingView();
}

// A change of the node is passed on as a change of this model, because the popover's views are
// bound to the model and not to the node.
void PXPopoverModel::modelDidChange(QXModelBase&)
{
    modelChanged();
}

std::shared_ptr<PXPreset> PXPopoverModel::presetWithCurrentValues()
{
    auto node = m_node.lock();
    return node ? node->preset() : nullptr;
}

void PXPopoverModel::applyPreset(const PXPreset& preset)
{
    if (auto node = m_node.lock())
        (void)node->updateFromPreset(preset);
}

void PXPopoverModel::editPreset(std::shared_ptr<PXPreset> preset, PXPresetsGroup& group)
{
    // Without a preset, the steps for selecting and editing are skipped and the window just opens
    // on the group.
    if (preset) {
        if (auto selection = group.selection()) {
            selection->selectAsAnchor(preset->uid());
            selection->setRevealUID(preset->uid());
        }
        // Editing takes the preset out of the selection again, so that none stays selected.
        preset->setIsEditing(true);
        modelChanged();
    }
    // Doubles as the mark that this model has opened the presets window: while it is null,
    // handleKeyChanged() leaves that window alone. The controller is shared, so the pointer is not
    // owned.
    m_presets = &PXPresetsWindowController::shared();
    // The group must be owned by a shared pointer. It is set before the window is shown, so the
    // window comes up with this group's title and content.
    m_presets->setPresetsGroup(std::static_pointer_cast<PXPresetsGroup>(group.shared_from_this()));
    m_presets->showWindow(nullptr);
}

void PXPopoverModel::windowDidBecomeKey(const std::shared_ptr<platform::appkit::Window>& key)
{
    if (m_popover && key == m_popover)
        PXPresetsWindowController::shared().setParentWindow(m_popover);
}

void PXPopoverModel::handleKeyChanged(const std::shared_ptr<platform::appkit::Window>& key)
{
    // A torn-off popover keeps its presets window open when the key window changes; only an
    // attached one closes it.
    if (!m_popover || m_popover->isTornOff())
        return;
    // A presets window that hangs on no parent stands alone and is not closed from here.
    if (!m_presets || !m_presets->parentWindow() || !m_presets->isWindowVisible())
        return;
    auto presets = m_presets->window();
    if (!presets || key == presets || key == m_popover)
        return;
    for (const auto& sheet : presets->sheets()) {
        if (sheet == key)
            return;
    }
    presets->close();
}

std::string PXPopoverModel::presetName() const
{
    return displayName().value_or(std::string());
}

std::vector<std::shared_ptr<PXPreset>> PXPopoverModel::defaultPresets() const
{
    std::vector<std::shared_ptr<PXPreset>> presets;
    auto node = m_node.lock();
    if (!node)
        return presets;
    // Each call builds new preset objects from the node's plists, so callers may change them
    // without affecting a later call.
    for (const Value& plist : node->defaultPresets()) {
        auto preset = PXPreset::initWithPlist(plist);
        preset->setIconMarkup(iconMarkupForValues(preset->values()));
        presets.push_back(std::move(preset));
    }
    return presets;
}

std::optional<std::filesystem::path> PXPopoverModel::userPresetsURL() const
{
    auto node = m_node.lock();
    return node ? node->userPresetsURL() : std::nullopt;
}

std::string PXPopoverModel::presetExtension() const
{
    auto node = m_node.lock();
    return node ? node->presetExtension() : std::string();
}

std::optional<std::string> PXPopoverModel::iconMarkupForValues(const Value& values) const
{
    auto node = m_node.lock();
    if (!node)
        return std::nullopt;
    // The scratch node is made at the first icon and reused for later ones, each call applying its
    // values to it. If making it fails, nothing is kept and the next call tries again.
    if (!m_markupModel) {
        auto made = node->descriptor()->createNode();
        if (!made)
            return std::nullopt;
        m_markupModel = *made;
    }
    // The values are wrapped in a temporary preset because a node takes them only in that form.
    PXPreset preset;
    preset.setValues(values);
    (void)m_markupModel->updateFromPreset(preset);
    return m_markupModel->presetIconMarkup();
}

void PXPopoverModel::detachPopover()
{
    if (!m_popover)
        return;
    // Mirrors the attaching in initWithPopover(), including the header views outside the content
    // tree. Until it runs, model and popover hold each other through the bound views, so dropping
    // the outside references frees neither.
    vlDetachViewsFromModel(*m_popover->qxContentView());
    for (const auto& view : m_popover->stackedHeaderViews())
        vlDetachViewsFromModel(*view);
}
