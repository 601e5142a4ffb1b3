// tonara-listkeys: a person at the keyboard in a long reorderable list with VoiceOver running: type-select, the
// arrows with and without Shift, Option-arrow moves, Left and Right on a row that discloses, and Tab and Shift-Tab
// through the rows' controls, each key delivered to the window as typed, with what it caused: the selection, the
// keyboard focus, where VoiceOver is, the rows built and every accessibility notice and announcement.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/VoiceOverCursor.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "ApplicationDrawing.h"
#include "MWVoiceOver.h"
#include "QXButtonView.h"
#include "ListToolMain.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXListAccessibilityRowView.h"
#include "QXListDropProtocols.h"
#include "QXListModelProtocols.h"
#include "QXListReorder.h"
#include "QXMarkupTransition.h"
#include "QXModelTree.h"
#include "QXObjectFromInfo.h"
#include "QXScope.h"
#include "QXScrollView.h"
#include "QXSelection.h"
#include "QXTransition.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNQXListTypeSelect.h"
#include "TNQXListView.h"
#include "TNQXReorderable.h"

namespace {

constexpr const char* kUsage
    = "usage: tonara-listkeys\n"
      "Shows a markup window with a reorderable list of twenty sound sources of 24 points each in a scroll view 150\n"
      "points high (rows are built as the list scrolls), every other source with two controls, Mute and Output, and a\n"
      "Done button below the list; the Outputs row opens onto two devices. VoiceOver runs, its cursor following the\n"
      "focus notices and the keyboard focus. Keys go to the window as a person types them, the clock moving between\n"
      "them: type-select (\"m\", then \"a\" within a second, the letter m again and again after a pause, then \"p\" after\n"
      "another pause), Down, Up, Shift-Down and Shift-Up, Option-Up and Option-Down moving the selected row, Right and\n"
      "Left on Outputs, then Tab through the rows' controls out to Done and Shift-Tab back up. After each key it prints\n"
      "the selected rows, the keyboard focus (the list, or a row and its control), where VoiceOver is, the rows built\n"
      "and where the list is scrolled to, the rows' order after a move, and every accessibility notice and announcement\n"
      "(with its priority) the key caused, including those that come a moment later.\n";

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace appkit = platform::appkit;

constexpr CGFloat kRowHeight = 24;

class Owner;

// A sound source: its row's label for type-select and for VoiceOver, its place for the spoken moves, and whether its
// row shows the two controls. A group opens onto its devices with Right and closes with Left.
class Source : public QXModelTree, public QXTypeSelectable, public TNQXAccessibilityRowDescribing, public TNQXReorderable,
               public QXListKeyboardDisclosing {
public:
    static std::shared_ptr<Source> make(const std::string& name, bool controls)
    {
        auto source = std::make_shared<Source>();
        source->adoptUID(name);
        source->name = name;
        source->controls = controls;
        return source;
    }
    std::string className() const override { return "Source"; }
    std::optional<std::string> qxTypeSelectLabel() const override { return name; }
    std::optional<std::string> accessibilityRowLabel() const override { return name; }
    std::optional<std::string> accessibilityRowValue() const override { return std::nullopt; }
    std::optional<TNQXReorderPosition> reorderPosition() const override;
    std::string reorderName() const override { return name; }
    std::shared_ptr<QXModelBase> qxListDiscloseWithExpand(bool expand) override;

    std::string name;
    bool controls = false;
    std::vector<std::shared_ptr<Source>> devices;   // a group's; empty for a plain source
    bool open = false;
    std::weak_ptr<Owner> owner;
};

// The list's model: its sources in order, the open group's devices below it, and the moves a reorder asks of it.
class Owner : public QXModelTree, public QXListDropOwner {
public:
    std::string className() const override { return "Sources"; }
    // Nothing comes from outside in this window: the list takes only its own rows.
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>&, long, const std::optional<std::string>&) override
    {
    }
    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>&, long index,
        const std::optional<std::string>&) override
    {
        // The list counts the destination among the rows it shows, devices of an open group included.
        const auto moved = reorderedMovingObjects(shown(), items, index);
        std::vector<std::shared_ptr<Source>> top;
        for (const auto& model : moved) {
            auto source = std::static_pointer_cast<Source>(model);
            if (source->superModel().get() == this)
                top.push_back(source);
        }
        for (const auto& group : sources) {
            // A closed group's devices were not among the rows.
            if (group->devices.empty() || !group->open)
                continue;
            std::vector<std::shared_ptr<Source>> devices;
            for (const auto& model : moved) {
                if (model->superModel() == group)
                    devices.push_back(std::static_pointer_cast<Source>(model));
            }
            group->devices = devices;
        }
        sources = top;
        show();
    }
    std::vector<std::shared_ptr<QXModelBase>> shown() const
    {
        std::vector<std::shared_ptr<QXModelBase>> rows;
        for (const auto& source : sources) {
            rows.push_back(source);
            if (source->open)
                rows.insert(rows.end(), source->devices.begin(), source->devices.end());
        }
        return rows;
    }
    void show()
    {
        if (auto list = this->list.lock())
            list->setItems(shown());
    }

    std::vector<std::shared_ptr<Source>> sources;
    std::weak_ptr<TNQXListView> list;
};

