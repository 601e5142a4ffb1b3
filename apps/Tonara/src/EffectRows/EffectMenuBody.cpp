// The picker as a menu: one component per row, the filter field and hint as hosted rows, and the choice of an effect.
#include "EffectMenu.h"

#include "EffectMenuItem.h"
#include "EffectNSMenuItem.h"
#include "ForEachMenuItem.h"
#include "MWVoiceOver.h"
#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuMetrics.h"
#include "MenuSeparator.h"
#include "MenuState.h"
#include "PXNodeDescriptor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupView.h"
#include "QXSelection.h"
#include "TNAnimationStatus.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNQXEffectMenuSearchField.h"
#include "TNQXEffectMenuSearchModel.h"
#include "TNQXMainModel.h"
#include "WindowMode.h"
#include "platform/Dispatch/Queue.h"

namespace {

// The search row's height has to fit the field that searchFieldMarkup() builds: 30 high, with 5 of
// padding above and 5 below, gives 40. Change the two together.
constexpr double kSearchRowHeight = 40;
constexpr double kRowWidth = 320;

// The content node is made beforehand and captured by value, so each call of the closure hands
// back a copy of the same node. What changes in a hosted row comes through the bindings to its
// models; the favourites hint binds nothing and passes an empty list.
QXMarkupView hostedRow(std::vector<std::shared_ptr<QXModelBase>> models, double height, QXMarkupNode content)
{
    // Built with the models on the build stack, so that the markup's bindings find them.
    QXMarkupView markup(std::move(models), kRowWidth, height, [content = std::move(content)] { return std::vector<QXMarkupNode> {content}; });
    markup.initialWindowModeWidth = WindowMode::shared().currentWidth();
    return markup;
}

// Runs as the completion of the animation in select(). The source's selection is cleared before
// the new effect is selected, so that the effect does not join what was selected there before.
void revealAddedEffect(const std::shared_ptr<TNModelSource>& source, const std::shared_ptr<TNEffectModel>& effect)
{
    // The source is null when no effect of the old chain had one above it, as with an empty chain.
    // The new effect is still selected then.
    if (source) {
        if (std::shared_ptr<QXSelection> selection = source->selection())
            selection->clear();
    }
    if (std::shared_ptr<QXSelection> selection = effect->selection())
        selection->selectAsAnchor(effect->uid());
    // VoiceOver is asked about when the delay has passed, not when it starts. The effect is held
    // weakly, so the wait does not keep it alive, and an effect that is gone by then opens no
    // editor.
    platform::dispatch::Queue::main()->after(TNAnimationStatus::slowMotionDuration(), [weak = std::weak_ptr<TNEffectModel>(effect)] {
        if (MWIsVoiceOverActive())
            return;
        if (auto added = weak.lock())
            TNQXMainModel::sharedForMarkup().openEffectEditorFor(added);
    });
}

// Effects without a node or a descriptor never count as a match, so a chain made up of such
// effects checks no row.
bool chainHolds(const EffectModels& chain, const PXNodeDescriptor& descriptor)
{
    return std::any_of(chain.begin(), chain.end(), [&](const std::shared_ptr<TNEffectModel>& effect) {
        return effect->node() && effect->descriptor() && effect->descriptor()->isEqual(descriptor);
    });
}

} // namespace

AnyMenuView EffectMenu::body() const
{
    // Comes before the rows are built, because the field's markup names its view class through
    // QXClass().
    TNQXEffectMenuSearchField::registerClass();
    MenuState<std::shared_ptr<TNQXEffectMenuSearchModel>> state(m_searchModel);
    // The method is const, so the model held by the state goes into a copy of the menu. The rows
    // and their actions must come from this copy to share the model that visibleNodes() reads the
    // filter text from.
    EffectMenu picker = *this;
    picker.m_searchModel = state.wrappedValue();
    return ForEachMenuItem::of(picker.visibleNodes(), [&](const EffectListNode& node) { return picker.row(node); }).view();
}

