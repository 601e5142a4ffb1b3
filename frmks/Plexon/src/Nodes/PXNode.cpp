/*
 * Ties a kind descriptor, an audio graph node and a key-value store into one model object, and
 * builds its popover and view on first request. Settings under "graphNode." go to the graph node,
 * and other keys are answered here or by a subclass. A change reported by the graph node is passed
 * on through modelChanged, while saving copies the graph node's config into the store and returns
 * the store's items. Restoring takes either a full stored form, recognised by its "descriptorUID",
 * or a partial config laid over the current one. The lazily built parts need a node already owned
 * by a shared_ptr.
 */
#include "PXNode.h"

#include "QXKeyValue.h"
#include "PXPopover.h"
#include "PXPopoverModel.h"

using platform::Error;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

Error nodeError(PXNodeError code, std::string message)
{
    return Error{PXNodeErrorDomain, static_cast<int64_t>(code), std::move(message)};
}

// The length is compared first, so a text shorter than the prefix is simply no match.
bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// The kinds of the store's own keys in a stored form.
bool storeValuesAreSound(const Dictionary& plist)
{
    // Only "descriptorUID" is required. The other three may be absent, but when present must have
    // the right kind; "preferGenericUI" may be a boolean or a number.
    const Value* uid = plist.find("descriptorUID");
    const Value* popover = plist.find("popover");
    const Value* nickname = plist.find("nickname");
    const Value* generic = plist.find("preferGenericUI");
    return uid && uid->isString() && (!popover || popover->isDictionary()) && (!nickname || nickname->isString())
        && (!generic || generic->isBoolean() || generic->isNumber());
}

} // namespace

// Both arguments must be non-null, since the constructor body uses them at once.
PXNode::PXNode(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode)
    : m_descriptor(std::move(descriptor)), m_graphNode(std::move(graphNode)), m_store(nullptr)
{
    observeGraphNode();
    // Set before the store has its owner: a new node announces nothing.
    m_store.setValue(Value(m_descriptor->uid()), "descriptorUID");
    m_store.setValue(Value(Dictionary()), "popover");
    // From here on the store has an owner, so the two initial values above must stay before this
    // call.
    m_store.setOwner(this);
}

PXNode::~PXNode()
{
    // The handler captures a plain pointer to this node, and the graph node is shared and may
    // outlive it, so the handler has to go first.
    m_graphNode->setChangeHandler(nullptr);
    // The bound view tree holds its model: unbinding lets both go with the node.
    if (m_viewModel)
        m_viewModel->detachView();
    if (m_popoverModel)
        m_popoverModel->detachPopover();
}

// Built on the first call and kept afterwards. A descriptor that yields no popover leaves the
// member null, so the next call asks again. Because of shared_from_this this can't be called from
// a constructor.
std::shared_ptr<PXPopover> PXNode::popover()
{
    if (!m_popover) {
        m_popover = m_descriptor->createPopover();
        if (m_popover) {
            m_popoverModel = PXPopoverModel::initWithPopover(m_popover, std::static_pointer_cast<PXNode>(shared_from_this()));
            // Hands over a configuration that was set before the popover existed; later ones reach
            // the model through setPopoverConfiguration.
            m_popoverModel->setConfiguration(m_popoverConfiguration);
        }
    }
    return m_popover;
}

void PXNode::setPopoverConfiguration(std::shared_ptr<const PXPopoverConfiguration> configuration)
{
    // A null argument becomes a default configuration, so the popover model is not handed null
    // from here.
    m_popoverConfiguration = configuration ? std::move(configuration) : std::make_shared<PXPopoverConfiguration>();
    if (m_popoverModel)
        m_popoverModel->setConfiguration(m_popoverConfiguration);
}

std::shared_ptr<QXView> PXNode::view()
{
    if (!m_view) {
        m_view = m_descriptor->createView();
        if (m_view)
            m_viewModel = PXViewModel::initWithView(m_view, std::static_pointer_cast<PXNode>(shared_from_this()));
    }
    return m_view;
}

void PXNode::observeGraphNode()
{
    // The key that changed is ignored: any change in the graph node counts as a change of the
    // whole model.
    m_graphNode->setChangeHandler([this](const std::string&) { modelChanged(); });
}

