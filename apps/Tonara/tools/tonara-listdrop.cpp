// tonara-listdrop: two files dropped from another application into a list that imports them, then a row of the list
// dragged to the top, with the drop session's trace: targets and gaps, the cursor, the owner's calls and the log;
// then VoiceOver's Move Down and Move Up on rows, which step them through the same session.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/DraggingSession.h"
#include "platform/AppKit/HapticFeedback.h"
#include "platform/AppKit/OutsideDrag.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/NotificationCenter.h"

#include "ApplicationDrawing.h"
#include "ListToolMain.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXListDropImport.h"
#include "QXListDropProtocols.h"
#include "QXListDropRegistration.h"
#include "QXListDropSession.h"
#include "QXListReorder.h"
#include "QXListAccessibilityRowView.h"
#include "QXModelTree.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "QXScrollView.h"
#include "TNQXListView.h"

namespace {

// Handed to takeNoArguments in main, as the tool has no options of its own.
constexpr const char* kUsage
    = "usage: tonara-listdrop\n"
      "Shows a window with a list of three applications that takes dropped applications (\"qxListDropImportToken\")\n"
      "and reorders its rows, drops two files onto it from another application as the window server would\n"
      "(entered, moved, resting, prepare, perform), then drags the last row to the top. Prints the drop session's\n"
      "trace: each target with its gap and line, the cursor, the haptic ticks, the target notices, the list's owner\n"
      "model's calls, the rows after each drop and the \"DBGDROP\" lines of the system log. Then VoiceOver's Move Down\n"
      "on an unselected row, and Move Up on the first row, with the owner's calls, the rows and the selection.\n";

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;
namespace appkit = platform::appkit;

// Runs what is queued now without waiting for more: the deadline is the current time, each pass
// handles at most one source, and an idle pass ends the loop. The steps in main call it so that
// deferred work shows in the trace at a known place.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// The uid doubles as the row's name: names() prints it, and the VoiceOver step later finds the
// row's view and the selection by it.
std::shared_ptr<QXModelBase> row(const std::string& uid)
{
    auto model = std::make_shared<QXModelTree>();
    model->adoptUID(uid);
    return model;
}

// Joins the uids with ", " in the order given; an empty list gives an empty text.
std::string names(const std::vector<std::shared_ptr<QXModelBase>>& models)
{
    std::string text;
    for (const auto& model : models)
        text += (text.empty() ? "" : ", ") + model->uid();
    return text;
}

// The list's model: carries drops out in its own rows and shows them in the list.
class Applications : public QXModelTree, public QXListDropOwner {
public:
    // Appears in the trace, where qxMoveForDrop prints the class of the model that the rows come
    // from.
    std::string className() const override { return "Applications"; }
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
        const std::optional<std::string>& context) override
    {
        // The call is printed before the rows change, so in the output the owner's line comes
        // ahead of the new order that show() prints.
        std::printf("owner: insert %s at %ld, context %s\n", names(items).c_str(), index, context.value_or("none").c_str());
        // An index past the end is cut to the end: 9 with three rows inserts at 3. The lower side
        // is not cut, so the index must not be negative.
        rows.insert(rows.begin() + std::min<long>(index, long(rows.size())), items.begin(), items.end());
        // New rows also have to join the model tree, as main does for the first three. A move
        // skips this because its rows already belong to the tree.
        for (const auto& item : items)
            addSubModel(item);
        show();
    }
    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from,
        long index, const std::optional<std::string>& context) override
    {
        std::printf("owner: move %s from %s at %ld, context %s\n", names(items).c_str(), from ? from->className().c_str() : "nothing",
            index, context.value_or("none").c_str());
        // The new order is computed as a whole and replaces the old one; no row is added or
        // released from the tree.
        rows = reorderedMovingObjects(rows, items, index);
        show();
    }
    // Has to follow each change of rows, since nothing else passes the new order to the list.
    // Without a list it still prints the rows.
    void show()
    {
        if (auto shown = list.lock())
            shown->setItems(rows);
        std::printf("rows: %s\n", names(rows).c_str());
    }
    std::vector<std::shared_ptr<QXModelBase>> rows;
    // Weak, so the model does not keep the view alive. It is empty until main has built the list.
    std::weak_ptr<TNQXListView> list;
};

std::string cursor()
{
    auto current = appkit::Cursor::current();
    return current ? current->name() : "none";
}

