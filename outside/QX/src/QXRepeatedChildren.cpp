// QXRepeatedChildren: the template found in either shape of markup, and the children kept in step with the list.
#include "QXRepeatedChildren.h"

#include <algorithm>

#include "platform/Foundation/SystemLog.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXView.h"

namespace {

using ItemModels = std::vector<std::shared_ptr<QXModelBase>>;

// Brings a container's item children in line with a list of models, reusing views where it can.
// fromInfo settles the template and the key path; update reads the list, returns early when it
// matches the last one, and otherwise keeps, makes or unbinds views. m_items remembers between
// calls which model each view was made for. Views that are gone are unbound before the container
// gets its new children, and fresh ones are bound only after that.
ItemModels itemModelsIn(const std::shared_ptr<QXModelBase>& model, const std::string& keyPath)
{
    if (!model || keyPath.empty())
        return {};
    // Held: the value read is a temporary.
    const platform::observation::AnyValue value = model->valueForKeyPath(keyPath);
    const auto* models = value.get<ItemModels>();
    if (!models)
        return {};
    // Null entries are dropped, so a list of A, null, B counts as A, B.
    ItemModels present;
    std::copy_if(models->begin(), models->end(), std::back_inserter(present), [](const auto& item) { return item != nullptr; });
    return present;
}

std::string keyPathIn(const QXInfo& info, const char* key)
{
    const auto* path = info.objectForKey(key);
    return path && path->string() ? *path->string() : std::string();
}

} // namespace

// A template without a readable key path still gives an object; its empty path reads as an empty
// list.
std::unique_ptr<QXRepeatedChildren> QXRepeatedChildren::fromInfo(QXInfo& info)
{
    if (auto itemView = info.childInfoForKey("qxItemView"))
        return std::make_unique<QXRepeatedChildren>(std::move(itemView), keyPathIn(info, "qxItemsKey"));
    if (auto provider = info.childInfoForKey("qxChildProvider"))
        if (auto itemView = provider->childInfoForKey("itemView"))
            return std::make_unique<QXRepeatedChildren>(std::move(itemView), keyPathIn(*provider, "itemsKeyPath"));
    return nullptr;
}

QXRepeatedChildren::QXRepeatedChildren(std::shared_ptr<QXInfo> itemInfo, std::string itemsKeyPath)
    : m_itemInfo(std::move(itemInfo))
    , m_itemsKeyPath(std::move(itemsKeyPath))
{
}

QXRepeatedChildren::~QXRepeatedChildren() = default;

bool QXRepeatedChildren::update(QXView& container)
{
    const ItemModels models = itemModelsIn(container.vlHelper().model(), m_itemsKeyPath);
    // An expired model locks to null, which equals no entry of the list, so its item counts as a
    // change.
    const bool unchanged = models.size() == m_items.size()
        && std::equal(models.begin(), models.end(), m_items.begin(),
            [](const auto& model, const Item& item) { return item.model.lock() == model; });
    if (unchanged)
        return false;

    std::vector<Item> items;
    std::vector<size_t> fresh;
    for (const auto& model : models) {
        // Moving an item out leaves its view null, and the test of item.view stops a second match.
        // If the list holds A twice and one item for A exists, the first takes that view and the
        // second gets a new one.
        auto kept = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.view && item.model.lock() == model; });
        if (kept != m_items.end()) {
            items.push_back(std::move(*kept));
            continue;
        }
        auto made = vlObjectFromInfo<QXView>(m_itemInfo, "QXView");
        if (!made) {
            if (!m_reportedFailure)
                platform::foundation::systemLog("QXRepeatedChildren: no item view for " + m_itemsKeyPath + ": " + made.error().message);
            m_reportedFailure = true;
            // The model gets no entry in m_items, so a later update tries the template for it
            // again.
            continue;
        }
        // Positions are kept, not pointers, since items may reallocate as it grows; they stay
        // right once it is moved into m_items.
        fresh.push_back(items.size());
        items.push_back({model, std::move(made).value()});
    }
    for (const Item& gone : m_items)
        if (gone.view)
            vlDetachViewsFromModel(*gone.view);

    // The container's own markup children stay before the items.
    QXChildren children;
    for (const auto& subview : container.subviews()) {
        const bool wasItem = std::any_of(m_items.begin(), m_items.end(), [&](const Item& item) { return item.view == subview; });
        if (!wasItem)
            children.push_back(subview);
    }
    for (const Item& item : items)
        children.push_back(item.view);
    m_items = std::move(items);
    container.vlSetChildren(children);
    // Bound once in the tree, so that each reads its styles and window through the container.
    for (size_t index : fresh)
        vlAttachViewsToModel(*m_items[index].view, m_items[index].model.lock());
    container.vlTriggerLayout();
    return true;
}
