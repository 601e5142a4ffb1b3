// CPKAudioSourceMenu's application selector: the running applications, the default ones and the special sources as menu items.
#include "CPKAudioSourceMenu.h"

#include <algorithm>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/OpenPanel.h"
#include "platform/AppKit/Responder.h"
#include "platform/System/RunningApplications.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Builds the application selector menu and turns a chosen item back into an application for the
// delegate. runningOffers and specialOffers produce titles with small dictionaries, and
// updateAppSelectorMenu makes each one an item that carries its dictionary as represented object.
// When an item is chosen, performAction passes that dictionary to applicationForItem, and tell
// reports the resulting reference and then updates the recents. The items share one target, which
// holds the delegate weakly, so a choice made after the delegate is gone has no effect.
constexpr const char* kChooseAction = "chooseApplication:";
constexpr const char* kSelectAction = "selectApplication:";

struct Offer {
    std::string title;
    Dictionary represented;
};

// A missing key and a value that is not text both give nullopt, so callers treat a malformed entry
// as an absent one.
std::optional<std::string> textAt(const Dictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Elements that are not text are skipped. A missing key and an empty list look the same in the
// result; a caller that must tell them apart has to ask the dictionary itself.
std::vector<std::string> textsAt(const Dictionary& options, std::string_view key)
{
    std::vector<std::string> texts;
    const Value* value = options.find(key);
    if (const Array* list = value ? value->array() : nullptr) {
        for (const Value& element : *list)
            if (const std::string* text = element.string())
                texts.push_back(*text);
    }
    return texts;
}

// Collects the names, bundle identifiers and paths of the excluded references; a match in one list
// is enough to leave an application out. One reference can fill several lists: that of a special
// source from appRefForSpecialApp has all three, so excluding special:Finder also removes a
// running com.apple.finder.
class Exclusions {
public:
    explicit Exclusions(const std::vector<std::shared_ptr<MWApplicationReference>>& excluded)
    {
        for (const auto& reference : excluded) {
            if (!reference)
                continue;
            if (reference->customName())
                m_names.push_back(*reference->customName());
            if (reference->bundleID())
                m_bundles.push_back(*reference->bundleID());
            if (auto path = reference->path())
                m_paths.push_back(*path);
        }
    }
    bool excludesSpecial(const std::string& identifier) const { return holds(m_names, identifier); }
    bool excludes(const std::string& bundleIdentifier, const std::optional<std::string>& path) const
    {
        // An empty identifier or an absent path never counts as a match. Both are compared as
        // exact text, so another spelling of the same path does not exclude it.
        return (!bundleIdentifier.empty() && holds(m_bundles, bundleIdentifier)) || (path && holds(m_paths, *path));
    }

private:
    static bool holds(const std::vector<std::string>& list, const std::string& text)
    {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    std::vector<std::string> m_names;
    std::vector<std::string> m_bundles;
    std::vector<std::string> m_paths;
};

std::vector<Offer> runningOffers(const Exclusions& exclusions, const std::vector<std::string>& defaults)
{
    std::vector<Offer> offers;
    // Bundle identifiers already offered, shared by both loops: with Music running and Podcasts
    // and Music as defaults, the result is Music, Podcasts.
    std::vector<std::string> listed;
    const auto applications = platform::system::RunningApplications::shared();
    // Without a shared list the loop runs over an empty vector and only the defaults remain. When
    // two processes have the same bundle identifier, the first one offered supplies the title and
    // path.
    for (const auto& application : applications ? applications->applications() : std::vector<platform::system::RunningApplication>()) {
        // Only applications with a bundle can become sources.
        if (application.bundleIdentifier.empty() || std::find(listed.begin(), listed.end(), application.bundleIdentifier) != listed.end())
            continue;
        const std::optional<std::string> path = application.bundleURL ? std::optional(application.bundleURL->path()) : std::nullopt;
        if (exclusions.excludes(application.bundleIdentifier, path))
            continue;
        listed.push_back(application.bundleIdentifier);
        Dictionary represented {{Value(CPKAppSelectorBundleIdentifier), Value(application.bundleIdentifier)}};
        if (path)
            represented.set(Value(CPKAppSelectorPath), Value(*path));
        offers.push_back({application.localizedName.empty() ? application.bundleIdentifier : application.localizedName, std::move(represented)});
    }
    for (const std::string& bundleIdentifier : defaults) {
        // A default is known by its identifier alone, so it can only be excluded by bundle here,
        // not by path.
        if (bundleIdentifier.empty() || std::find(listed.begin(), listed.end(), bundleIdentifier) != listed.end()
            || exclusions.excludes(bundleIdentifier, std::nullopt))
            continue;
        listed.push_back(bundleIdentifier);
        // Not running: named by the last part of its identifier.
        const size_t dot = bundleIdentifier.rfind('.');
        // "com.example.Podcasts" gets the title "Podcasts"; an identifier without a dot is used
        // whole. No path goes into the dictionary, which applicationForItem accepts.
        offers.push_back({dot == std::string::npos ? bundleIdentifier : bundleIdentifier.substr(dot + 1),
            Dictionary {{Value(CPKAppSelectorBundleIdentifier), Value(bundleIdentifier)}}});
    }
    return offers;
}

std::vector<Offer> specialOffers(const Exclusions& exclusions)
{
    std::vector<Offer> offers;
    // Kept in a local because the loop walks the dictionary inside it; a temporary could be
    // destroyed before the first pass. Disabled sources are already left out of it.
    const Value paths = CPKAudioSourceMenu::specialSourcePaths();
    for (const Dictionary::Entry& entry : *paths.dictionary()) {
        const std::string* identifier = entry.key.string();
        if (!identifier || exclusions.excludesSpecial(*identifier))
            continue;
        const size_t colon = identifier->find(':');
        // For "special:Finder" the colon is at 7, so the title is the text from 8, "Finder". The
        // dictionary keeps the full identifier, since applicationForItem looks the source up by
        // it.
        offers.push_back({colon == std::string::npos ? *identifier : identifier->substr(colon + 1),
            Dictionary {{Value(CPKAppSelectorSpecialName), Value(*identifier)}}});
    }
    return offers;
}

} // namespace

// The items' target: hands the chosen item's application to the menu's
// delegate, and asks for a bundle when "Select Application..." is chosen.
class CPKAppSelectorMenuTarget : public platform::appkit::Responder, public platform::appkit::ActionResponder {
public:
    bool respondsToAction(std::string_view action) const override { return action == kChooseAction || action == kSelectAction; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override
    {
        // Handled first because this item has no represented object to turn into an application.
        if (action == kSelectAction) {
            askForApplication();
            return;
        }
        auto item = sender.item.lock();
        auto chosen = item ? CPKAudioSourceMenu::applicationForItem(item->representedObject()) : nullptr;
        // The locked pointer lasts for the whole call, so the delegate stays alive through both
        // the choice and the recents callbacks.
        if (chosen)
            tell(delegate.lock(), chosen, false);
    }
    std::weak_ptr<CPKAppSelectorMenuDelegate> delegate;

private:
    // An item's application keeps all its item knows (its bundle identifier
    // and path), so only a special source and a bundle from the panel go by path.
    static void tell(const std::shared_ptr<CPKAppSelectorMenuDelegate>& listener, const std::shared_ptr<MWApplicationReference>& application,
        bool chosenInPanel)
    {
        if (!listener)
            return;
        const std::optional<std::string> path = application->path();
        // The flag is needed because a panel bundle's reference has no custom name and would
        // otherwise reach addApplicationWithRef like an ordinary item.
        if (chosenInPanel && path)
            listener->sourceMenuDidSelectApplication(*path);
        else if (application->customName() && path)
            listener->sourceMenuDidSelectSpecialApplication(*path, application->customName(), std::nullopt);
        else
            listener->addApplicationWithRef(application);
        const std::optional<std::string>& bundleID = application->bundleID();
        const std::optional<std::string>& customName = application->customName();
        // Runs after the choice has been reported, so the delegate hears of the application before
        // it is asked for its recents. VoiceOver is remembered as "special:VoiceOver", an ordinary
        // application by its bundle identifier.
        remember(*listener, customName ? customName : bundleID ? bundleID : path);
    }
    static void remember(CPKAppSelectorMenuDelegate& listener, const std::optional<std::string>& recent)
    {
        if (!recent)
            return;
        // No copy is kept between choices: the list starts empty and the delegate fills it. A
        // delegate that keeps the default loader gets back a list of one.
        std::vector<Value> recents;
        listener.sourceMenuWillLoadRecents(recents);
        // Removing earlier entries before the insert moves a repeated choice to the front: [Music,
        // Mail] becomes [Mail, Music] when Mail is chosen. Values that are not text are kept.
        std::erase_if(recents, [&](const Value& each) { return each.string() && *each.string() == *recent; });
        recents.insert(recents.begin(), Value(*recent));
        // The check matters because resize on a shorter list would pad it with default values. Ten
        // other entries plus a new one make 11, and the last is dropped.
        if (recents.size() > kAppSelectorRecentsLimit)
            recents.resize(kAppSelectorRecentsLimit);
        listener.sourceMenuDidUpdateRecents(recents);
    }
    void askForApplication()
    {
        using platform::appkit::OpenPanel;
        auto listener = delegate.lock();
        auto panel = OpenPanel::create();
        panel->setCanChooseFiles(true);
        panel->setAllowedContentTypes({platform::appkit::ContentType::kApplicationBundle});
        // The panel answers later: the delegate then may have gone.
        auto chosen = [weak = delegate, panel](int response) {
            const std::optional<platform::foundation::URL> url = panel->URL();
            if (response != OpenPanel::kOK || !url)
                return;
            // A path that yields no reference ends here, and neither the choice nor the recents
            // callback runs.
            if (auto application = MWApplicationReference::initWithPath(url->path()))
                tell(weak.lock(), application, true);
        };
        // The window is asked for on every use, so the delegate can change its answer between
        // choices. No delegate or no window leads to a free-standing panel.
        auto window = listener ? listener->sourceMenuShouldPresentApplicationSelectorAsSheetInWindow() : nullptr;
        if (window)
            panel->beginSheetModalForWindow(window, std::move(chosen));
        else
            panel->begin(std::move(chosen));
    }
};

// The target exists from construction on, so the other methods use m_target without a check. It is
// created here because the header only declares its class.
CPKAudioSourceMenu::CPKAudioSourceMenu() : m_target(std::make_shared<CPKAppSelectorMenuTarget>()) { }

CPKAudioSourceMenu::~CPKAudioSourceMenu() = default;

void CPKAudioSourceMenu::setDelegate(std::weak_ptr<CPKAppSelectorMenuDelegate> delegate)
{
    // Stored in the target and not in the menu object, so a new delegate also takes effect for
    // items built earlier.
    m_target->delegate = std::move(delegate);
}

std::shared_ptr<CPKAppSelectorMenuDelegate> CPKAudioSourceMenu::delegate() const
{
    return m_target->delegate.lock();
}

std::shared_ptr<MWApplicationReference> CPKAudioSourceMenu::applicationForItem(const Value& representedObject)
{
    const Dictionary* entry = representedObject.dictionary();
    if (!entry)
        return nullptr;
    // The special name wins over the other keys. An identifier that is not in the table gives null
    // from appRefForSpecialApp, with no fallback to a bundle or path.
    if (auto special = textAt(*entry, CPKAppSelectorSpecialName))
        return appRefForSpecialApp(*special);
    std::optional<std::string> bundleIdentifier = textAt(*entry, CPKAppSelectorBundleIdentifier);
    std::optional<std::string> path = textAt(*entry, CPKAppSelectorPath);
    if (!bundleIdentifier && !path)
        return nullptr;
    // Either part may be missing: a default application that is not running has an identifier and
    // a null file reference. The empty custom name is what later makes tell use
    // addApplicationWithRef.
    return MWApplicationReference::initWithFileRef(path ? MWFileRef::initWithPath(*path) : nullptr, std::move(bundleIdentifier), std::nullopt);
}

void CPKAudioSourceMenu::updateAppSelectorMenu(const std::shared_ptr<platform::appkit::Menu>& menu, const Dictionary& options,
    const std::vector<std::shared_ptr<MWApplicationReference>>& excluded)
{
    using platform::appkit::Menu;
    using platform::appkit::MenuItemObject;
    if (!menu)
        return;
    menu->removeAllItems();
    std::vector<std::string> sections = textsAt(options, CPKAppSelectorMenuOptionSectionList);
    // Only an absent key selects the default sections. A list that is present but empty stays
    // empty, leaving just the last item.
    if (!options.contains(CPKAppSelectorMenuOptionSectionList))
        sections = {std::string(CPKAppSelectorMenuSectionRunning), std::string(CPKAppSelectorMenuSectionSpecial)};
    const std::vector<std::string> submenus = textsAt(options, CPKAppSelectorMenuOptionSubmenuList);
    const Exclusions exclusions(excluded);
    for (const std::string& section : sections) {
        std::vector<Offer> offers;
        std::string header;
        if (section == CPKAppSelectorMenuSectionRunning) {
            offers = runningOffers(exclusions, textsAt(options, CPKAppSelectorMenuOptionDefaultApps));
            header = "Applications";
        } else if (section == CPKAppSelectorMenuSectionSpecial) {
            offers = specialOffers(exclusions);
            header = "System Sources";
        } else {
            // Skipped before the separator and header are added, so an unknown section name leaves
            // no trace in the menu.
            continue;
        }
        if (menu->numberOfItems() > 0)
            menu->addItem(MenuItemObject::separatorItem());
        // The menu that receives this section's items: the main one, or the submenu of the holder
        // created below. The header or holder is added even when there are no offers.
        std::shared_ptr<Menu> into = menu;
        if (std::find(submenus.begin(), submenus.end(), section) != submenus.end()) {
            auto holder = MenuItemObject::create(header);
            holder->setSubmenu(Menu::create(header));
            menu->addItem(holder);
            into = holder->submenu();
        } else {
            menu->addItem(MenuItemObject::create(header));
        }
        for (Offer& offer : offers) {
            auto item = MenuItemObject::create(offer.title, kChooseAction);
            item->setTarget(m_target);
            item->setRepresentedObject(Value(std::move(offer.represented)));
            into->addItem(std::move(item));
        }
    }
    // With no sections the menu is still empty, and a separator would be its first item.
    if (menu->numberOfItems() > 0)
        menu->addItem(MenuItemObject::separatorItem());
    auto select = MenuItemObject::create(std::string(CPKAppSelectorSelectApplicationTitle), kSelectAction);
    select->setTarget(m_target);
    menu->addItem(std::move(select));
}
