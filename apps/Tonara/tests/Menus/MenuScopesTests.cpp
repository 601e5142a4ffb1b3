// MenuScopesTests: positions of nested bodies (child scopes, groups, for-each elements), the state kept at a
// position across rebuilds, rebuild requests only while our delegate reports the menu open, observed objects, the
// placeholder menu and the environment's description.
#include "MenuTestWorld.h"

#include "ForEachMenuItem.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuObservable.h"
#include "MenuRebuilding.h"
#include "MenuState.h"
#include "TNMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/Combine/Subject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Where bodies were evaluated, and the keys of the states they made.
struct Trace {
    // Grows by one entry for a run of Recording::body(), while keys grows by one for a state made
    // there, so the sizes count evaluations as well.
    std::vector<std::string> paths;
    std::vector<std::string> keys;
};

// A composite whose body records its position and makes `states` states.
class Recording : public MenuComponent<Recording> {
public:
    // The trace is kept by address, so it must outlive the component and whatever still evaluates
    // its body.
    Recording(Trace& trace, int states) : m_trace(&trace), m_states(states) { }
    AnyMenuView body() const override
    {
        m_trace->paths.push_back(MenuViewEnvironment::current().scopePath);
        for (int index = 0; index < m_states; ++index) {
            // The state is dropped at the end of the turn; just its key matters. The turns share
            // one source line, so two keys from one body differ in the last number alone:
            // ":/0/1:0" and ":/0/1:1".
            MenuState<bool> state(false);
            m_trace->keys.push_back(state.storageKey());
        }
        return MenuItem("Row").view();
    }

private:
    Trace* m_trace;
    int m_states;
};

// Counts requests instead of building. Being both a Menu and a MenuRebuilding, it can be put into
// an environment and receive its rebuild requests.
class RebuildingMenu : public platform::appkit::Menu, public MenuRebuilding {
public:
    RebuildingMenu() : Menu("Rebuilt") { }
    void rebuild() override { ++rebuilds; }
    void rebuildCoealesced() override { ++coalescedRebuilds; }
    int rebuilds = 0;
    int coalescedRebuilds = 0;
};

// Holds the menu strongly, because an environment does not keep its menu alive. The member
// initialisers run before the constructor body, so both objects exist when they are joined.
struct OpenMenu {
    OpenMenu()
    {
        menu->setDelegate(delegate);
        delegate->setMenuOpen(true);
    }
    std::shared_ptr<RebuildingMenu> menu = std::make_shared<RebuildingMenu>();
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
};

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test must come first: with a shorter text the unsigned subtraction would wrap to a
    // huge position and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(MenuScopes, GroupsAndBodiesGivePathsAndIndexes)
{
    MenuTestWorld world;
    Trace trace;
    // The group takes index 0 and its elements are numbered below it, which gives "/0/0" and
    // "/0/1". The bodies run during build, since the trace is read right after it.
    auto group = MenuGroup::build({Recording(trace, 0).view(), Recording(trace, 2).view()});
    EXPECT_EQ(trace.paths, (std::vector<std::string> {"/0/0", "/0/1"}));
    ASSERT_EQ(trace.keys.size(), 2u);
    EXPECT_TRUE(endsWith(trace.keys[0], ":/0/1:0")) << trace.keys[0];
    EXPECT_TRUE(endsWith(trace.keys[1], ":/0/1:1")) << trace.keys[1];
    EXPECT_EQ(dynamic_cast<const MenuGroup&>(*group).items().size(), 2u);
    // The two states made in the second body counted in that body's own scope, so the outer
    // counter moved from 0 to 1 and not further.
    EXPECT_EQ(MenuViewEnvironment::current().componentID, 1) << "the group took one index";
    EXPECT_EQ(MenuViewEnvironment::current().scopePath, "");

    auto empty = MenuGroup::build({});
    EXPECT_TRUE(dynamic_cast<const MenuGroup&>(*empty).items().empty());
    EXPECT_EQ(MenuViewEnvironment::current().componentID, 2) << "an empty group still takes an index";
    EXPECT_NE(empty->mID(), group->mID());

    (void)Recording(trace, 0).resolvedBody();
    // Groups took 0 and 1, so a body resolved outside a group gets index 2 directly under the
    // empty root path.
    EXPECT_EQ(trace.paths.back(), "/2");
    // Back at zero, so entering and leaving the nested builds balanced out.
    EXPECT_EQ(MenuViewEnvironment::current().buildDepth, 0);
}

