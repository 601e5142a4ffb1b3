// The effect's editor popover: its controller, the remembered state, showing and hiding; and removal from the source.
#include "TNEffectModel.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "ModelUndoManager.h"
#include "QXSelection.h"
#include "TNVoiceOver.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Undo/UndoManager.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Builds the editor's popover controller, turns the editor's state into a record and back, and
// takes effects out of their source's chain. The presented and pinned flags live in the row face,
// and the controller is tied to them by key path, so openEditor and closeEditor only change flags.
// A recorded position passes through the small text and rectangle helpers on its way to or from
// the controller. Removal rebuilds the source's whole chain, then moves the selection to a
// neighbour.
constexpr int kEffectEditorOrientation = 4;

// %g keeps six significant digits and drops trailing zeros, so 120.5 and 64 become "{120.5, 64}",
// a form parsePoint can read back.
std::string pointText(double x, double y)
{
    char text[96];
    std::snprintf(text, sizeof text, "{%g, %g}", x, y);
    return text;
}

// "{x, y}"; none for anything else.
std::optional<CGPoint> parsePoint(const std::string& text)
{
    double x = 0, y = 0;
    char close = 0;
    // The closing brace is read as a third conversion: "{1, 2" yields only two and is refused, and
    // "{1, 2]" yields three but fails the brace check.
    if (std::sscanf(text.c_str(), " {%lf ,%lf %c", &x, &y, &close) != 3 || close != '}')
        return std::nullopt;
    return CGPoint{x, y};
}

Dictionary rectDictionary(CGRect rect)
{
    return Dictionary{{"X", Value(rect.origin.x)}, {"Y", Value(rect.origin.y)}, {"Width", Value(rect.size.width)},
        {"Height", Value(rect.size.height)}};
}

std::optional<CGRect> rectFromDictionary(const Value* value)
{
    const Dictionary* fields = value ? value->dictionary() : nullptr;
    if (!fields)
        return std::nullopt;
    double numbers[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const Value* number = fields->find(keys[i]);
        // One missing or mistyped field refuses the whole rectangle. Booleans are excluded by name
        // so that true is not taken for a coordinate.
        if (!number || !number->isNumber() || number->isBoolean())
            return std::nullopt;
        numbers[i] = number->doubleValue().value_or(0);
    }
    return CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace

QXMarkupPopoverController& TNEffectModel::popoverController()
{
    if (m_popoverController)
        return *m_popoverController;
    // The effect owns the controller and the controller keeps these closures, so a strong pointer
    // in them would form a cycle and neither would be freed.
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    // The content is built by the effect rows above, which fill the maker at start-up.
    m_popoverController = QXMarkupPopoverController::make(shared_from_this(), "rowFace.popoverPresented",
        "rowFace.popoverPinned", kEffectEditorOrientation, QXPopoverStyle::solidWindow(),
        TNEffectRowMarkupMakers::closure(&TNEffectRowMarkupMakers::editorPopover));
    QXMarkupPopoverController& controller = *m_popoverController;
    controller.setGenieFallbackTarget([weak]() -> std::optional<TNGenieTarget> {
        auto effect = weak.lock();
        auto source = effect ? effect->superModel() : nullptr;
        // Gone, or outside a source: the controller's target for no source.
        const bool inSource = source && dynamic_cast<TNEffectHost*>(source.get());
        return TNGenieTargets::genieTarget(inSource ? source.get() : nullptr);
    });
    controller.setAccessibilityTitle([weak]() -> std::optional<std::string> {
        auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock());
        if (!effect)
            return std::nullopt;
        return effect->name();
    });
    controller.setContentResizes(true);
    controller.setUsesAppKitTabOrder(true);
    return controller;
}

Dictionary TNEffectModel::popoverStateRecord(const StorageContexts& contexts) const
{
    // Reads the member directly, because this method is const and rowFace() is not. Without a row
    // face both flags are false.
    const bool pinned = m_rowFace && m_rowFace->popoverPinned();
    const bool presented = m_rowFace && m_rowFace->popoverPresented();
    // In these three contexts an open but unpinned editor is recorded as not shown, so merely
    // opening one leaves the record unchanged. A pinned open editor is recorded as shown in every
    // context.
    const bool storing = contexts.contains(StorageContext::Kind::store) || contexts.contains(StorageContext::Kind::quickConfig)
        || contexts.contains(StorageContext::Kind::isModifiedCheck);
    std::optional<CGPoint> origin;
    if (pinned && m_popoverController) {
        if (std::optional<std::string> position = m_popoverController->savedBodyPosition())
            origin = parsePoint(*position);
    }
    // Only a pinned editor with a readable saved position has an origin. Otherwise the frame is
    // all zeros, which applyPopoverState takes as no position.
    const CGPoint at = origin.value_or(CGPointZero);
    return Dictionary{{"type", Value(kPopoverStateType)}, {"uuid", Value(uid())}, {"version", Value(int64_t(1))},
        {"frame", Value(rectDictionary(CGRectMake(at.x, at.y, 0, 0)))},
        {"contentSize", Value(Dictionary{{"Width", Value(0.0)}, {"Height", Value(0.0)}})}, {"isPinned", Value(pinned)},
        {"isShown", Value(presented && (pinned || !storing))}};
}