platform::Result<std::shared_ptr<PXNode>> PXNode::initWithArchive(const Value& plist)
{
    if (!plist.isDictionary())
        return nodeError(PXNodeError::NotADictionary, "A stored node must be a dictionary");
    const Value* uid = plist.find("descriptorUID");
    if (uid == nullptr || uid->string() == nullptr)
        return nodeError(PXNodeError::MissingDescriptorUID, "A stored node must name its kind under \"descriptorUID\"");
    auto descriptor = PXNodeDescriptor::descriptorFromUID(*uid->string());
    if (!descriptor)
        return nodeError(PXNodeError::UnknownKind, "No effect kind has the uid \"" + *uid->string() + "\"");
    auto node = descriptor->createNode();
    if (!node)
        return node.error();
    // The uid was checked above, so this takes the full-form branch of updateFromPlist and not the
    // partial one. On an error the new node is dropped.
    if (auto restored = (*node)->updateFromPlist(plist); !restored)
        return restored.error();
    return node;
}

void PXNode::setGraphNode(std::shared_ptr<WLNode> graphNode)
{
    // A graph node with the uid of the current one is not adopted; the present object and its
    // handler stay.
    if (!graphNode || graphNode->uid() == m_graphNode->uid())
        return;
    // The old graph node may still be held elsewhere, and would otherwise keep reporting its
    // changes to this node.
    m_graphNode->setChangeHandler(nullptr);
    m_graphNode = std::move(graphNode);
    observeGraphNode();
}

Value PXNode::saveToPlist() const
{
    // Parameter changes go straight to the graph node, so its config is copied into the store at
    // the moment of saving.
    m_store.setValue(m_graphNode->config(), "graphNode");
    return m_store.items();
}

platform::Result<void> PXNode::updateFromPlist(const Value& plist)
{
    const Dictionary* dictionary = plist.dictionary();
    if (dictionary == nullptr)
        return nodeError(PXNodeError::NotADictionary, "A stored node must be a dictionary");
    // Without a uid the dictionary is a partial config. Its entries replace those of the same key
    // and the rest stay: {a: 1, b: 2} updated with {b: 3} gives {a: 1, b: 3}.
    if (!dictionary->contains("descriptorUID")) {
        Dictionary config = *m_graphNode->config().dictionary();
        for (const auto& entry : *dictionary)
            config.set(entry.key, entry.value);
        if (auto updated = m_graphNode->updateFromConfig(config); !updated)
            return nodeError(PXNodeError::BadGraphNode, updated.error().message);
        return {};
    }
    if (!storeValuesAreSound(*dictionary))
        return nodeError(PXNodeError::MissingDescriptorUID, "A stored node's own values are of the wrong kinds");
    const Value* config = dictionary->find("graphNode");
    if (config == nullptr)
        return nodeError(PXNodeError::MissingGraphNode, "A stored node must hold its graph node under \"graphNode\"");
    // A separate graph node is made from the config first, so a bad config or a wrong class is
    // refused while the current graph node is still untouched.
    auto made = WLNode::createFromConfig(*config);
    if (!made)
        return nodeError(PXNodeError::BadGraphNode, made.error().message);
    if ((*made)->className() != m_graphNode->className())
        return nodeError(PXNodeError::MismatchedClasses,
            "A stored " + name() + " holds a graph node of the class " + (*made)->className() + " instead of " + m_graphNode->className());
    // If the uids match, the current graph node is kept and the new one discarded, which is why
    // the config is applied again below.
    setGraphNode(*made);
    if (auto updated = m_graphNode->updateFromConfig(*config); !updated)
        return nodeError(PXNodeError::BadGraphNode, updated.error().message);
    // The store comes last, so a form refused above leaves the nickname, popover state and other
    // stored values as they were.
    m_store.updateWithItems(*dictionary);
    return {};
}

std::optional<std::string> PXNode::nickname() const
{
    auto value = m_store.valueForKey("nickname");
    if (value && value->string())
        return *value->string();
    return std::nullopt;
}

void PXNode::setNickname(std::optional<std::string> nickname)
{
    m_store.setValue(nickname ? std::optional<Value>(Value(*nickname)) : std::nullopt, "nickname");
    modelChanged();
}

bool PXNode::preferGenericUI() const
{
    // Reads as false when the key is absent or its value has no boolean reading.
    auto value = m_store.valueForKey("preferGenericUI");
    return value && value->boolValue().value_or(false);
}

void PXNode::setPreferGenericUI(bool prefer)
{
    m_store.setValue(Value(prefer), "preferGenericUI");
}

Value PXNode::popoverState() const
{
    return m_store.valueForKey("popover").value_or(Value(Dictionary()));
}

void PXNode::setIsEnabled(bool enabled)
{
    // The graph node stores the opposite sense: enabled means not bypassed.
    m_graphNode->setBypass(!enabled);
    modelChanged();
}

void PXNode::setIsLocked(bool locked)
{
    // Kept in a member and not in the store, so saveToPlist does not write the lock.
    m_locked = locked;
    modelChanged();
}