TEST(MenuScopes, ForEachElementsAreScopedByTheirHash)
{
    MenuTestWorld world;
    // A position deep in some body, with path and index both away from their defaults, so that a
    // failure to restore either one shows.
    MenuViewEnvironment::current().scopePath = "/3";
    MenuViewEnvironment::current().componentID = 4;
    std::vector<std::string> keys;
    // The closure runs inside of(), not when the items are made: both keys are expected before
    // makeMenuItems() is called.
    auto each = ForEachMenuItem::of(std::vector<int> {7, 9}, [&](int element) {
        MenuState<int> state(element);
        keys.push_back(state.storageKey());
        return MenuItem(std::to_string(element)).view();
    });
    ASSERT_EQ(keys.size(), 2u);
    // The path is the outer "/3" plus "/#" and the element's hash, and state indexes start at 0
    // again; the outer index 4 does not appear. The hash is computed here because std::hash values
    // differ between library implementations.
    EXPECT_TRUE(endsWith(keys[0], ":/3/#" + std::to_string(std::hash<int>()(7)) + ":0")) << keys[0];
    EXPECT_TRUE(endsWith(keys[1], ":/3/#" + std::to_string(std::hash<int>()(9)) + ":0")) << keys[1];
    EXPECT_EQ(MenuViewEnvironment::current().scopePath, "/3");
    // Unlike a group, a for-each takes no index from the surrounding body.
    EXPECT_EQ(MenuViewEnvironment::current().componentID, 4);
    EXPECT_EQ(each.makeMenuItems().size(), 2u);
}

TEST(MenuState, KeysNameTypeFileLinePathAndIndex)
{
    MenuTestWorld world;
    MenuViewEnvironment::current().scopePath = "/0/1";
    // Must stay directly above the declaration of flag: the expected key holds that declaration's
    // line, and anything put between the two shifts it.
    const unsigned line = __LINE__ + 1;
    MenuState<bool> flag(true);
    MenuState<std::string> text("x");
    // A state holding a shared pointer is named by the type pointed to, so its key starts with
    // "Menu:".
    MenuState<std::shared_ptr<platform::appkit::Menu>> object(platform::appkit::Menu::create());
    EXPECT_EQ(flag.storageKey(), "Bool:MenuScopesTests.cpp:" + std::to_string(line) + ":/0/1:0");
    EXPECT_TRUE(text.storageKey().starts_with("String:MenuScopesTests.cpp:")) << text.storageKey();
    EXPECT_TRUE(endsWith(text.storageKey(), ":/0/1:1"));
    EXPECT_TRUE(object.storageKey().starts_with("Menu:")) << object.storageKey();
    // The three states took indexes 0, 1 and 2 on the current environment.
    EXPECT_EQ(MenuViewEnvironment::current().componentID, 3);
    EXPECT_EQ(vlFileNameFromPath("apps/Tonara/src/Menus/DeviceMenu.cpp"), "DeviceMenu.cpp");
    EXPECT_EQ(vlFileNameFromPath("Plain.cpp"), "Plain.cpp");
}

TEST(MenuState, AStateMetAgainReadsWhatWasStoredAndRebuildsOnlyWhileOpen)
{
    MenuTestWorld world;
    OpenMenu open;
    // Copying this environment back before an evaluation puts path and index at the start again,
    // as a rebuild does. The copies share one storage, which is how a later state finds the
    // earlier value.
    const MenuViewEnvironment built(open.menu);
    auto evaluate = [&](int initial) {
        MenuViewEnvironment::current() = built;
        // Both evaluations must construct the state on this one line, since the line is part of
        // the key.
        return MenuState<int>(initial);
    };
    MenuState<int> first = evaluate(1);
    EXPECT_EQ(first.wrappedValue(), 1);
    first.setWrappedValue(1);
    EXPECT_EQ(open.menu->rebuilds, 0) << "an equal value asks nothing";
    first.setWrappedValue(5);
    EXPECT_EQ(open.menu->rebuilds, 1);

    MenuState<int> again = evaluate(2);
    EXPECT_EQ(again.storageKey(), first.storageKey());
    EXPECT_EQ(again.wrappedValue(), 5) << "the stored value, not the new initial one";

    open.delegate->setMenuOpen(false);
    // With the menu closed, the write still reaches the storage but sends no request, so the count
    // stays at 1 and the next evaluation reads 8 instead of its initial 0.
    again.setWrappedValue(8);
    EXPECT_EQ(open.menu->rebuilds, 1) << "a closed menu is not rebuilt";
    EXPECT_EQ(evaluate(0).wrappedValue(), 8) << "but the value is stored";
}

