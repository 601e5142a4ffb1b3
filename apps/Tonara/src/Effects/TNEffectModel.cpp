// The effect over its node: creation, the attach steps, name and enabled flag, node errors, processing and life in the chain.
#include "TNEffectModel.h"

#include <mutex>
#include <utility>

#include "ModelUndoManager.h"
#include "PXAUNodeDescriptor.h"
#include "QXKeyValue.h"
#include "TNAudioUnitEffectModel.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEqualizerEffectModel.h"
#include "TNGraphNodeProcessing.h"
#include "TNHeadphoneEQModel.h"
#include "TNVolumeOverdriveEffectModel.h"
#include "QXSelection.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "TNPresetGroupList.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Gives every new effect a working node before its real kind is known, so the methods below use
// m_node without a null test. A missing volume kind stops at the check rather than leaving an
// effect without a node.
std::shared_ptr<PXNode> freshVolumeNode()
{
    auto descriptor = TNEffectDescriptor(kVolumeNodeUID);
    platform::check(descriptor != nullptr, "the volume kind ships with the node framework");
    auto node = descriptor->createNode();
    platform::check(node.ok(), "the volume kind makes its node");
    return *node;
}

} // namespace

void TNEffectModel::registerStorableClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = StorableClassRegistry::shared();
        // The base class is entered with no parent name; the effect classes after it name it as
        // theirs. A new effect class needs an entry here, or makeEffect() falls back to a plain
        // TNEffectModel.
        registry.add({kStorableClassName, "", [] { return std::make_shared<TNEffectModel>(); }, [] { return int64_t(1); }});
        registry.add({TNAudioUnitEffectModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNAudioUnitEffectModel>(); }, nullptr});
        registry.add({TNVolumeOverdriveEffectModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNVolumeOverdriveEffectModel>(); }, nullptr});
        registry.add({TNBalanceOrTNPanEffectModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNBalanceOrTNPanEffectModel>(); }, nullptr});
        registry.add({TNEqualizerEffectModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNEqualizerEffectModel>(); }, nullptr});
        registry.add({TNHeadphoneEQModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNHeadphoneEQModel>(); }, nullptr});
        TNPreset::registerStorableClasses();
        registry.add({HPEQProfile::kStorableClassName, TNPreset::kStorableClassName,
            [] { return std::make_shared<HPEQProfile>(); }, nullptr});
    });
}

const std::shared_ptr<TNEffectModel>& TNEffectModel::none()
{
    // One real effect with its own volume node, made on first use and never destroyed. Every call
    // returns the same pointer.
    static const auto& placeholder = *new std::shared_ptr<TNEffectModel>(std::make_shared<TNEffectModel>());
    return placeholder;
}

TNEffectModel::TNEffectModel() : m_node(freshVolumeNode()), m_presetGroup(TNPresetGroupList::noPresetGroup())
{
    // The editor's controller writes the row face's flags through "rowFace.…", and the row's anchor reads the controller.
    static std::once_flag throughRowFace;
    std::call_once(throughRowFace, [] { QXRegisterKeyPathOwner<TNQXEffectRowFace>(); });
    setRegisteringClass("TNEffectModel");
    // The row face is made on first read, not in the constructor: it takes shared_from_this(),
    // which works only once a shared_ptr owns the effect. The getter therefore calls rowFace()
    // before it reads the member.
    registerKey("rowFace", [this] {
        rowFace();
        return platform::observation::AnyValue(m_rowFace);
    });
    registerKey("popoverController", [this] {
        popoverController();
        return platform::observation::AnyValue(m_popoverController);
    });
    registerRowKeys();
}

