// QXListDropRegistration: a list's part in drag and drop, made from its markup info: the types it takes, its importer,
// whether its rows reorder and whether drops may copy; the registry of lists and importers, and the dragging hooks of
// every view.
#pragma once

// Registration runs for every view that takes markup info (the modifier
// runtime's list-drop step); only a TNQXListView with at least one of
// "qxListReorderable", "qxListDropTypeIdentifiers" and "qxListDropImportToken"
// gets one, built once and never changed, replacing the list's earlier one;
// info without them leaves an earlier registration in force. The list and
// its enclosing scroll view are registered for the dragged types, and the
// first registration installs the dragging hooks on every view: a view that
// finds a registration (its own, its scroll view's document list's, or the
// nearest list's above it) hands the drag to the drop session; every other
// view keeps its own answers. Registrations and importers are let go when
// their list goes. Main thread only.
//
//     auto token = QXListDropRegistration::addImporter([](const auto& providers) { ... });
//     // the list's info: {"qxListDropTypeIdentifiers": ["com.apple.application"], "qxListDropImportToken": token}
//     QXListDropRegistration::registerView(*list, *info);

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/DraggingInfo.h"

namespace platform::appkit {
class ItemProvider;
class View;
}
class QXInfo;
class QXModelBase;
class TNQXListView;

class QXListDropRegistration {
public:
    using Providers = std::vector<std::shared_ptr<platform::appkit::ItemProvider>>;
    using Models = std::vector<std::shared_ptr<QXModelBase>>;
    using Importer = std::function<Models(const Providers&)>;
    // Content types are uniform type identifiers (platform/AppKit's ContentType).
    using Types = std::vector<std::string>;

    // The list's registration from its info, for any view right after it took its info.
    static void registerView(platform::appkit::View& view, const QXInfo& info);
    // The entry of the list, none when it has none (or its list is gone).
    static std::shared_ptr<QXListDropRegistration> registration(const TNQXListView& list);
    // The registration serving a view that hears dragging messages: a list's own, a scroll view's document
    // list's, else the nearest list's above the view.
    static std::shared_ptr<QXListDropRegistration> registrationFor(const platform::appkit::View& view);
    // Every registration whose list lives, in the order the lists first registered.
    static std::vector<std::shared_ptr<QXListDropRegistration>> liveRegistrations();
    // Keeps `importer` under a new token for a list's "qxListDropImportToken".
    static std::string addImporter(Importer importer);
    static Importer importer(const std::string& token);
    // How many importers are kept, for tests.
    static size_t importerCount();
    // The list is going: its entry and the importer only it used go too.
    static void forgetList(const TNQXListView* list);
    // Some of `offered` conforms to some of `to` (the first hit ends the search).
    static bool anyTypeConforms(const Types& offered, const Types& to);
    // What a list with these content types registers for dragging: their identifiers, and the file URL's once
    // more when one of them is a file URL or an application.
    static Types draggedTypes(const Types& contentTypes);
    static void installListDropHooks();
    static bool listDropHooksInstalled();
    // Empties both registries and takes the hooks out, so one test's lists do not reach the next.
    static void resetForTesting();

    QXListDropRegistration(std::weak_ptr<TNQXListView> list, std::optional<std::string> context, Types contentTypes,
        Importer importer, std::optional<std::string> importToken, bool reorderable, bool allowsCopy);

    std::shared_ptr<TNQXListView> listView() const { return m_listView.lock(); }
    const std::optional<std::string>& context() const { return m_context; }
    const Types& contentTypes() const { return m_contentTypes; }
    const Importer& importItems() const { return m_importItems; }
    const std::optional<std::string>& importToken() const { return m_importToken; }
    bool reorderable() const { return m_reorderable; }
    bool allowsCopy() const { return m_allowsCopy; }

    // Whether a drag offering `offered` is taken: by conformance when the list names types, else only a drag of
    // this list's own rows (`localSource` the list it comes from, null from outside).
    bool accepts(const Types& offered, const TNQXListView* localSource) const;
    // For an accepted drag: Copy alone from outside into a list with an importer, else Move, and Copy when allowed.
    platform::appkit::DragOperation offeredOperations(const TNQXListView* localSource) const;

private:
    const std::weak_ptr<TNQXListView> m_listView;
    const std::optional<std::string> m_context;
    const Types m_contentTypes;
    const Importer m_importItems;
    const std::optional<std::string> m_importToken;
    const bool m_reorderable;
    const bool m_allowsCopy;
};
