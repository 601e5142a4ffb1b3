// QXElement: the binding object of one markup view: its info, model, styles and named bindings, and its updates.
#pragma once

// Main queue only. Bindings are key paths of the model that the view's info
// names: "qxValueKey" (the shown value), "qxHideKey" and "qxShownKey"
// (hidden when true, shown when true), "qxHoverKey", "qxMenuItemsKey",
// "qxLoadingKey" and "qxLockOnKey" (the lock of lockable views). An element
// hears its model's changes and updates its view at once; the value a view
// writes through editModelValue() so comes back through vlSetViewValue().

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"

#include "QXModelObserver.h"

class QXInfo;
class QXModelBase;
class QXView;

class QXElement : private QXModelObserver {
public:
    using Value = platform::foundation::Value;

    explicit QXElement(QXView& view);
    ~QXElement() override;
    QXElement(const QXElement&) = delete;
    QXElement& operator=(const QXElement&) = delete;

    QXView& view() const { return m_view; }

    const std::shared_ptr<QXInfo>& info() const { return m_info; }
    void setInfo(std::shared_ptr<QXInfo> info);

    const std::shared_ptr<QXModelBase>& model() const { return m_model; }
    // Stops hearing the old model, hears the new one; does not update.
    void setModel(std::shared_ptr<QXModelBase> model);
    // The model the view tree was bound to, which a view's own model may differ from.
    const std::shared_ptr<QXModelBase>& baseModel() const { return m_baseModel; }
    void setBaseModel(std::shared_ptr<QXModelBase> model) { m_baseModel = std::move(model); }

    // The view's own styles after its parents'.
    std::vector<std::string> styles() const;
    void setStyles(std::vector<std::string> styles) { m_styles = std::move(styles); }

    // The key path bound under `name` ("value", "hide", "shown", "hover", "menuItems", "loading", "lockOn"), or empty.
    std::string binding(const std::string& name) const;
    void setBinding(const std::string& name, std::string keyPath);
    // The bound model value, or none.
    std::optional<Value> boundValue(const std::string& name) const;

    // What the view shows for its model when no binding gives a value.
    const std::optional<Value>& displayValue() const { return m_displayValue; }
    void setDisplayValue(std::optional<Value> value) { m_displayValue = std::move(value); }

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }

    // Shows the model's values: the bound value, hiding, the lock, then the
    // view's own part. True when anything changed; an unchanged update of a
    // view that was not forced marks nothing for display.
    bool updateView();
    // The next update redraws even if nothing seems changed.
    void forceFullUpdate() { m_forceFull = true; }
    // Writes `value` to the bound key of the model, announcing the change,
    // and commits when asked. False, writing nothing, without a model, a
    // value binding, or while the view is locked.
    bool editModelValue(const Value& value, bool commit);

private:
    void modelDidChange(QXModelBase& model) override;
    void modelWantsToBeShown(QXModelBase& model) override;

    QXView& m_view;
    std::shared_ptr<QXInfo> m_info;
    std::shared_ptr<QXModelBase> m_model;
    std::shared_ptr<QXModelBase> m_baseModel;
    std::vector<std::string> m_styles;
    std::map<std::string, std::string> m_bindings;
    std::optional<Value> m_displayValue;
    bool m_locked = false;
    bool m_forceFull = false;
};
