// QXListDropRegistration: the registries of lists and importers, the registration read from a list's info, and the
// dragging hooks every view answers through.
#include "QXListDropRegistration.h"

#include <algorithm>
#include <set>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/View.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/UUID.h"

#include "QXInfo.h"
#include "QXListDropSession.h"
#include "TNQXListView.h"

namespace ContentType = platform::appkit::ContentType;
using platform::appkit::DraggingInfo;
using platform::appkit::DragOperation;
using platform::appkit::View;
using platform::foundation::Value;

namespace {

// Keeps which list views take part in drag and drop and routes dragging messages to them.
// registerView turns a list's markup info into an immutable registration, files it under the
// list's address and, the first time, installs six hooks on View's dragging members. The hooks
// look up the registration serving the receiving view and hand the drag to the drop session, or
// else fall back to the view's earlier behaviour. Importers sit in a second table under tokens,
// and addImporter has to run before the registerView call that names its token. forgetList clears
// a list out of both tables.
constexpr const char* kHookKey = "qx_listDrop_";

// The raw address is the key, while the registration holds the list weakly. isLive compares the
// two, so an entry whose list has died is not mistaken for a new list at the same address.
struct Entry {
    const TNQXListView* list = nullptr;   // Identity only: never dereferenced.
    std::shared_ptr<QXListDropRegistration> registration;
    // Every token the list's registrations named, dropped with it unless a live list still names it.
    std::set<std::string> tokens;
};

// Entries stay in the order the lists first registered, which liveRegistrations passes on. The
// hook flags live here as well because taking the hooks out needs to know how each was put in.
struct Registries {
    std::vector<Entry> lists;
    std::vector<std::pair<std::string, QXListDropRegistration::Importer>> importers;
    bool hooksInstalled = false;
    // The hooks that had no member of the view's own under their name, added rather than wrapped.
    bool added[6] = {};
};

Registries& registries()
{
    // Allocated once and not deleted, so a list or closure destroyed at exit can still reach it.
    static auto* shared = new Registries;
    return *shared;
}

bool isLive(const Entry& entry)
{
    // Dereferences the registration without a check, so an entry must be stored together with one,
    // as registerView does.
    auto list = entry.registration->listView();
    return list && list.get() == entry.list;
}

// A missing value, a value that is no array and a mixed array all give an empty list, which
// registerView treats like an absent key. For example, ["public.text", 3] gives nothing rather
// than one identifier.
QXListDropRegistration::Types identifiersIn(const Value* value)
{
    QXListDropRegistration::Types identifiers;
    if (!value || !value->isArray())
        return identifiers;
    for (const Value& each : *value->array()) {
        // An array with anything but strings in it is no list of identifiers at all.
        if (!each.isString())
            return {};
        identifiers.push_back(*each.string());
    }
    return identifiers;
}

// A value of another kind counts as absent, so a number given as the token does not make a
// registration.
std::optional<std::string> stringIn(const Value* value)
{
    if (!value || !value->isString())
        return std::nullopt;
    return *value->string();
}

QXListDropSession& session()
{
    return QXListDropSession::shared();
}

void logLine(const std::string& line)
{
    platform::foundation::systemLog(line);
}

} // namespace

QXListDropRegistration::QXListDropRegistration(std::weak_ptr<TNQXListView> list, std::optional<std::string> context,
    Types contentTypes, Importer importer, std::optional<std::string> importToken, bool reorderable, bool allowsCopy)
    : m_listView(std::move(list))
    , m_context(std::move(context))
    , m_contentTypes(std::move(contentTypes))
    , m_importItems(std::move(importer))
    , m_importToken(std::move(importToken))
    , m_reorderable(reorderable)
    , m_allowsCopy(allowsCopy)
{
}

