// QXRepeatedChildren: a container's children made from one item template, one for each model of the list a key
// of the container's model holds, each bound to its model.
#pragma once

// Main queue only. A container's info names the template and the key in one
// of two shapes: finalised markup's "qxItemView" and "qxItemsKey", else
// compiled markup's "qxChildProvider" {"itemView": …, "itemsKeyPath": …}.
// update() reads the list (a std::vector<std::shared_ptr<QXModelBase>>
// under the key path; anything else counts as an empty list), keeps the
// child of a model it showed before, makes one from the template for each
// new model and lets the others go, unbound. The children follow the
// container's own markup children, in the list's order, and the container's
// host lays them out again. An item the template cannot make a view for gets
// no child and the failure goes to the system log once per template.
//
//     auto items = QXRepeatedChildren::fromInfo(info);       // none: the info has no template
//     if (items && items->update(container)) { /* rows made, bound, laid out */ }

#include <memory>
#include <string>
#include <vector>

class QXInfo;
class QXModelBase;
class QXView;

class QXRepeatedChildren {
public:
    // The template and key `info` names, or none.
    static std::unique_ptr<QXRepeatedChildren> fromInfo(QXInfo& info);

    QXRepeatedChildren(std::shared_ptr<QXInfo> itemInfo, std::string itemsKeyPath);
    ~QXRepeatedChildren();
    QXRepeatedChildren(const QXRepeatedChildren&) = delete;
    QXRepeatedChildren& operator=(const QXRepeatedChildren&) = delete;

    const std::string& itemsKeyPath() const { return m_itemsKeyPath; }

    // Brings `container`'s item children in line with the list in its
    // element's model; true when they changed.
    bool update(QXView& container);

    struct Item {
        std::weak_ptr<QXModelBase> model;
        std::shared_ptr<QXView> view;
    };
    const std::vector<Item>& items() const { return m_items; }

private:
    std::shared_ptr<QXInfo> m_itemInfo;
    std::string m_itemsKeyPath;
    std::vector<Item> m_items;
    bool m_reportedFailure = false;
};