// A missing or false "isShown", or a kind without an editor, closes an open editor and unpins it.
// If none is open, nothing changes and the recorded pinned flag is not applied.
void TNEffectModel::applyPopoverState(const Dictionary& state)
{
    const Value* shown = state.find("isShown");
    if (shown && shown->boolValue().value_or(false) && hasPopover()) {
        const Value* pinnedValue = state.find("isPinned");
        const bool pinned = pinnedValue && pinnedValue->boolValue() ? *pinnedValue->boolValue() : false;
        rowFace().setPopoverPinned(pinned);
        if (std::optional<CGRect> frame = rectFromDictionary(state.find("frame")); pinned && frame && *frame != CGRectZero) {
            // The position restored is the left edge and the larger y edge: x 40, y 100, width
            // 200, height 300 gives "{40, 400}". Frames written by popoverStateRecord have no
            // height, so their y comes back as it was.
            const CGRect standard = CGRectStandardize(*frame);
            popoverController().restoreBodyPosition(pointText(CGRectGetMinX(standard), CGRectGetMaxY(standard)));
        }
        std::weak_ptr<QXModelBase> weak = weak_from_this();
        // The conditions are tested when the block runs, not now: an effect that joins a source in
        // the meantime still opens, while one that is gone, outside a source or already open is
        // left alone.
        platform::dispatch::Queue::main()->async([weak] {
            auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock());
            if (effect && effect->sourceModel() && !effect->rowFace().popoverPresented())
                effect->rowFace().setPopoverPresented(true);
        });
        return;
    }
    if (rowFace().popoverPresented())
        closeEditor();
}

void TNEffectModel::showPopover()
{
    // The host decides how the editor comes up, and its answer is dropped. openEditor sets the
    // flag without going through the host.
    if (hasPopover())
        (void)TNEffectEditorHost::open(self());
}

void TNEffectModel::hidePopover()
{
    if (TNEffectEditorHost::installed())
        closeEditor();
}

bool TNEffectModel::openEditor()
{
    if (!hasPopover())
        return false;
    rowFace().setPopoverPresented(true);
    return true;
}

void TNEffectModel::closeNonPinnedPopover(bool animated)
{
    if (rowFace().popoverPinned() || !rowFace().popoverPresented())
        return;
    if (animated) {
        rowFace().setPopoverPresented(false);
        return;
    }
    // The flag is changed inside the controller's call so that the hiding it causes runs without
    // animation.
    popoverController().withoutHideAnimation([this] { rowFace().setPopoverPresented(false); });
}

void TNEffectModel::closeEditor()
{
    rowFace().setPopoverPresented(false);
    rowFace().setPopoverPinned(false);
}

void TNEffectModel::removeFromParent()
{
    removeFromParentWithBatch({self()}, true);
}

// This effect need not be in a source itself: the first listed effect that has one supplies it.
// Without any source nothing happens.
void TNEffectModel::removeFromParentWithBatch(const TNEffectList& batch, bool announce)
{
    TNEffectList listed;
    std::unordered_set<const TNEffectModel*> seen;
    // Nulls and repeats are dropped in order, so each effect is named once. The same set later
    // decides which effects leave the chain.
    for (const auto& effect : batch) {
        if (effect && seen.insert(effect.get()).second)
            listed.push_back(effect);
    }
    if (listed.empty())
        return;
    // Held as a shared pointer to the end: once setEffects has taken the effects out, their super
    // model can no longer be relied on to reach the source for the selection.
    std::shared_ptr<QXModelBase> host = sourceModel() ? superModel() : nullptr;
    for (size_t i = 0; !host && i < listed.size(); ++i) {
        if (listed[i]->sourceModel())
            host = listed[i]->superModel();
    }
    auto* source = dynamic_cast<TNEffectHost*>(host.get());
    if (!source)
        return;
    // Must come before the chain is read. setEffects replaces the whole chain, so effects still
    // held back would be missing from the new one.
    source->loadDeferredEffects();

    TNEffectList old = source->currentEffects();
    TNEffectList chain;
    std::optional<size_t> firstRemoved;
    for (size_t i = 0; i < old.size(); ++i) {
        if (seen.contains(old[i].get())) {
            if (!firstRemoved)
                firstRemoved = i;
        } else {
            chain.push_back(old[i]);
        }
    }
    std::shared_ptr<TNEffectModel> next;
    // The index of the first removed effect is also where its follower lands in the new chain.
    // Removing B and C from A, B, C, D gives index 1 in A, D, so D is next; removing D gives index
    // 3, past the end, so C is taken.
    if (!chain.empty())
        next = firstRemoved && *firstRemoved < chain.size() ? chain[*firstRemoved] : chain.back();
    std::vector<std::string> names;
    for (const auto& effect : listed)
        names.push_back(effect->name());
    const std::string subject = TNAnnouncementSubject(names, "effects");
    // The name goes to the step this removal opens, and only to it: outside a
    // group of its own it would rename whatever step was closed last.
    platform::undo::UndoManager& undo = sharedModelUndoManager();
    undo.beginUndoGrouping();
    source->setEffects(chain);
    undo.setActionName("Remove " + subject);
    undo.endUndoGrouping();

    platform::dispatch::Queue::main()->async([] { QXKeyViewLoops::recalculateForVisibleWindows(); });
    if (announce)
        TNAnnounceForVoiceOver("Removed " + subject, 50, kRemovalAnnouncementDelay);
    // The neighbour is selected quietly: its pinned editor, if any, is not brought forward.
    QXMarkupPopoverController::selectQuietly([&] {
        // When the chain is now empty, the selection falls back to the source itself.
        if (auto tree = host->selection()) {
            if (next) {
                tree->selectAsAnchor(next->uid());
            } else {
                tree->clear();
                tree->selectAsAnchor(host->uid());
            }
        }
    });
}