void QXListDropRegistration::registerView(View& view, const QXInfo& info)
{
    auto* list = dynamic_cast<TNQXListView*>(&view);
    if (!list)
        return;
    // The registration keeps a weak pointer, so the list must already be owned by a shared_ptr.
    // One still in its constructor gets no registration.
    auto shared = std::static_pointer_cast<TNQXListView>(list->weak_from_this().lock());
    if (!shared)
        return;
    const bool reorderable = info.boolForKey("qxListReorderable", false);
    const bool allowsCopy = info.boolForKey("qxListDropAllowsCopy", false);
    const Types identifiers = identifiersIn(info.objectForKey("qxListDropTypeIdentifiers"));
    const std::optional<std::string> token = stringIn(info.objectForKey("qxListDropImportToken"));
    // The copy flag or the context alone does not make a list a drop target; they just qualify one
    // of these three.
    if (!reorderable && !token && identifiers.empty())
        return;

    Types contentTypes;
    // An identifier without a declared type falls back to an exported one, so contentTypes has one
    // entry per identifier, in the same order.
    for (const std::string& identifier : identifiers)
        contentTypes.push_back(ContentType::declaredType(identifier).value_or(ContentType::exportedType(identifier)));
    // The importer is looked up now and copied into the registration, so one added under this
    // token later is not picked up until the list registers again. An unknown token gives an empty
    // function, which offeredOperations and performDrop treat as no importer.
    Importer importItems = token ? importer(*token) : nullptr;
    auto made = std::make_shared<QXListDropRegistration>(shared, stringIn(info.objectForKey("qxListDropContext")),
        contentTypes, std::move(importItems), token, reorderable, allowsCopy);

    Registries& r = registries();
    auto it = std::find_if(r.lists.begin(), r.lists.end(), [&](const Entry& entry) { return entry.list == list; });
    if (it == r.lists.end()) {
        r.lists.push_back({list, made, {}});
        it = r.lists.end() - 1;
    } else {
        // The entry keeps its place and its earlier tokens; just the registration is swapped. Code
        // still holding the old one keeps a valid, unchanged object.
        it->registration = made;
    }
    // Tokens add up: a list registered with A and later with B holds both, and forgetList looks at
    // both.
    if (token)
        it->tokens.insert(*token);

    const Types dragged = draggedTypes(contentTypes);
    // A list that only reorders names no types and has nothing to register for here.
    if (!dragged.empty()) {
        list->registerForDraggedTypes(dragged);
        // registrationFor maps the scroll view back to its document list, so a drag heard there
        // finds the same registration.
        if (auto scroll = list->enclosingScrollView())
            scroll->registerForDraggedTypes(dragged);
    }
    installListDropHooks();
}

std::shared_ptr<QXListDropRegistration> QXListDropRegistration::registration(const TNQXListView& list)
{
    for (const Entry& entry : registries().lists) {
        // There is one entry per address, so the first match decides, and a dead one gives null.
        if (entry.list == &list)
            return isLive(entry) ? entry.registration : nullptr;
    }
    return nullptr;
}

std::shared_ptr<QXListDropRegistration> QXListDropRegistration::registrationFor(const View& view)
{
    // A list answers for itself alone: without a registration the result is null, even when a
    // registered list lies above it.
    if (auto* list = dynamic_cast<const TNQXListView*>(&view))
        return registration(*list);
    if (auto* scroll = dynamic_cast<const platform::appkit::ScrollView*>(&view)) {
        if (auto* list = dynamic_cast<const TNQXListView*>(scroll->documentView().get()))
            return registration(*list);
        // A scroll view whose document is no list is any other view.
    }
    // The walk starts at the view itself and passes lists without a registration. A button in an
    // unregistered list nested in a registered one is therefore served by the outer list.
    for (auto each = std::const_pointer_cast<View>(view.weak_from_this().lock()); each; each = each->superview()) {
        if (auto* list = dynamic_cast<const TNQXListView*>(each.get())) {
            if (auto found = registration(*list))
                return found;
        }
    }
    // A view that is not (yet) shared has no superview to walk; only its own kind was worth a look.
    return nullptr;
}

std::vector<std::shared_ptr<QXListDropRegistration>> QXListDropRegistration::liveRegistrations()
{
    // The result holds shared pointers of its own, so a caller can go through it while the
    // registry changes.
    std::vector<std::shared_ptr<QXListDropRegistration>> live;
    for (const Entry& entry : registries().lists) {
        if (isLive(entry))
            live.push_back(entry.registration);
    }
    return live;
}

std::string QXListDropRegistration::addImporter(Importer importer)
{
    // Closures are not compared: adding the same one twice gives two tokens, each with its own
    // lifetime.
    std::string token = platform::foundation::UUID::random().uuidString();
    registries().importers.emplace_back(token, std::move(importer));
    return token;
}