void TNEffectModel::registerRowKeys()
{
    using platform::observation::AnyValue;
    // The setters announce their own changes (modelChanged), so the written keys notify manually.
    auto flag = [this](const char* key, bool (TNEffectModel::*get)() const, void (TNEffectModel::*set)(bool)) {
        registerKey(
            key, [this, get] { return AnyValue((this->*get)()); },
            [this, set](const AnyValue& value) {
                // A value of another type leaves the flag alone and reports failure: a string
                // written to "enabled" returns false and the setter is not called.
                const bool* written = value.get<bool>();
                if (written)
                    (this->*set)(*written);
                return written != nullptr;
            },
            false);
    };
    flag("enabled", &TNEffectModel::enabled, &TNEffectModel::setEnabled);
    flag("favorite", &TNEffectModel::favorite, &TNEffectModel::setFavorite);
    registerKey("name", [this] { return AnyValue(name()); });
    registerKey("nameStyles", [this] { return AnyValue(nameStyles()); });
    registerKey("nodeLoadingView", [this] { return AnyValue(nodeLoadingView()); });
    registerKey("nodeErrorVisible", [this] { return AnyValue(nodeErrorVisible()); });
    registerKey("nodeErrorMessage", [this] { return AnyValue(nodeErrorMessage()); });
    registerKey("presetSummary", [this] { return AnyValue(presetSummary()); });
    registerKey("presetManagerModel", [this] { return AnyValue(m_presetManagerModel); });
    // What the editor popover's header shows and hides by.
    registerKey("favoriteVisible", [this] { return AnyValue(favoriteVisible()); });
    registerKey("focusButtonVisible", [this] { return AnyValue(focusButtonVisible()); });
    // The cast only tests whether the super model is a host; what the key returns is the owning
    // pointer to the model itself, or null when the effect has no source.
    registerKey("sourceModel", [this] {
        auto holder = superModel();
        return AnyValue(dynamic_cast<TNEffectHost*>(holder.get()) ? holder : std::shared_ptr<QXModelBase>());
    });
}

TNEffectModel::~TNEffectModel()
{
    // The node is shared and can outlive the effect, so it must not keep this observer.
    if (m_node)
        m_node->removeObserver(*this);
}

// Call this on an effect already owned by a shared_ptr, since the callbacks set up from here hold
// it weakly. If the node cannot be made, the effect keeps the node it had, shows the kind's name
// and carries the error.
void TNEffectModel::initWithDescriptor(const std::shared_ptr<PXNodeDescriptor>& descriptor)
{
    if (!descriptor)
        return;
    setName(descriptor->name());
    auto node = descriptor->createNode();
    if (node.ok())
        setNode(*node);
    else
        nodeErroredWithError(node.error());
}

// Returns false and changes nothing for a null or unaccepted node. Otherwise the old node is
// released from observation before it is replaced, since afterwards there is no pointer left to
// unsubscribe through. Name, presets, defaults and validity are then all taken from the new node's
// kind.
bool TNEffectModel::setNode(std::shared_ptr<PXNode> node)
{
    if (!node || !acceptsNode(*node))
        return false;
    if (m_node)
        m_node->removeObserver(*this);
    m_node = std::move(node);
    setName(TNEffectDisplayName(*descriptor()));

    auto group = TNPresetGroupList::group(descriptor()->uid());
    if (group) {
        group->setQxBaseName(presetGroupName());
        // Only a group of another preset type is converted: the type is set first, then the
        // existing presets are migrated and the built-in ones loaded. A group already of this type
        // skips that work. With no group for the uid, the previous m_presetGroup stays.
        if (group->presetType() != presetType()) {
            group->setPresetType(presetType());
            group->migratePresetClasses();
            group->loadBuiltInPresets(true);
        }
        m_presetGroup = std::move(group);
    }
    // Taken before the observers are added, so the snapshot holds the node's settings as it
    // arrived.
    m_nodeDefaults = nodeArchiveDictionary();
    m_node->addChangeObserver(*this);
    m_node->addCommitObserver(*this);
    followValidity();
    return true;
}

// An archive that is not a dictionary reads as an empty one.
Dictionary TNEffectModel::nodeArchiveDictionary() const
{
    Value archive = m_node->archive();
    return archive.dictionary() ? *archive.dictionary() : Dictionary();
}