// The order of the tests matters, because a node can carry several flags. What is left at the end,
// such as a vendor's group, goes to item().
AnyMenuView EffectMenu::row(const EffectListNode& node) const
{
    if (node.isSearchField) {
        MenuItemFields fields;
        fields.qxMarkup = hostedRow({m_searchModel}, kSearchRowHeight, searchFieldMarkup());
        // The field takes clicks and keys itself; the row has nothing to choose.
        fields.allowsDirectInteraction = true;
        return MenuItem(std::move(fields)).id(node.id).showStateColumn(false).showKeyEquivalentColumn(false).view();
    }
    // Must stay ahead of the header test: listNodes() makes the hint with header(), so it has
    // isHeader set too and would otherwise be drawn as a plain title.
    if (node.isFavoriteHint) {
        MenuItemFields fields;
        fields.qxMarkup = hostedRow({}, MenuMetrics::standardItemHeight(), favoritesHintMarkup(node));
        return MenuItem(std::move(fields)).id(node.id).showStateColumn(false).showKeyEquivalentColumn(false).view();
    }
    if (node.isHeader)
        return MenuHeader(node.title).id(node.id).view();
    if (node.isDivider)
        return MenuSeparator().id(node.id).view();
    if (node.descriptor) {
        // The action holds its own copy of the menu and the descriptor, since it runs after this
        // call has returned. The check mark is limited to uids with the built-in prefix and is
        // worked out from the chain as it is while the row is built.
        return EffectMenuItem(node.descriptor, [picker = *this, descriptor = node.descriptor]() -> platform::concurrency::Async<void> {
            picker.select(descriptor);
            co_return;
        })
            .id(node.id)
            .selected(node.descriptor->uid().starts_with(kBuiltInNodePrefix) && chainHolds(m_effects ? m_effects() : EffectModels(), *node.descriptor))
            .disabled(!node.isSelectable)
            .view();
    }
    return item(node);
}

// Builds the rows below the top level and calls itself for their children. Nodes sent here by
// row() have no descriptor, so the first branch serves the units inside a vendor's submenu. Unlike
// row(), it does not look at isSelectable.
AnyMenuView EffectMenu::item(const EffectListNode& node) const
{
    if (node.descriptor) {
        return EffectMenuItem(node.descriptor, [picker = *this, descriptor = node.descriptor]() -> platform::concurrency::Async<void> {
            picker.select(descriptor);
            co_return;
        })
            .id(node.id)
            .selected(node.descriptor->uid().starts_with(kBuiltInNodePrefix) && chainHolds(m_effects ? m_effects() : EffectModels(), *node.descriptor))
            .view();
    }
    MenuItemFields fields {.title = node.title};
    if (!node.children.empty()) {
        // The children are copied into the closure, so the submenu can be built after the node
        // list has gone.
        fields.subMenu = [picker = *this, children = node.children] {
            return ForEachMenuItem::of(children, [&](const EffectListNode& child) { return picker.item(child); }).view();
        };
    }
    return MenuItem(std::move(fields)).id(node.id).view();
}

void EffectMenu::select(const std::shared_ptr<PXNodeDescriptor>& descriptor) const
{
    if (!descriptor)
        return;
    std::shared_ptr<TNEffectModel> effect = TNEffectModel::makeEffect(descriptor);
    const EffectModels chain = m_effects ? m_effects() : EffectModels();
    std::shared_ptr<TNModelSource> source;
    // Takes the first effect whose super model is a TNModelSource. When none has one, the last
    // failed cast leaves the source null.
    for (const std::shared_ptr<TNEffectModel>& present : chain) {
        if ((source = std::dynamic_pointer_cast<TNModelSource>(present->superModel())))
            break;
    }
    if (effect) {
        platform::dispatch::Queue::main()->async([setEffects = m_setEffects, chain, effect, source] {
            // The change block borrows from the enclosing closure by reference. The completion
            // takes its own copies, because it may run after that closure has ended.
            TNAnimationStatus::runAnimation(
                [&] {
                    EffectModels appended = chain;
                    appended.push_back(effect);
                    if (setEffects)
                        setEffects(std::move(appended));
                },
                [effect, source] { revealAddedEffect(source, effect); });
        });
    }
    // Outside the test above, so a kind is noted even when makeEffect() gives no effect. Kinds the
    // menu lists as built in are left out by recordRecent() itself.
    recordRecent(*descriptor);
}

void EffectMenu::redrawMenuItems(const PXNodeDescriptor& descriptor)
{
    EffectNSMenuItem::redrawLiveItems(descriptor);
}