std::optional<PXNodeParameter> PXNode::parameterForIdentifier(const std::string& identifier) const
{
    // The first match wins and is returned as a copy, so changing it does not alter the list.
    for (auto& parameter : parameters())
        if (parameter.identifier() == identifier)
            return parameter;
    return std::nullopt;
}

bool PXNode::setParameterValue(double value, const std::string& identifier)
{
    if (identifier.empty())
        return false;
    // Identifiers may come from automation: only a listed parameter's key
    // path is written, never a key path the caller names.
    auto parameter = parameterForIdentifier(identifier);
    // Callers give the value in the parameter's displayed scale, and the model holds it unscaled:
    // 50 with a scale of 100 is written as 0.5. A refused write returns before anything is
    // announced or committed.
    if (!parameter || !setValueAtKeyPath(Value(value / parameter->scale()), parameter->keyPath()))
        return false;
    modelChanged();
    commitModel();
    return true;
}

platform::Result<void> PXNode::updateFromPresetValues(const Value& values)
{
    if (!values.isDictionary())
        return nodeError(PXNodeError::NotADictionary, "A preset's values must be a dictionary");
    // Starts from the current config, so settings the preset doesn't name keep their values.
    Dictionary config = *m_graphNode->config().dictionary();
    for (const auto& entry : *values.dictionary())
        config.set(entry.key, entry.value);
    if (auto updated = m_graphNode->updateFromConfig(config); !updated)
        return nodeError(PXNodeError::BadGraphNode, updated.error().message);
    return {};
}

std::shared_ptr<PXPreset> PXNode::preset() const
{
    auto preset = std::make_shared<PXPreset>(presetTitle().value_or(""), m_graphNode->presetArchive());
    preset->setIconMarkup(presetIconMarkup());
    return preset;
}

std::optional<Value> PXNode::valueAtKeyPath(const std::string& keyPath) const
{
    // The prefix with its dot is 10 characters long, so "graphNode.gain" asks the graph node for
    // "gain". A bare "graphNode" has no dot and is treated as an own key.
    if (startsWith(keyPath, "graphNode."))
        return m_graphNode->valueForKey(keyPath.substr(10));
    return ownValueForKeyPath(keyPath);
}

bool PXNode::setValueAtKeyPath(const Value& value, const std::string& keyPath)
{
    if (startsWith(keyPath, "graphNode."))
        return m_graphNode->setValueForKey(keyPath.substr(10), value);
    return setOwnValueForKeyPath(value, keyPath);
}

platform::observation::AnyValue PXNode::valueForUndefinedKey(const std::string& key) const
{
    if (std::optional<Value> value = valueAtKeyPath(key))
        return platform::observation::AnyValue(*value);
    return QXModelObject::valueForUndefinedKey(key);
}

bool PXNode::setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key)
{
    // A value with no plist form, or one that setValueAtKeyPath refuses, falls through to the base
    // class.
    if (std::optional<Value> plist = QXPlistValue(value); plist && setValueAtKeyPath(*plist, key))
        return true;
    return QXModelObject::setValueForUndefinedKey(value, key);
}

// Subclasses add their keys by overriding this and calling it for the rest, as PXHeadphoneEQNode
// does. No value means the key is unknown or, for "nickname", that none is set.
std::optional<Value> PXNode::ownValueForKeyPath(const std::string& key) const
{
    if (key == "isEnabled")
        return Value(isEnabled());
    if (key == "isLocked")
        return Value(isLocked());
    if (key == "isProcessing")
        return Value(isProcessing());
    if (key == "isLoadingView")
        return Value(isLoadingView());
    if (key == "preferGenericUI")
        return Value(preferGenericUI());
    if (key == "name")
        return Value(name());
    if (key == "nickname")
        return nickname() ? std::optional<Value>(Value(*nickname())) : std::nullopt;
    return std::nullopt;
}

bool PXNode::setOwnValueForKeyPath(const Value& value, const std::string& key)
{
    if (key == "isEnabled" || key == "isLocked" || key == "preferGenericUI") {
        // Strings are ruled out before the conversion, so a text is refused whatever it says, and
        // the flag stays unchanged.
        auto flag = value.isString() ? std::nullopt : value.boolValue();
        if (!flag)
            return false;
        key == "isEnabled" ? setIsEnabled(*flag) : key == "isLocked" ? setIsLocked(*flag) : setPreferGenericUI(*flag);
        return true;
    }
    // A null value is not a string and is refused, so the nickname can't be cleared by this route;
    // setNickname with no value does that.
    if (key == "nickname" && value.string()) {
        setNickname(*value.string());
        return true;
    }
    // Keys that can only be read, such as "name" and "isProcessing", end here along with unknown
    // ones.
    return false;
}