// Prints the state of the shared session after a step. Steps that return no operation leave the
// argument out, and the line then has no operation in it.
void printTarget(const char* step, std::optional<appkit::DragOperation> operation = std::nullopt)
{
    const auto& target = QXListDropSession::shared().currentTarget();
    std::printf("%s:", step);
    // Compared by equality, so a value with several bits set, such as Copy together with Generic,
    // prints as "another operation".
    if (operation)
        std::printf(" %s,", *operation == appkit::kDragOperationCopy ? "Copy" : *operation == appkit::kDragOperationMove ? "Move"
            : *operation == appkit::kDragOperationNone ? "no operation" : "another operation");
    if (target)
        std::printf(" target gap %ld, line at %g,", target->gapIndex, target->markerY);
    else
        std::printf(" no target,");
    std::printf(" cursor %s, haptics %zu\n", cursor().c_str(), appkit::HapticFeedbackPerformer::defaultPerformer().performed().size());
}

} // namespace

int main(int argc, char** argv)
{
    // A negative result means that the run goes on; 0 or more is the exit status to leave with.
    if (int status = listtoolmain::takeNoArguments(argc, argv, "tonara-listdrop", kUsage); status >= 0)
        return status;
    if (!listtoolmain::showOnOneScreen("tonara-listdrop"))
        return 1;
    // Captured log lines go to stdout like the rest, so they fall between the steps that caused
    // them. This is set before the list exists so that its early lines are caught too.
    platform::foundation::setSystemLogCapture([](const std::string& line) { std::printf("log: %s\n", line.c_str()); });
    // Printed from within the notification, which shows where in a step the target changed. A
    // notice without an object prints "nil".
    auto notices = platform::observation::NotificationCenter::defaultCenter().addObserver(kQXListDropTargetChangedNotification,
        nullptr, nullptr, [](const platform::observation::Notification& notice) {
            std::printf("notice: %s %s\n", kQXListDropTargetChangedNotification, notice.object ? "the list" : "nil");
        });

    // The importer turns each dropped application into a row named after its file.
    const std::string token = QXListDropRegistration::addImporter([](const QXListDropRegistration::Providers& providers) {
        // Takes the part after the last slash and cuts it at the last dot:
        // "/Applications/Podcasts.app" becomes "Podcasts.app" and then the row "Podcasts". A name
        // without a dot stays whole, because substr then runs to the end.
        std::vector<std::shared_ptr<QXModelBase>> rows;
        for (const URL& url : QXListDropImport::fileURLs(providers)) {
            std::string name = url.absoluteString().substr(url.absoluteString().rfind('/') + 1);
            rows.push_back(row(name.substr(0, name.rfind('.'))));
        }
        return rows;
    });
    tools::installApplicationDrawing();
    // The token ties this list to the importer registered above, which is why that has to come
    // first. The context text is what the owner's calls print back. With a height of 24 the rows
    // lie at 0 to 24, 24 to 48 and 48 to 72, which the drag points below count on.
    auto info = QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(Dictionary{{"nsClass", Value(QXClass("QXListAccessibilityRowView"))}})},
        {"qxItemHeight", 24}, {"qxListReorderable", true},
        {"qxListDropTypeIdentifiers", Value(Array{Value(appkit::ContentType::kApplication)})},
        {"qxListDropImportToken", Value(token)}, {"qxListDropContext", Value("applications")}}));
    auto owner = std::make_shared<Applications>();
    owner->rows = {row("Music"), row("Mail"), row("Notes")};
    // Registered with the owner as root before the list is built; the selection used at the end is
    // reached through the owner.
    auto scope = QXScope::registerScopeForRoot(*owner);
    for (const auto& model : owner->rows)
        owner->addSubModel(model);
    auto window = appkit::Window::create(CGRectMake(200, 200, 240, 200));
    auto scroll = QXScrollView::create(CGRectMake(0, 0, 240, 200));
    // Flipped, so that y grows downwards and small values lie at the first row.
    scroll->contentView()->setFlipped(true);
    window->contentView()->addSubview(scroll);
    auto list = listtoolmain::listInScrollView("tonara-listdrop", *scroll, info, owner);
    if (!list)
        return 1;
    window->makeKeyAndOrderFront();
    // The owner gets the list first and fills it with show() next; the other way round, show()
    // would merely print.
    owner->list = list;
    owner->show();
    runMainQueue();
    auto types = list->registeredDraggedTypes();
    std::printf("registered for: %s%s%s\n", types.empty() ? "" : types[0].c_str(), types.size() > 1 ? ", " : "",
        types.size() > 1 ? types[1].c_str() : "");

    // Turns a height in the list into a screen point, going through window coordinates, since the
    // drag calls take screen points. y = 4 falls on Music, and y = 40 on Mail, below its middle at
    // 36.
    auto at = [&](CGFloat y) { return window->convertPointToScreen(list->convertPointToView(CGPointMake(60, y), nullptr)); };
    auto pasteboard = appkit::Pasteboard::withName(appkit::DraggingSession::kDragPasteboardName);
    // Emptied first, so that nothing but the two applications is on the drag pasteboard.
    pasteboard->clearContents();
    std::vector<appkit::PasteboardItem> files;
    for (const char* path : {"/Applications/Podcasts.app", "/Applications/Safari.app"}) {
        auto item = appkit::PasteboardItem::withFileURL(URL::fileURL(path));
        // Each item carries the application bundle type beside its file URL, to go with the
        // application type that the list asks for.
        item.setString(appkit::ContentType::kApplicationBundle, path);
        files.push_back(std::move(item));
    }
    (void)pasteboard->writeItems(std::move(files));
    std::printf("-- two applications dragged in from another application\n");
    // The source offers copy and generic but not move, as the files belong to another application.
    appkit::OutsideDrag drag(window, pasteboard, appkit::kDragOperationCopy | appkit::kDragOperationGeneric);
    // The order follows a real drag: the first move enters the window, the next one stays inside
    // it, the rest comes without movement, and the drop ends it. Each result is printed before the
    // next step changes the session.
    auto operation = drag.moveTo(at(4));
    printTarget("entered over Music", operation);
    operation = drag.moveTo(at(40));
    printTarget("moved over Mail's lower half", operation);
    operation = drag.rest();
    printTarget("resting", operation);
    const bool taken = drag.drop();
    std::printf("dropped: %s\n", taken ? "taken" : "refused");
    printTarget("after the drop");
    // Lets work queued by the drop finish before the second drag begins.
    runMainQueue();

    std::printf("-- the last row dragged to the top\n");
    auto& session = QXListDropSession::shared();
    // The last row is read now, after the drop has changed rows, and the owner is named as the
    // model it comes from.
    session.beginLocalDrag(list, {owner->rows.back()}, owner);
    (void)session.updateLocalDrag(at(4));
    printTarget("over the top");
    (void)session.updateLocalDrag(CGPointMake(5, 5));
    // The point (5, 5) is in screen coordinates, while the window starts at 200 in both
    // directions, so the drag has left it. Queued work runs before the line is printed, so that
    // the trace shows the settled state.
    runMainQueue();
    printTarget("outside the window");
    (void)session.updateLocalDrag(at(4));
    printTarget("back over the top");
    // The commit comes while the target from the last update still stands; ending the drag
    // afterwards closes the session, and the "ended" line shows what remains of it.
    session.commitLocalDrop();
    session.endLocalDrag();
    printTarget("ended");
    runMainQueue();

    // VoiceOver's actions on a row, as a person picks them from the row's actions.
    auto perform = [&](const std::string& uid, const std::string& action) {
        // A uid without a row view, or with a view of another class, gives null. The loop then
        // runs over an empty list of actions and the step prints "not moved".
        auto shown = std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->rowViewForKey(uid));
        bool done = false;
        for (const auto& each : shown ? shown->accessibilityCustomActions().value_or(appkit::AccessibilityCustomActions{})
                                      : appkit::AccessibilityCustomActions{}) {
            if (each->name() == action)
                done = each->perform();
        }
        // Drained before the selection is read, so that changes the action has queued are in the
        // printed line.
        runMainQueue();
        std::string selected;
        for (const auto& selectedUID : owner->selection()->selectedUIDs())
            selected += (selected.empty() ? "" : ", ") + selectedUID;
        std::printf("%s on %s: %s, selected %s\n", action.c_str(), uid.c_str(), done ? "moved" : "not moved", selected.c_str());
    };
    std::printf("-- VoiceOver's Move Down on Music, then Move Up on the first row\n");
    // Music is moved while Notes is the selected row, so the "selected" part of the output tells
    // whether moving an unselected row touches the selection.
    owner->selection()->selectOnlyUID("Notes");
    perform("Music", "Move Down");
    // The first row is looked up only now, because Move Down may have put another one at the top.
    perform(owner->rows.front()->uid(), "Move Up");
    // Removed before the window closes, so lines logged while it closes stay out of the trace.
    platform::foundation::setSystemLogCapture(nullptr);
    window->close();
    return 0;
}