// Builds the defaults from a fresh node of the same kind, then puts the current graph node's uid
// in place of the fresh one. If the live uid is A and the fresh archive says B, the node is
// updated from defaults that say A, so it keeps its identity in the graph. A node that cannot be
// made leaves the settings untouched.
void TNEffectModel::resetNodeToDefaultsKeepingGraphNodeUID()
{
    auto fresh = descriptor()->createNode();
    if (!fresh.ok())
        return;
    Value archive = (*fresh)->archive();
    Dictionary defaults = archive.dictionary() ? *archive.dictionary() : Dictionary();
    const Value* graph = defaults.find("graphNode");
    Dictionary graphNode = graph && graph->dictionary() ? *graph->dictionary() : Dictionary();
    graphNode.set(Value(WLNodeUIDKey), Value(m_node->graphNode()->uid()));
    defaults.set(Value("graphNode"), Value(std::move(graphNode)));
    m_node->vlUpdateFromPlist(Value(std::move(defaults)));
}

void TNEffectModel::followValidity()
{
    // A new generation: deliveries of the subscription it replaces are dropped.
    m_descriptorCancellable.reset();
    // The counter's value is never read; only its lifetime matters. Replacing the pointer expires
    // the weak copies held by deliveries already queued for the former kind, so a late "invalid"
    // cannot mark the new node as failed.
    m_validityGeneration = std::make_shared<int>(0);
    std::weak_ptr<int> generation = m_validityGeneration;
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    std::shared_ptr<PXNodeDescriptor> kind = descriptor();
    auto deliver = [weak, generation](bool valid) {
        // Validity is handled in a later turn of the main queue even when it is known at once, so
        // setNode() finishes before validityChanged() runs.
        platform::dispatch::Queue::main()->async([weak, generation, valid] {
            auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock());
            if (effect && !generation.expired())
                effect->validityChanged(valid);
        });
    };
    if (auto observable = std::dynamic_pointer_cast<platform::observation::Observable>(kind)) {
        std::weak_ptr<PXNodeDescriptor> weakKind = kind;
        // Initial makes the observer report the present state as well as later changes, so an
        // observable kind needs no separate first delivery. A kind that is not observable gets the
        // single one in the else branch.
        m_descriptorCancellable = observable->observe("valid",
            platform::observation::Observable::Initial | platform::observation::Observable::New,
            [weakKind, deliver](const platform::observation::Observable::Change&) {
                if (auto described = weakKind.lock())
                    deliver(described->valid());
            });
    } else {
        deliver(kind->valid());
    }
}

void TNEffectModel::validityChanged(bool valid)
{
    if (valid) {
        // Dismissing the token does not clear m_nodeError here; the notification observed in
        // setNodeError() does.
        if (m_nodeError)
            m_nodeError->dismissError();
        return;
    }
    nodeErroredWithError(makeTextError("Audio Component \u201C" + name() + "\u201D not found"));
}

// Clearing a name restores the kind's display name: an overdrive effect renamed from "Boost" to ""
// ends as "Volume Overdrive". The name is read back after the set, and the comparison with the old
// one skips a set that changed nothing.
void TNEffectModel::setName(std::string name)
{
    const std::string old = this->name();
    m_name.set(std::move(name), *this);
    const std::string now = this->name();
    if (now != old && now.empty())
        m_name.set(TNEffectDisplayName(*descriptor()), *this);
}

void TNEffectModel::setEnabled(bool enabled)
{
    const bool old = this->enabled();
    m_enabled.set(enabled, *this);
    const bool now = this->enabled();
    // The node is written only when its own flag differs, which spares a needless change when the
    // node already agrees.
    if (now != old && m_node->isEnabled() != now)
        m_node->setIsEnabled(now);
}

TNEffectHost* TNEffectModel::sourceModel() const
{
    return dynamic_cast<TNEffectHost*>(superModel().get());
}

// An effect without a source is not bypassed.
bool TNEffectModel::effectsBypassed() const
{
    TNEffectHost* source = sourceModel();
    return source && source->disableEffects();
}