std::optional<TNQXReorderPosition> Source::reorderPosition() const
{
    auto shared = owner.lock();
    return shared ? TNQXReorderPosition::of(this, shared->shown()) : std::nullopt;
}

std::shared_ptr<QXModelBase> Source::qxListDiscloseWithExpand(bool expand)
{
    auto shared = owner.lock();
    if (!shared)
        return nullptr;
    if (devices.empty()) {
        // A device closes onto its group; a plain source has nothing to open or close.
        auto group = std::dynamic_pointer_cast<Source>(superModel());
        return !expand && group ? group : nullptr;
    }
    if (expand && open)
        return devices.front();
    if (expand == open)
        return nullptr;
    open = expand;
    shared->show();
    return shared_from_this();
}

// The row: the list's accessible row, named after its source, with the template's two controls, hidden for a source
// that has none.
class SourceRow : public QXListAccessibilityRowView {
public:
    std::string className() const override { return "ListKeysSourceRow"; }
    void vlDidAttachToModel() override
    {
        QXListAccessibilityRowView::vlDidAttachToModel();
        const auto* helper = vlHelperMaybe(*this);
        auto source = std::dynamic_pointer_cast<Source>(helper ? helper->baseModel() : nullptr);
        setAccessibilityLabel(source ? std::optional<std::string>(source->name) : std::nullopt);
        // Side by side at the row's right, 56 by 20 points each.
        CGFloat x = 120;
        for (const auto& subview : subviews()) {
            subview->setFrame(CGRectMake(x, 2, 56, 20));
            subview->setHidden(!source || !source->controls);
            x += 64;
        }
    }
};

Dictionary control(const char* name)
{
    return Dictionary{{"nsClass", Value(QXClass("QXButtonView"))}, {"qxViewName", Value(name)}};
}

// What the trace calls an element: a row by its source, the list, the window, the application.
struct Names {
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<appkit::Window> window;

    std::string rowKey(const appkit::View* view) const
    {
        for (const auto& [key, row] : list->viewMap()) {
            if (row.get() == view)
                return key;
        }
        return {};
    }
    std::string ofView(const std::shared_ptr<appkit::View>& view) const
    {
        if (!view)
            return "nothing";
        if (view == list)
            return "the list";
        for (auto row = view; row; row = row->superview()) {
            if (row->superview() != list)
                continue;
            const std::string key = rowKey(row.get());
            if (row == view)
                return "row " + key;
            auto* control = dynamic_cast<QXView*>(view.get());
            return "row " + key + ", control " + (control && !control->vlName().empty() ? control->vlName() : view->className());
        }
        if (auto* named = dynamic_cast<QXView*>(view.get()); named && !named->vlName().empty())
            return named->vlName() + ", below the list";
        return "a " + view->className();
    }
    std::string ofElement(const appkit::AccessibilityElement& element) const
    {
        if (element.isApplication())
            return "the application";
        if (auto view = element.viewElement())
            return ofView(view);
        if (auto shown = element.windowElement())
            return shown == window ? "the window" : "another window";
        // A destroyed row has gone by the time the trace names it.
        return element.objectElement() ? "an element" : "an element now gone";
    }
};

struct Scenario {
    Scenario(platform::testing::World& world, std::shared_ptr<Owner> owner, std::shared_ptr<TNQXListView> list,
        std::shared_ptr<QXScrollView> scroll, std::shared_ptr<appkit::Window> window)
        : world(world), owner(std::move(owner)), list(std::move(list)), scroll(std::move(scroll)), window(std::move(window))
    {
    }

    platform::testing::World& world;
    std::shared_ptr<Owner> owner;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<QXScrollView> scroll;
    std::shared_ptr<appkit::Window> window;
    Names names{list, window};
    std::string lastOrder;
    double lastKeyTime = -1;
    bool showsTypedText = false;

    // Event timestamps are seconds of the clock.
    double seconds() const { return std::chrono::duration<double>(world.now().time_since_epoch()).count(); }