QXListDropRegistration::Importer QXListDropRegistration::importer(const std::string& token)
{
    for (const auto& [each, importer] : registries().importers) {
        if (each == token)
            return importer;
    }
    return nullptr;
}

size_t QXListDropRegistration::importerCount()
{
    return registries().importers.size();
}

// Uses the pointer as an address alone, so it may be called while the list is being destroyed and
// its weak pointers have expired. A list without an entry changes nothing.
void QXListDropRegistration::forgetList(const TNQXListView* list)
{
    Registries& r = registries();
    auto it = std::find_if(r.lists.begin(), r.lists.end(), [&](const Entry& entry) { return entry.list == list; });
    if (it == r.lists.end())
        return;
    // Moved out because the erase below destroys the entry, and the loop after it still needs the
    // tokens.
    const std::set<std::string> tokens = std::move(it->tokens);
    // The closure goes after the registry is consistent again: what it holds may be released in its destructor.
    std::vector<Importer> released;
    // This is a copy, which keeps what the closure holds alive past the erase.
    released.push_back(it->registration->importItems());
    r.lists.erase(it);
    // Entries of lists gone without telling (none should be) go as well.
    std::erase_if(r.lists, [](const Entry& entry) { return !isLive(entry); });
    for (const std::string& token : tokens) {
        // Asked after the erase, so the leaving list's own tokens no longer count. If X names A
        // and B while Y names A, forgetting X lets B's importer go and keeps A's until Y is
        // forgotten.
        const bool stillNamed = std::any_of(r.lists.begin(), r.lists.end(),
            [&](const Entry& entry) { return entry.tokens.contains(token); });
        if (stillNamed)
            continue;
        auto importer = std::find_if(r.importers.begin(), r.importers.end(), [&](const auto& each) { return each.first == token; });
        if (importer != r.importers.end()) {
            released.push_back(std::move(importer->second));
            r.importers.erase(importer);
        }
    }
}

// The direction matters: an offered public.jpeg satisfies a list taking public.image, but not the
// reverse. If either side is empty the answer is false.
bool QXListDropRegistration::anyTypeConforms(const Types& offered, const Types& to)
{
    for (const std::string& type : offered) {
        for (const std::string& candidate : to) {
            if (ContentType::conforms(type, candidate))
                return true;
        }
    }
    return false;
}

QXListDropRegistration::Types QXListDropRegistration::draggedTypes(const Types& contentTypes)
{
    // An application dragged from Finder is offered as a file URL, so the application type alone
    // would not bring the drag here. {kApplication} becomes {kApplication, kFileURL}; an empty
    // list stays empty.
    Types dragged = contentTypes;
    const bool takesFiles = std::any_of(contentTypes.begin(), contentTypes.end(), [](const std::string& type) {
        return ContentType::conforms(type, ContentType::kFileURL) || ContentType::conforms(type, ContentType::kApplication);
    });
    if (takesFiles)
        dragged.push_back(ContentType::kFileURL);
    return dragged;
}

bool QXListDropRegistration::accepts(const Types& offered, const TNQXListView* localSource) const
{
    // localSource plays no part once types are named: the list's own rows must match them too.
    // They can because beginLocalDrag offers the source list's own content types.
    if (!m_contentTypes.empty())
        return anyTypeConforms(offered, m_contentTypes);
    auto list = listView();
    return localSource && list && localSource == list.get();
}

// The result is a mask for the caller to intersect with what the user wants. With an importer and
// copying allowed, an outside drag gets Copy, while a local one gets Move and Copy.
DragOperation QXListDropRegistration::offeredOperations(const TNQXListView* localSource) const
{
    if (!localSource && m_importItems)
        return platform::appkit::kDragOperationCopy;
    return platform::appkit::kDragOperationMove | (m_allowsCopy ? platform::appkit::kDragOperationCopy : 0);
}