void TNEffectModel::nodeErroredWithError(const platform::Error& error)
{
    // Errors are matched by message, so two effects reporting the same text share one token and
    // one entry in the error window. An effect that already holds the token does nothing more.
    for (const auto& token : MWErrorWindow::shared()->tokens()) {
        if (token->error().message != error.message)
            continue;
        if (token != m_nodeError)
            setNodeError(token);
        return;
    }
    setNodeError(MWErrorWindow::shared()->registerError(error));
}

void TNEffectModel::setNodeError(std::shared_ptr<MWErrorToken> token)
{
    // The observation of the old token ends before the new token is stored, so each effect follows
    // at most one token. Passing null clears the error and leaves nothing observed.
    m_nodeErrorCancellable.reset();
    m_nodeError = std::move(token);
    if (m_nodeError) {
        std::weak_ptr<QXModelBase> weak = weak_from_this();
        m_nodeErrorCancellable = platform::observation::NotificationCenter::defaultCenter().addObserver(
            MWErrorTokenDidDismissNotification, m_nodeError.get(), platform::dispatch::Queue::main(),
            [weak](const platform::observation::Notification& notification) {
                auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock());
                // The delivery is queued, so the effect may be gone or hold another token by now;
                // a dismissal of a former token must not clear the current error.
                if (!effect || notification.object.get() != effect->m_nodeError.get())
                    return;
                effect->setNodeError(nullptr);
                effect->nodeErrorDismissed();
            });
    }
    refreshSourceBadge();
    postChangeLater();
}

void TNEffectModel::refreshSourceBadge()
{
    if (TNEffectHost* source = sourceModel())
        source->refreshFXBadge();
}

// Announces the change in a later main queue turn, so observers do not run inside the caller's
// update. The weak pointer lets an effect released meanwhile go without a notice.
void TNEffectModel::postChangeLater()
{
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak] {
        if (auto effect = weak.lock())
            effect->modelChanged();
    });
}

bool TNEffectModel::processing() const
{
    return enabled() && !effectsBypassed() && TNNodeIsProcessing(*m_node) && !m_nodeError;
}

void TNEffectModel::settingsDidChange(const Value& archive)
{
    (void)archive;
    const bool now = processing();
    // The badge is recomputed only when processing starts or stops. Dragging a slider on a running
    // effect sends many changes, yet processing stays true and the source is not asked again.
    if (now == m_wasProcessing)
        return;
    m_wasProcessing = now;
    refreshSourceBadge();
}

// A change is passed on as modelChanged() and a commit, below, as commitModel(), so listeners can
// tell a passing edit from a finished one. Both ignore models other than the present node.
void TNEffectModel::modelDidChange(QXModelBase& model)
{
    if (&model != m_node.get())
        return;
    settingsDidChange(m_node->archive());
    modelChanged();
}

void TNEffectModel::modelDidCommit(QXModelBase& model)
{
    if (&model != m_node.get())
        return;
    settingsDidChange(m_node->archive());
    commitModel();
}

void TNEffectModel::setupObservers()
{
    // Removed first so that calling this twice, or after setNode(), does not subscribe the effect
    // twice.
    m_node->removeObserver(*this);
    m_node->addChangeObserver(*this);
    m_node->addCommitObserver(*this);
}

void TNEffectModel::stopObservers()
{
    // Undo actions go first, both the effect's own and those of its bridge, so that no later undo
    // reaches an effect that has left the chain.
    sharedModelUndoManager().removeAllActionsWithTarget(this);
    if (m_undoBridge)
        sharedModelUndoManager().removeAllActionsWithTarget(m_undoBridge.get());
    if (TNEffectEditorHost::installed())
        closeEditor();
    if (m_popoverController) {
        m_popoverController->invalidate();
        m_popoverController.reset();
    }
    m_node->removeObserver(*this);
    if (auto tree = selection())
        tree->removeUID(uid());
}

void TNEffectModel::didAddToSuperModel()
{
    QXModelTree::didAddToSuperModel();
    didAddToParent();
    // Comes after the base class step because the badge is reached through the super model, which
    // is the source the effect has just joined.
    refreshSourceBadge();
}