    // One key as typed: the modifiers held, the key down delivered to the window, the modifiers let go; then what
    // follows a moment later (a spoken move comes a tenth of a second after it) before the next key.
    void press(const char* what, uint16_t code, const std::string& characters, appkit::EventModifierFlags flags = 0,
        std::chrono::milliseconds settle = std::chrono::milliseconds(150))
    {
        std::printf("%s\n", what);
        appkit::AccessibilityNotifications::reset();
        appkit::Pointer::setModifierFlags(flags);
        lastKeyTime = seconds();
        const auto focusBefore = window->firstResponder();
        appkit::Application::shared().sendEvent(appkit::Event::keyEvent(appkit::EventType::KeyDown, {}, flags, lastKeyTime,
            window->windowNumber(), characters, characters, false, code));
        appkit::Pointer::setModifierFlags(0);
        world.advance(settle);
        followKeyboardFocus(focusBefore);
        followFocusNotices();
        report();
    }
    // A letter typed `gap` after the previous key (or at once, when what that key set going took longer).
    void type(const std::string& letter, std::chrono::milliseconds gap)
    {
        char what[96];
        if (lastKeyTime < 0) {
            std::snprintf(what, sizeof what, "type \"%s\"", letter.c_str());
        } else {
            const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(seconds() - lastKeyTime));
            if (since < gap)
                world.advance(gap - since);
            std::snprintf(what, sizeof what, "type \"%s\" %.2f s after the last key", letter.c_str(), seconds() - lastKeyTime);
        }
        showsTypedText = true;
        press(what, 0, letter);
        showsTypedText = false;
    }
    void arrow(const char* what, uint16_t code, char32_t character, appkit::EventModifierFlags flags = 0)
    {
        std::string characters;
        characters += char(0xE0 | (character >> 12));
        characters += char(0x80 | ((character >> 6) & 0x3F));
        characters += char(0x80 | (character & 0x3F));
        // The list glides to a row it reveals: half a second lets it come to rest.
        press(what, code, characters, flags | appkit::kEventModifierFlagFunction | appkit::kEventModifierFlagNumericPad,
            std::chrono::milliseconds(500));
    }

    // VoiceOver's cursor goes where a focus notice points, as the screen reader takes it there; a row it lands in may
    // answer a moment later ("In" and the row's label, 350 ms on).
    void followFocusNotices()
    {
        for (size_t seen = 0, moves = 0; moves < 4; ++moves) {
            const auto posted = appkit::AccessibilityNotifications::posted();
            std::shared_ptr<appkit::AccessibilityObject> target;
            for (; seen < posted.size(); ++seen) {
                if (posted[seen].name == appkit::kAccessibilityFocusedUIElementChangedNotification)
                    target = posted[seen].element.objectElement();
            }
            if (!target || !appkit::VoiceOverCursor::moveTo(target))
                return;
            world.advance(std::chrono::milliseconds(360));
        }
    }

    // VoiceOver's cursor follows the keyboard focus onto a control; the list itself leaves it where the list's own
    // notices take it.
    void followKeyboardFocus(const std::shared_ptr<appkit::Responder>& before)
    {
        auto focused = std::dynamic_pointer_cast<appkit::View>(window->firstResponder());
        if (!focused || focused == before || focused == list)
            return;
        if (appkit::VoiceOverCursor::moveTo(focused->accessibilityObjectPointer()))
            world.advance(std::chrono::milliseconds(360));
    }

    std::string order() const
    {
        std::string text;
        for (const auto& item : list->items().value_or(TNQXListView::Items{}))
            text += (text.empty() ? "" : ", ") + item->uid();
        return text;
    }
    void report()
    {
        std::string selected;
        auto selection = owner->selection();
        for (const auto& item : list->items().value_or(TNQXListView::Items{})) {
            if (selection && selection->isSelectedUID(item->uid()))
                selected += (selected.empty() ? "" : ", ") + item->uid();
        }
        std::printf("  selected: %s\n", selected.empty() ? "nothing" : selected.c_str());
        std::printf("  focus: %s\n", names.ofView(std::dynamic_pointer_cast<appkit::View>(window->firstResponder())).c_str());
        auto cursor = std::dynamic_pointer_cast<appkit::View>(appkit::VoiceOverCursor::focusedElement());
        std::printf("  VoiceOver on: %s\n", names.ofView(cursor).c_str());
        if (showsTypedText)
            std::printf("  type-select text: \"%s\"\n", listTypeSelectState().text.c_str());
        // The rows built, as runs of neighbours.
        std::string built;
        size_t count = 0;
        const auto items = list->items().value_or(TNQXListView::Items{});
        auto isBuilt = [&](size_t index) {
            auto row = index < items.size() ? list->rowViewForKey(items[index]->uid()) : nullptr;
            return row && row->superview() == list && !row->isHidden();
        };
        for (size_t index = 0; index < items.size(); ++index) {
            if (!isBuilt(index))
                continue;
            size_t last = index;
            while (isBuilt(last + 1))
                ++last;
            built += (built.empty() ? "" : ", ") + items[index]->uid();
            if (last > index)
                built += " to " + items[last]->uid();
            count += last - index + 1;
            index = last;
        }
        std::printf("  built: %s (%zu of %zu), scrolled to %g\n", built.c_str(), count, items.size(),
            scroll->contentView()->bounds().origin.y);
        if (const std::string now = order(); now != lastOrder) {
            std::printf("  rows: %s\n", now.c_str());
            lastOrder = now;
        }
        for (const auto& posted : appkit::AccessibilityNotifications::posted()) {
            std::string detail;
            if (auto text = posted.userInfo.find(appkit::kAccessibilityAnnouncementKey); text != posted.userInfo.end()) {
                if (const auto* said = std::get_if<std::string>(&text->second))
                    detail += " \"" + *said + "\"";
            }
            if (auto priority = posted.userInfo.find(appkit::kAccessibilityPriorityKey); priority != posted.userInfo.end()) {
                if (const auto* level = std::get_if<int64_t>(&priority->second))
                    detail += ", priority " + std::to_string(*level);
            }
            if (auto elements = posted.userInfo.find(appkit::kAccessibilityUIElementsKey); elements != posted.userInfo.end()) {
                if (const auto* views = std::get_if<std::vector<std::weak_ptr<appkit::View>>>(&elements->second)) {
                    for (const auto& each : *views)
                        detail += ", element " + names.ofView(each.lock());
                }
            }
            std::printf("  notice: %s on %s%s\n", posted.name.c_str(), names.ofElement(posted.element).c_str(), detail.c_str());
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (int status = listtoolmain::takeNoArguments(argc, argv, "tonara-listkeys", kUsage); status >= 0)
        return status;
    platform::testing::World world;
    if (!listtoolmain::showOnOneScreen("tonara-listkeys"))
        return 1;
    platform::foundation::setSystemLogCapture([](const std::string& line) { std::printf("  log: %s\n", line.c_str()); });
    // VoiceOver runs: the system's switch, and the lists' reading of it.
    appkit::Workspace::shared().postVoiceOverEnabled(true);
    MWSetVoiceOverActive(true);

    tools::installApplicationDrawing();
    platform::runtime::ClassRegistry::declareClass("ListKeysSourceRow", "QXListAccessibilityRowView");
    QXRegisterInfoClass("ListKeysSourceRow", [] { return std::make_shared<SourceRow>(); });
    const Dictionary row{{"nsClass", Value(QXClass("ListKeysSourceRow"))}, {"qxSelectable", 2}, {"qxAccessibilityFocusFollowsSelection", true},
        {"qxChildren", Value(Array{Value(control("Mute")), Value(control("Output"))})}};
    auto info = QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", kRowHeight},
        {"qxListReorderable", true}, {"qxListDropTypeIdentifiers", Value(Array{Value(appkit::ContentType::kPlainText)})},
        {"qxListDropContext", Value("sources")}}));

    auto owner = std::make_shared<Owner>();
    owner->adoptUID("sources");
    auto scope = QXScope::registerScopeForRoot(*owner);
    // The person's own order, the one Option-arrows change.
    const char* const sources[] = {"Music", "Mail", "Maps", "Messages", "Notes", "Podcasts", "Photos", "Books", "Calendar",
        "FaceTime", "Outputs", "Safari", "Terminal", "TV", "Voice Memos", "Weather", "Keynote", "Numbers", "Pages", "Zoom"};
    for (const char* name : sources) {
        // Every other source has the two controls.
        auto source = Source::make(name, owner->sources.size() % 2 == 0);
        source->owner = owner;
        owner->addSubModel(source);
        owner->sources.push_back(source);
    }
    auto outputs = owner->sources[10];
    for (const char* name : {"Headphones", "Display Audio"}) {
        auto device = Source::make(name, true);
        device->owner = owner;
        outputs->addSubModel(device);
        outputs->devices.push_back(device);
    }

    // The window's content is markup, as the application's windows are, so that Tab walks the rows' controls; the
    // list's scroll view fills its top, a Done button sits below it.
    installTransitionSwizzles();
    std::shared_ptr<appkit::Window> window = appkit::Window::create<QXWindow>(CGRectMake(200, 200, 260, 190));
    auto content = std::make_shared<QXView>(CGRectMake(0, 0, 260, 190));
    content->vlSetMadeFromMarkup();
    window->setContentView(content);
    auto scroll = QXScrollView::create(CGRectMake(0, 40, 260, 150));
    scroll->contentView()->setFlipped(true);
    content->addSubview(scroll);
    auto done = std::make_shared<QXButtonView>(CGRectMake(10, 8, 80, 24));
    done->setVlName("Done");
    content->addSubview(done);
    auto list = listtoolmain::listInScrollView("tonara-listkeys", *scroll, info, owner);
    if (!list)
        return 1;
    window->makeKeyAndOrderFront();
    owner->list = list;
    owner->show();
    world.advance(std::chrono::milliseconds(500));
    window->makeFirstResponder(list);
    world.advance(std::chrono::milliseconds(500));

    Scenario scenario(world, owner, list, scroll, window);
    appkit::AccessibilityNotifications::reset();
    std::printf("-- the list has the keyboard, nothing selected\n");
    scenario.report();

    using std::chrono::milliseconds;
    std::printf("-- type-select\n");
    scenario.type("m", milliseconds(0));
    scenario.type("a", milliseconds(600));      // within the second: "ma"
    scenario.type("m", milliseconds(1500));     // past it: the text starts anew
    for (int again = 0; again < 4; ++again)
        scenario.type("m", milliseconds(600));  // the same letter steps on from the selected row, wrapping
    scenario.type("p", milliseconds(1200));     // past the second again: a new letter on its own

    std::printf("-- arrows\n");
    constexpr char32_t kUp = 0xF700, kDown = 0xF701, kLeft = 0xF702, kRight = 0xF703;
    for (int step = 0; step < 6; ++step)
        scenario.arrow("Down", appkit::kVK_DownArrow, kDown);   // on past the rows built, which the list builds as it scrolls
    scenario.arrow("Up", appkit::kVK_UpArrow, kUp);
    scenario.arrow("Shift-Down", appkit::kVK_DownArrow, kDown, appkit::kEventModifierFlagShift);
    scenario.arrow("Shift-Down", appkit::kVK_DownArrow, kDown, appkit::kEventModifierFlagShift);
    scenario.arrow("Shift-Up", appkit::kVK_UpArrow, kUp, appkit::kEventModifierFlagShift);
    scenario.arrow("Down", appkit::kVK_DownArrow, kDown);

    std::printf("-- Option-arrows move the selected row\n");
    scenario.arrow("Option-Up", appkit::kVK_UpArrow, kUp, appkit::kEventModifierFlagOption);
    scenario.arrow("Option-Up", appkit::kVK_UpArrow, kUp, appkit::kEventModifierFlagOption);
    scenario.arrow("Option-Down", appkit::kVK_DownArrow, kDown, appkit::kEventModifierFlagOption);
    scenario.type("m", milliseconds(1500));
    scenario.arrow("Option-Up on the first row", appkit::kVK_UpArrow, kUp, appkit::kEventModifierFlagOption);

    std::printf("-- Right and Left on a row that opens\n");
    scenario.type("o", milliseconds(1500));
    scenario.arrow("Right", appkit::kVK_RightArrow, kRight);
    scenario.arrow("Right", appkit::kVK_RightArrow, kRight);
    scenario.arrow("Left", appkit::kVK_LeftArrow, kLeft);
    scenario.arrow("Left", appkit::kVK_LeftArrow, kLeft);
    scenario.arrow("Left", appkit::kVK_LeftArrow, kLeft);

    std::printf("-- Tab and Shift-Tab through the rows' controls\n");
    // Down the rows that have controls, building the next one as it comes, and out of the list to Done.
    for (int step = 0; step < 11; ++step)
        scenario.press("Tab", appkit::kVK_Tab, "\t", 0, milliseconds(500));
    // Back in from below onto the bottom row's last control, then up past the rows built.
    for (int step = 0; step < 12; ++step)
        scenario.press("Shift-Tab", appkit::kVK_Tab, "\x19", appkit::kEventModifierFlagShift, milliseconds(500));

    platform::foundation::setSystemLogCapture(nullptr);
    MWSetVoiceOverActive(false);
    appkit::Workspace::shared().postVoiceOverEnabled(false);
    window->close();
    world.advance(std::chrono::seconds(2));
    appkit::Screen::setScene(nullptr);
    return 0;
}