TEST(MenuViewEnvironment, RebuildRequestsNeedOurDelegateReportingTheMenuOpen)
{
    MenuTestWorld world;
    struct Row {
        const char* name;
        bool ourDelegate;
        bool open;
        // The expected count for immediate and for coalesced requests alike.
        int rebuilds;
    };
    const Row rows[] = {
        {"our delegate, open", true, true, 1},
        {"our delegate, closed", true, false, 0},
        {"another delegate", false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto menu = std::make_shared<RebuildingMenu>();
        auto ours = std::make_shared<TNMenuDelegate>();
        // Set in the third row too, where this delegate is not installed: an open flag on a
        // delegate the menu does not have must not count.
        ours->setMenuOpen(row.open);
        auto other = std::make_shared<platform::appkit::MenuDelegate>();
        if (row.ourDelegate)
            menu->setDelegate(ours);
        else
            menu->setDelegate(other);
        const MenuViewEnvironment environment(menu);
        environment.rebuild();
        environment.rebuildCoalesced();
        EXPECT_EQ(menu->rebuilds, row.rebuilds);
        EXPECT_EQ(menu->coalescedRebuilds, row.rebuilds);
    }
}

TEST(MenuViewEnvironment, AGoneMenuIsThePlaceholderMenu)
{
    MenuTestWorld world;
    MenuViewEnvironment environment;
    {
        // The block holds the last strong reference, so the menu is gone after it while the
        // environment still refers to it.
        auto menu = platform::appkit::Menu::create("Short");
        environment = MenuViewEnvironment(menu);
        EXPECT_EQ(environment.menu(), menu);
    }
    const auto& placeholder = MenuViewEnvironment::placeholderMenu();
    EXPECT_EQ(environment.menu(), placeholder);
    EXPECT_EQ(placeholder->title(), "NONE");
    // The placeholder has content that can be evaluated like that of other menus; it yields an
    // empty group.
    ASSERT_TRUE(TNMenu::backingMenuContent(*placeholder));
    auto content = TNMenu::backingMenuContent(*placeholder)();
    EXPECT_TRUE(dynamic_cast<const MenuGroup&>(*content).items().empty());
    environment.rebuild();   // the placeholder has no delegate of ours: nothing

    environment.keyEquivalentShowing = true;
    // The menu is printed as its address in decimal. One flag is on and the other off, so swapped
    // flags would be noticed.
    EXPECT_EQ(environment.debugDescription(),
        "MenuViewEnvironment: menu=" + std::to_string(reinterpret_cast<uintptr_t>(placeholder.get())) + " "
            + environment.buildUUID.uuidString() + " keyEquivalentShowing=true stateColumnShowing=false");
    // Both temporaries live until the end of the statement, so the storages compared on the next
    // line cannot share an address through reuse.
    EXPECT_NE(MenuViewEnvironment().buildUUID, MenuViewEnvironment().buildUUID);
    EXPECT_NE(MenuViewEnvironment().storage, MenuViewEnvironment().storage);
}

TEST(MenuObservable, ChangesRebuildTheMenuAtOnceOrCoalesced)
{
    MenuTestWorld world;
    struct Model {
        platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange;
    };
    OpenMenu open;
    MenuViewEnvironment::current() = MenuViewEnvironment(open.menu);
    auto model = std::make_shared<Model>();
    {
        MenuObservable<Model> now(model, false);
        MenuObservable<Model> later(model, true);
        // The current environment is replaced before the change is sent, so a request that still
        // reaches open.menu proves the wrappers took theirs when made.
        MenuViewEnvironment::current() = MenuViewEnvironment();
        // One change reaches both wrappers: now asks for a rebuild at once, later for a coalesced
        // one, hence one of each.
        model->objectWillChange.send(platform::combine::Void {});
        EXPECT_EQ(open.menu->rebuilds, 1) << "the menu of the environment at creation";
        EXPECT_EQ(open.menu->coalescedRebuilds, 1);
        EXPECT_EQ(now.value(), model);
    }
    model->objectWillChange.send(platform::combine::Void {});
    EXPECT_EQ(open.menu->rebuilds, 1) << "the subscription ended with the wrapper";
}