void TNEffectModel::willRemoveFromSuperModel()
{
    // Runs ahead of the base class step, while the selection tree can still be asked to drop this
    // uid.
    stopObservers();
    QXModelTree::willRemoveFromSuperModel();
}

bool TNEffectModel::keepAlive() const
{
    // Reads m_rowFace directly, as styles() does, so that merely asking does not create a row
    // face. No face means no popover was presented through it.
    if (m_rowFace && m_rowFace->popoverPresented())
        return true;
    return TNEffectKindIsKeptAlive(descriptor()->uid());
}

bool TNEffectModel::matchesDescriptor(const PXNodeDescriptor& other) const
{
    return !descriptor()->isEqual(other);
}

TNQXEffectRowFace& TNEffectModel::rowFace()
{
    if (!m_rowFace)
        m_rowFace = std::make_shared<TNQXEffectRowFace>(shared_from_this());
    return *m_rowFace;
}

bool TNEffectModel::popoverAttached()
{
    return rowFace().popoverPresented() && !rowFace().popoverPinned();
}

bool TNEffectModel::focusVisible()
{
    return sourceModel() && rowFace().popoverPinned();
}

bool TNEffectModel::focusButtonVisible()
{
    return sourceModel() && rowFace().popoverPinned() && !rowFace().editingName();
}

// Styles add up: a disabled effect with a visible error gets both "error" and "effectBypassed".
// Its own switch and the source's bypass give the same style.
std::vector<std::string> TNEffectModel::nameStyles() const
{
    std::vector<std::string> styles;
    if (nodeErrorVisible())
        styles.push_back("error");
    if (!enabled() || effectsBypassed())
        styles.push_back("effectBypassed");
    return styles;
}

std::vector<std::string> TNEffectModel::styles() const
{
    std::vector<std::string> styles = QXModelTree::styles();
    styles.push_back("effectCard");
    if (m_rowFace && m_rowFace->popoverPresented() && !m_rowFace->popoverPinned())
        styles.push_back("popoverAttached");
    if (!enabled() || effectsBypassed())
        styles.push_back("effectBypassed");
    if (TNEffectHost* source = sourceModel(); source && source->rowDrawsSelected())
        styles.push_back("parentSelected");
    return styles;
}

// All effects share this manager, which is why stopObservers() removes actions by target instead
// of clearing it.
platform::undo::UndoManager* TNEffectModel::undoManager() const
{
    return &sharedModelUndoManager();
}

void TNEffectModel::presetManagerTakenOver()
{
    rowFace().setPresetManagerPresented(false);
}

void TNEffectModel::setPresetManagerModel(std::shared_ptr<TNQXPresetManagerModel> model, std::function<void()> finish)
{
    // A finish still held from an earlier manager is replaced without being run;
    // finishPresetManagerModel() is what runs it.
    m_presetManagerModel = std::move(model);
    m_finishPresetManager = std::move(finish);
}

void TNEffectModel::finishPresetManagerModel()
{
    // Taken first: the finish may close the manager again, which finds nothing left to do.
    std::function<void()> finish = std::exchange(m_finishPresetManager, nullptr);
    // The local keeps the manager alive until the finish has returned, although the member is
    // already empty.
    std::shared_ptr<TNQXPresetManagerModel> manager = std::exchange(m_presetManagerModel, nullptr);
    if (finish)
        finish();
}

std::optional<TNQXReorderPosition> TNEffectModel::reorderPosition() const
{
    // The owning pointer keeps the source alive while its deferred effects load. An effect outside
    // a source has no position.
    std::shared_ptr<QXModelBase> parent = superModel();
    auto* source = dynamic_cast<TNEffectHost*>(parent.get());
    if (!source)
        return std::nullopt;
    // A position among the effects shown counts the ones still kept back too.
    if (platform::dispatch::isMainThread())
        source->loadDeferredEffects();
    // Loading is done on the main thread only; elsewhere the position counts just the effects
    // already loaded. With two loaded and three kept back, the main thread counts among five.
    return TNQXReorderPosition::of(this, source->currentEffects());
}
