// QXMenuContent: what a markup pop-up menu is made from: the menu closure, the key-equivalent handler and what the last opening found.
#pragma once

// The host view of a pop-up menu asks its content for the menu each time the
// menu opens; the closure runs then, never when the markup is built. The
// environment view and model are weak: the content outlives neither. The
// menus are made, built and popped up by the menus' layer
// (QXMenuContent+Menus.h).
// Made only with its closure and handler, every other field empty or false.
// Main thread.
//
//     auto content = QXMenuContent::create([] { return deviceMenu(); }, nullptr);
//     node.attribute("qxMenuContent", Value(content));

#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation/ObjectValue.h"

#include "MenuItemConvertible.h"

namespace platform::appkit {
class View;
struct Event;
}
class QXModelBase;

class QXMenuContent final : public platform::foundation::ObjectValue, public std::enable_shared_from_this<QXMenuContent> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Builder = std::function<std::shared_ptr<MenuItemConvertible>()>;
    // Asked with a key event the menu did not handle; true when it took the event.
    using KeyEquivalentHandler = std::function<bool(const platform::appkit::Event& event)>;

    static std::shared_ptr<QXMenuContent> create(Builder builder, KeyEquivalentHandler unhandledKeyEquivalent);
    QXMenuContent(PassKey, Builder builder, KeyEquivalentHandler unhandledKeyEquivalent);

    const Builder& builder() const { return m_builder; }
    const KeyEquivalentHandler& unhandledKeyEquivalent() const { return m_unhandledKeyEquivalent; }

    // The view in whose environment the current menu was made.
    std::shared_ptr<platform::appkit::View> environmentView() const { return m_environmentView.lock(); }
    void setEnvironmentView(const std::shared_ptr<platform::appkit::View>& view) { m_environmentView = view; }
    // A view was there when the current menu was made.
    bool opensInView() const { return m_opensInView; }
    void setOpensInView(bool opens) { m_opensInView = opens; }
    // A model was found for that view.
    bool opensOnModel() const { return m_opensOnModel; }
    void setOpensOnModel(bool opens) { m_opensOnModel = opens; }
    std::shared_ptr<QXModelBase> environmentModel() const { return m_environmentModel.lock(); }
    void setEnvironmentModel(const std::shared_ptr<QXModelBase>& model) { m_environmentModel = model; }
    // The content last built inside a live environment view (a menu group).
    const std::shared_ptr<const MenuItemConvertible>& lastBuild() const { return m_lastBuild; }
    void setLastBuild(std::shared_ptr<const MenuItemConvertible> built) { m_lastBuild = std::move(built); }

    std::string objectTypeName() const override { return "QXMenuContent"; }

private:
    const Builder m_builder;
    const KeyEquivalentHandler m_unhandledKeyEquivalent;
    std::weak_ptr<platform::appkit::View> m_environmentView;
    bool m_opensInView = false;
    bool m_opensOnModel = false;
    std::weak_ptr<QXModelBase> m_environmentModel;
    std::shared_ptr<const MenuItemConvertible> m_lastBuild;
};