namespace {

// Adds the hook under the member's name where the view has none of its own, else wraps the member; answers whether
// it was added, in which case no fallback may call `previous`.
template<typename Slot, typename Replacement>
bool installHook(Slot& slot, Replacement replacement)
{
    // Read before the flag is cleared, since afterwards an added member looks like one the view
    // had. removeHook needs the answer to undo the step.
    const bool added = slot.isMissing();
    if (added)
        slot.setMissing(false);
    slot.install(kHookKey, std::move(replacement));
    return added;
}

template<typename Slot>
void removeHook(Slot& slot, bool added)
{
    slot.restore(kHookKey);
    // Marked missing again just where installHook had cleared the flag; a member the view had
    // itself stays present.
    if (added)
        slot.setMissing(true);
}

// Serves both entered and updated, so entering counts as a first update. A registration whose list
// has gone is treated like none, and an added hook then answers None because it has no previous
// member to call.
DragOperation updatedHook(bool added, const auto& previous, View& view, const DraggingInfo& sender)
{
    auto registration = QXListDropRegistration::registrationFor(view);
    auto list = registration ? registration->listView() : nullptr;
    if (!list)
        return added ? platform::appkit::kDragOperationNone : previous(view, sender);
    return session().draggingUpdated(sender, *list, *registration);
}

} // namespace

void QXListDropRegistration::installListDropHooks()
{
    Registries& r = registries();
    // A second pass would find the added members present and overwrite their flags with false, and
    // the fallbacks would then call a previous member that does not exist.
    if (r.hooksInstalled)
        return;
    r.hooksInstalled = true;
    // The replacements read the flag from the registry when called, because installHook's answer
    // is stored only after the closure has been made.
    r.added[0] = installHook(View::draggingEnteredHook(), [](const auto& previous, View& view, const DraggingInfo& sender) {
        return updatedHook(registries().added[0], previous, view, sender);
    });
    r.added[1] = installHook(View::draggingUpdatedHook(), [](const auto& previous, View& view, const DraggingInfo& sender) {
        return updatedHook(registries().added[1], previous, view, sender);
    });
    r.added[2] = installHook(View::draggingExitedHook(), [](const auto& previous, View& view, const DraggingInfo* sender) {
        auto registration = QXListDropRegistration::registrationFor(view);
        if (!registration || !registration->listView()) {
            if (!registries().added[2])
                previous(view, sender);
            return;
        }
        // During a drag of our own rows the rows' dragger follows the pointer itself.
        if (!session().localSourceList())
            session().clearTarget();
    });
    r.added[3] = installHook(View::prepareForDragOperationHook(), [](const auto& previous, View& view, const DraggingInfo& sender) {
        auto registration = QXListDropRegistration::registrationFor(view);
        auto list = registration ? registration->listView() : nullptr;
        if (!list)
            return registries().added[3] ? false : previous(view, sender);
        const auto& target = session().currentTarget();
        // The last update must have left its target in this very list. If the session pointed at
        // another list, the drop is refused before performDrop is asked.
        const bool valid = target && target->listView == list;
        logLine("DBGDROP prepare view=" + view.className() + " valid=" + (valid ? "1" : "0"));
        return valid;
    });
    r.added[4] = installHook(View::performDragOperationHook(), [](const auto& previous, View& view, const DraggingInfo& sender) {
        auto registration = QXListDropRegistration::registrationFor(view);
        auto list = registration ? registration->listView() : nullptr;
        logLine("DBGDROP perform view=" + view.className() + " reg=" + (list ? "1" : "0"));
        if (!list)
            return registries().added[4] ? false : previous(view, sender);
        return session().performDrop(sender, *list, *registration);
    });
    // From now on every view asks for updates while the pointer rests, so a target follows the modifier keys.
    r.added[5] = installHook(View::wantsPeriodicDraggingUpdatesHook(), [](const auto&, View&) { return true; });
}

bool QXListDropRegistration::listDropHooksInstalled()
{
    return registries().hooksInstalled;
}

void QXListDropRegistration::resetForTesting()
{
    Registries& r = registries();
    // The hooks come out first because removeHook needs the flags that are replaced below.
    if (r.hooksInstalled) {
        removeHook(View::draggingEnteredHook(), r.added[0]);
        removeHook(View::draggingUpdatedHook(), r.added[1]);
        removeHook(View::draggingExitedHook(), r.added[2]);
        removeHook(View::prepareForDragOperationHook(), r.added[3]);
        removeHook(View::performDragOperationHook(), r.added[4]);
        removeHook(View::wantsPeriodicDraggingUpdatesHook(), r.added[5]);
    }
    // Taken out before they are released: an importer's destructor may reach back here.
    Registries old = std::move(r);
    // A fresh value is assigned because a move leaves the containers in an unspecified state and
    // merely copies hooksInstalled. The old contents are destroyed on return, when the registry is
    // usable again.
    r = Registries{};
}
