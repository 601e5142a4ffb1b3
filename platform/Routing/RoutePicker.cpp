// platform::routing: the simulated route picker: its class, its table of receivers, their answers and the agent.
#include "platform/Routing/RoutePicker.h"

#include "platform/AppKit/ViewControllerClass.h"
#include "platform/AppKit/WindowAccessibility.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Network/NetService.h"
#include "platform/Network/ServiceBrowser.h"
#include "platform/Network/SimulatedNetwork.h"
#include "platform/Network/TXTRecord.h"

#include <algorithm>

namespace platform::routing {

using foundation::Value;
using system::AccessibilityTree;
using Node = AccessibilityTree::Node;

namespace {

// Above the largest pid Linux hands out (2^22), so no real process has it.
constexpr pid_t kAgentPid = (1 << 22) + 97;

// Simulates the system's route picker from request to routed device. The picker class delivers
// view controllers on the main queue; a controller browses the network for receivers and gives
// each name one row in an accessibility tree. Pressing a row's checkbox looks up the receiver's
// scripted behaviour and then changes the output context directly, asks for a password through the
// agent, or shows the agent's alert. The table, the agent and the scripts are reached from several
// threads, so each guards its state with a mutex and calls foreign callbacks without holding it.
std::string quoted(const std::string& name)
{
    return "\u201c" + name + "\u201d";
}

// Describes a receiver that has no scripted device. The name serves as the ID unless the simulated
// network knows the receiver and its TXT record has a non-empty "deviceid": with deviceid=AA:BB,
// "Kitchen" gets the ID "AA:BB", otherwise "Kitchen". Since devices are compared by ID, connecting
// and disconnecting must both arrive at the same one.
OutputDeviceDescription defaultDescription(const std::string& name)
{
    OutputDeviceDescription description {.name = name, .ID = name};
    auto receiver = network::SimulatedNetwork::shared().receiver("local.", std::string(kRoutePickerServiceType) + ".", name);
    if (receiver && receiver->txt) {
        description.airPlayProperties = airPlayPropertiesWithTXTRecord(*receiver->txt);
        auto txt = network::dictionaryFromTXTRecordData(*receiver->txt);
        if (auto id = txt.find("deviceid"); id != txt.end() && !id->second.empty())
            description.ID = std::string(id->second.begin(), id->second.end());
    }
    return description;
}

} // namespace

ScriptedReceivers& ScriptedReceivers::shared()
{
    static auto* receivers = new ScriptedReceivers();   // Never destroyed.
    return *receivers;
}

void ScriptedReceivers::set(const std::string& name, ScriptedReceiverBehaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviours[name] = std::move(behaviour);
}

void ScriptedReceivers::setResolver(Resolver resolver)
{
    std::lock_guard lock(m_mutex);
    m_resolver = std::move(resolver);
}

// A behaviour set for the name wins, then the resolver's answer, then the default. A resolver that
// returns nothing for a name also leads to the default.
ScriptedReceiverBehaviour ScriptedReceivers::behaviour(const std::string& name) const
{
    Resolver resolver;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_behaviours.find(name); found != m_behaviours.end())
            return found->second;
        // Copied so that it can be called after the lock is released. A resolver may then call
        // set() or behaviour() itself without deadlocking on m_mutex.
        resolver = m_resolver;
    }
    if (resolver) {
        if (auto answer = resolver(name))
            return *answer;
    }
    return ScriptedReceiverBehaviour {};
}

void ScriptedReceivers::reset()
{
    std::lock_guard lock(m_mutex);
    m_behaviours.clear();
    m_resolver = nullptr;
}

AirPlayUIAgent& AirPlayUIAgent::shared()
{
    static auto* agent = new AirPlayUIAgent();   // Never destroyed.
    return *agent;
}

// Installs the agent's tree under its pid, which ties the accessibility elements to the
// application that runningApplication() describes.
AirPlayUIAgent::AirPlayUIAgent() : m_pid(kAgentPid), m_tree(std::make_shared<AccessibilityTree>())
{
    AccessibilityTree::install(m_pid, m_tree);
}

system::RunningApplication AirPlayUIAgent::runningApplication() const
{
    return {.pid = m_pid, .bundleIdentifier = kAirPlayUIAgentBundleIdentifier, .localizedName = "AirPlayUIAgent"};
}

namespace {

// The applications of another provider, and the agent last.
class ApplicationsWithAgent final : public system::RunningApplications {
public:
    ApplicationsWithAgent(std::shared_ptr<system::RunningApplications> others, system::RunningApplication agent)
        : m_others(std::move(others)), m_agent(std::move(agent))
    {
    }
    std::vector<system::RunningApplication> applications() const override
    {
        // The other provider is asked at each call, so its later changes show up here. With no
        // other provider the agent is the only entry.
        auto applications = m_others ? m_others->applications() : std::vector<system::RunningApplication> {};
        applications.push_back(m_agent);
        return applications;
    }

private:
    const std::shared_ptr<system::RunningApplications> m_others;
    const system::RunningApplication m_agent;
};

} // namespace

// Wraps whichever provider is shared at this moment. Call it once per provider: a second call
// would wrap the wrapper and list the agent twice.
void AirPlayUIAgent::listAmongRunningApplications()
{
    system::RunningApplications::setShared(
        std::make_shared<ApplicationsWithAgent>(system::RunningApplications::shared(), runningApplication()));
}

// Builds the complete window first and only then makes it the application's sole child, so a
// reader of the tree does not meet a half-built one. An alert gets an OK button, a prompt a text
// field.
void AirPlayUIAgent::show(std::string message, bool alert)
{
    // One window at a time, as the agent shows one sheet at a time.
    Node window = m_tree->add("agent window", {{"AXRole", Value("AXWindow")}});
    m_tree->addChild(window, "agent heading", {{"AXRole", Value("AXStaticText")}, {"AXValue", Value("AirPlay")}});
    m_tree->addChild(window, "agent message", {{"AXRole", Value("AXStaticText")}, {"AXValue", Value(message)}});
    if (alert) {
        Node ok = m_tree->addChild(window, "agent OK", {{"AXRole", Value("AXButton")}, {"AXTitle", Value("OK")}});
        // Capturing `this` relies on the agent living as long as the process. OK closes the window
        // and clears the message, but does not count as a termination.
        m_tree->setPressReaction(ok, [this](AccessibilityTree& tree) {
            tree.setElements(AccessibilityTree::kApplication, "AXChildren", {});
            std::lock_guard lock(m_mutex);
            m_message.reset();
        });
    } else {
        m_tree->addChild(window, "agent password", {{"AXRole", Value("AXTextField")}});
    }
    m_tree->setElements(AccessibilityTree::kApplication, "AXChildren", {window});
    std::lock_guard lock(m_mutex);
    // The message is moved only here, after the window's text element has taken its copy.
    m_message = std::move(message);
}

// The callback waits until answerPrompt takes it. An alert, a termination or another prompt
// discards it without calling it.
void AirPlayUIAgent::showPasswordPrompt(const std::string& receiverName, std::function<void(std::optional<std::string>)> answer)
{
    show("Enter the AirPlay password for " + quoted(receiverName), false);
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
}

void AirPlayUIAgent::showConnectionAlert(const std::string& receiverName)
{
    {
        std::lock_guard lock(m_mutex);
        // The alert takes the prompt's place, so a waiting answer is dropped first. Otherwise
        // answerPrompt could still answer a prompt whose window is gone.
        m_answer = nullptr;
    }
    show("Could not connect to " + quoted(receiverName) + ".", true);
}

// Returns false when no prompt is waiting. An empty password still closes the window and reaches
// the callback, which can treat it as a cancel.
bool AirPlayUIAgent::answerPrompt(std::optional<std::string> password)
{
    std::function<void(std::optional<std::string>)> answer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_answer)
            return false;
        // Taking the callback out under the lock means that it runs once, even if two threads
        // answer together.
        answer = std::exchange(m_answer, nullptr);
        m_message.reset();
    }
    // The window must be cleared before the callback runs. A wrong password makes the callback
    // show a connection alert, and clearing afterwards would wipe that alert. The lock is already
    // released, because showing the alert takes it again.
    m_tree->setElements(AccessibilityTree::kApplication, "AXChildren", {});
    answer(std::move(password));
    return true;
}

std::optional<std::string> AirPlayUIAgent::message() const
{
    std::lock_guard lock(m_mutex);
    return m_message;
}

// Clears what the agent shows and drops a waiting answer uncalled. Its tree stays installed, so it
// can show windows again afterwards.
void AirPlayUIAgent::terminate()
{
    m_tree->setElements(AccessibilityTree::kApplication, "AXChildren", {});
    std::lock_guard lock(m_mutex);
    m_message.reset();
    m_answer = nullptr;
    ++m_terminations;
}

int AirPlayUIAgent::terminations() const
{
    std::lock_guard lock(m_mutex);
    return m_terminations;
}

void AirPlayUIAgent::reset()
{
    terminate();
    AccessibilityTree::install(m_pid, m_tree);
    std::lock_guard lock(m_mutex);
    // Comes after terminate(), which has just raised the counter; the other order would leave it
    // at 1.
    m_terminations = 0;
}

// The rows and the context they tick, shared with the checkboxes' presses,
// which come from any thread and may outlive the controller.
class RoutePickerTable : public std::enable_shared_from_this<RoutePickerTable> {
public:
    // Adds the picker's elements to the tree shared by the windows: a scroll area that contains a
    // table. AXRows is set to an empty list at once, so it can be read before the first receiver
    // is found.
    RoutePickerTable() : m_tree(appkit::WindowAccessibility::shared().tree())
    {
        m_scrollArea = m_tree->add("picker scroll area", {{"AXRole", Value("AXScrollArea")}});
        m_table = m_tree->addChild(m_scrollArea, "picker table", {{"AXRole", Value("AXTable")}});
        m_tree->setElements(m_table, "AXRows", {});
    }

    Node scrollArea() const { return m_scrollArea; }

    void setContext(std::shared_ptr<OutputContext> context)
    {
        std::lock_guard lock(m_mutex);
        m_context = std::move(context);
    }
    std::shared_ptr<OutputContext> context() const
    {
        std::lock_guard lock(m_mutex);
        return m_context;
    }

    // Main thread.
    bool add(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        // Names are the rows' keys for removal, ticking and presses, so a second row with the same
        // name is refused.
        if (std::any_of(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.name == name; }))
            return false;
        // The checkbox is 0 only until its cell exists; the real node is filled in below, before
        // the row is stored.
        Row row {name, m_tree->add("row " + name, {{"AXRole", Value("AXRow")}}), 0};
        Node cell = m_tree->addChild(row.node, "cell " + name, {{"AXRole", Value("AXCell")}});
        m_tree->addChild(cell, "icon " + name, {{"AXRole", Value("AXImage")}, {"AXDescription", Value("AirPlay")}});
        m_tree->addChild(cell, "name " + name, {{"AXRole", Value("AXStaticText")}, {"AXValue", Value(name)}});
        row.checkbox = m_tree->addChild(cell, "checkbox " + name, {{"AXRole", Value("AXCheckBox")}, {"AXValue", Value(0)}});
        // The reaction lives in the shared tree, which can outlast the picker. With a weak
        // reference a late press finds no table and does nothing.
        std::weak_ptr<RoutePickerTable> weak = weak_from_this();
        m_tree->setPressReaction(row.checkbox, [weak, name](AccessibilityTree&) {
            if (auto table = weak.lock())
                table->pressed(name);
        });
        // The row goes into the tree twice: as a child of the table here, and in the AXRows list
        // through publishRows. remove() has to undo both.
        m_tree->appendChild(m_table, row.node);
        m_rows.push_back(row);
        publishRows();
        return true;
    }
    // Takes away only the row. The output context is not touched, so a connected receiver stays in
    // its device list.
    bool remove(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.name == name; });
        if (row == m_rows.end())
            return false;
        m_tree->removeChild(m_table, row->node);
        m_rows.erase(row);
        publishRows();
        return true;
    }
    std::vector<std::string> names() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> names;
        for (const auto& row : m_rows)
            names.push_back(row.name);
        return names;
    }
    size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows.size();
    }

private:
    struct Row {
        std::string name;
        Node node;
        Node checkbox;
    };

    // The caller must hold m_mutex, since m_rows is read here. The list is replaced as a whole, in
    // the order in which the receivers were found.
    void publishRows()
    {
        std::vector<Node> nodes;
        for (const auto& row : m_rows)
            nodes.push_back(row.node);
        m_tree->setElements(m_table, "AXRows", nodes);
    }

    // Returns a copy of the node, so callers can work on the tree after the lock is released.
    std::optional<Node> checkboxOf(const std::string& name) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& row : m_rows) {
            if (row.name == name)
                return row.checkbox;
        }
        return std::nullopt;
    }

    // Does nothing when the row has gone, for example when a receiver disappears while its
    // password is being asked.
    void tick(const std::string& name, bool ticked)
    {
        if (auto box = checkboxOf(name))
            m_tree->setAttribute(*box, "AXValue", Value(ticked ? 1 : 0));
    }

    void connect(const std::string& name, const ScriptedReceiverBehaviour& behaviour)
    {
        auto context = this->context();
        // Leaves before ticking, so without a context the checkbox stays off and the next press
        // tries to connect again.
        if (!context)
            return;
        // An associated receiver is routed through an audio device: only that device's ID is set.
        // The list of output devices stays as it was and no devices notice is posted.
        if (behaviour.kind == ScriptedReceiverBehaviour::Kind::associate) {
            tick(name, true);
            context->setAssociatedAudioDeviceID(behaviour.associatedAudioDeviceID);
            return;
        }
        auto device = std::make_shared<OutputDevice>(behaviour.device.value_or(defaultDescription(name)));
        auto devices = context->outputDevices();
        // A receiver can already be in the list, for instance when its row was removed and found
        // again with a fresh, unticked box. It is then not added twice, and setOutputDevices sees
        // no change and stays quiet.
        if (std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d->isEqual(*device); }))
            devices.push_back(device);
        // Ticked before the devices are set, so the checkbox is already right when the change
        // notice goes out.
        tick(name, true);
        context->setOutputDevices(std::move(devices));
    }

    // Unlike connect(), this changes the checkbox even without a context. The device built below
    // serves only to compare IDs, so it removes the entry that connect() added although it is
    // another object. Other receivers in the list are kept.
    void disconnect(const std::string& name, const ScriptedReceiverBehaviour& behaviour)
    {
        tick(name, false);
        auto context = this->context();
        if (!context)
            return;
        if (behaviour.kind == ScriptedReceiverBehaviour::Kind::associate) {
            context->setAssociatedAudioDeviceID(std::nullopt);
            return;
        }
        const OutputDevice device(behaviour.device.value_or(defaultDescription(name)));
        auto devices = context->outputDevices();
        std::erase_if(devices, [&](const auto& d) { return d->isEqual(device); });
        context->setOutputDevices(std::move(devices));
    }

    // The checkbox's AXValue in the tree is the state that decides: 1 means connected and leads to
    // disconnect, whatever the behaviour's kind. Otherwise the kind picks the answer, and the box
    // is ticked only once connect() is reached.
    void pressed(const std::string& name)
    {
        auto box = checkboxOf(name);
        if (!box)
            return;
        auto value = m_tree->attribute(*box, "AXValue");
        // Looked up again at each press, so a behaviour set while the picker is open counts from
        // the next press on.
        const auto behaviour = ScriptedReceivers::shared().behaviour(name);
        if (value && value->integerValue() == 1) {
            disconnect(name, behaviour);
            return;
        }
        switch (behaviour.kind) {
        case ScriptedReceiverBehaviour::Kind::connect:
        case ScriptedReceiverBehaviour::Kind::associate:
            connect(name, behaviour);
            break;
        case ScriptedReceiverBehaviour::Kind::password: {
            std::weak_ptr<RoutePickerTable> weak = weak_from_this();
            // The behaviour is captured by value, so the password is judged by the script in force
            // when the box was pressed, even if it changes before the answer comes.
            AirPlayUIAgent::shared().showPasswordPrompt(name, [weak, name, behaviour](std::optional<std::string> given) {
                auto table = weak.lock();
                if (!table || !given)
                    return;
                // A scripted acceptsPassword takes precedence; the fixed password is compared only
                // when there is none.
                const bool accepted = behaviour.acceptsPassword ? behaviour.acceptsPassword(*given) : *given == behaviour.password;
                if (accepted)
                    table->connect(name, behaviour);
                else
                    AirPlayUIAgent::shared().showConnectionAlert(name);
            });
            break;
        }
        case ScriptedReceiverBehaviour::Kind::refuse:
            // The checkbox is left at 0, so another press tries again and brings up the alert once
            // more.
            AirPlayUIAgent::shared().showConnectionAlert(name);
            break;
        case ScriptedReceiverBehaviour::Kind::ignore:
            break;
        }
    }

    const std::shared_ptr<AccessibilityTree> m_tree;
    Node m_scrollArea = 0;
    Node m_table = 0;
    mutable std::mutex m_mutex;
    std::shared_ptr<OutputContext> m_context;   // Guarded by m_mutex.
    std::vector<Row> m_rows;                    // Guarded by m_mutex.
};

RoutePickerViewController::RoutePickerViewController(std::shared_ptr<runtime::RuntimeClass> cls)
    : RuntimeObject(std::move(cls)), m_table(std::make_shared<RoutePickerTable>())
{
    // These closures hold a plain `this`, so they must not be run once the controller is
    // destroyed. They let a program that knows the controller only by name drive the C++ methods.
    addMethod("startDiscoveringAudioRoutes", [this](const Value&) -> Result<Value> {
        startDiscoveringAudioRoutes();
        return Value();
    });
    addMethod("stopDiscoveringAudioRoutes", [this](const Value&) -> Result<Value> {
        stopDiscoveringAudioRoutes();
        return Value();
    });
    addMethod("setRevealsAllRoutes:", [this](const Value& reveals) -> Result<Value> {
        // A value that is not a boolean counts as false.
        setRevealsAllRoutes(reveals.boolValue().value_or(false));
        return Value();
    });
    // Accepted without effect, so a program that sends these settings gets an empty value back.
    for (const char* ignored : {"setInhibitFirstResponder:", "setPrioritizesVideoDevices:", "setRoutingMethod:"})
        addMethod(ignored, [](const Value&) -> Result<Value> { return Value(); });
    addMethod("routingMethod", [](const Value&) -> Result<Value> { return Value(int64_t(0)); });
}

RoutePickerViewController::~RoutePickerViewController()
{
    // m_browser is empty if discovery was never started.
    if (m_browser)
        m_browser->stop();
}

void RoutePickerViewController::loadView()
{
    setView(appkit::View::create(CGRectMake(0, 0, 320, kRoutePickerEmptyHeight)));
}

void RoutePickerViewController::setOutputContext(std::shared_ptr<OutputContext> context)
{
    m_table->setContext(std::move(context));
}

std::shared_ptr<OutputContext> RoutePickerViewController::outputContext() const
{
    return m_table->context();
}

// The counter records requests, not browsers: two calls in a row count 2 but start one browser.
// Rows from an earlier run are kept, and add() refuses those names when they are found again.
void RoutePickerViewController::startDiscoveringAudioRoutes()
{
    ++m_discoveryStarts;
    if (m_browser && m_browser->isRunning())
        return;
    // Assigned before start(), because the handlers accept events only from the browser stored in
    // m_browser. Events from one that has since been replaced are ignored.
    m_browser = network::ServiceBrowser::create(kRoutePickerServiceType);
    // The browser is owned by the controller, so strong references in its handlers would keep both
    // alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto controller = [weak] { return std::static_pointer_cast<RoutePickerViewController>(weak.lock()); };
    m_browser->setHandlers(
        [controller](const auto& browser, const std::shared_ptr<network::NetService>& service) {
            if (auto self = controller(); self && self->m_browser == browser)
                self->receiverFound(service->name());
        },
        [controller](const auto& browser, const std::shared_ptr<network::NetService>& service) {
            if (auto self = controller(); self && self->m_browser == browser)
                self->receiverLost(service->name());
        });
    m_browser->start();
}

// Counts the call even when nothing is running. The rows found so far stay listed.
void RoutePickerViewController::stopDiscoveringAudioRoutes()
{
    ++m_discoveryStops;
    if (m_browser)
        m_browser->stop();
}

bool RoutePickerViewController::isDiscovering() const
{
    return m_browser && m_browser->isRunning();
}

AccessibilityTree::Node RoutePickerViewController::accessibilityNode() const
{
    return m_table->scrollArea();
}

std::vector<std::string> RoutePickerViewController::rowNames() const
{
    return m_table->names();
}

void RoutePickerViewController::receiverFound(const std::string& name)
{
    // A name that already has a row changes nothing, so the view is resized only when a row was
    // added.
    if (m_table->add(name))
        fitContent();
}

void RoutePickerViewController::receiverLost(const std::string& name)
{
    if (m_table->remove(name))
        fitContent();
}

void RoutePickerViewController::fitContent()
{
    const auto& content = view();
    auto frame = content->frame();
    // Computed from the current row count rather than adjusted step by step, so it cannot drift:
    // three rows give the empty height plus three row heights. Origin and width are kept.
    frame.size.height = kRoutePickerEmptyHeight + kRoutePickerRowHeight * static_cast<double>(m_table->count());
    content->setFrame(frame);
}

RoutePickerViewControllerClass::RoutePickerViewControllerClass()
    : RuntimeClass(std::string(kRoutePickerViewControllerClassName), appkit::viewControllerClass())
{
}

namespace {

const std::shared_ptr<RoutePickerViewControllerClass>& sharedPickerClass()
{
    // The static's initialiser runs once even with several threads, so the class is made and
    // registered a single time. Later calls do not register it again, which lets
    // setRegistered(false) last.
    static const auto* cls = [] {
        auto* made = new std::shared_ptr<RoutePickerViewControllerClass>(std::make_shared<RoutePickerViewControllerClass>());   // Never destroyed.
        runtime::ClassRegistry::registerClass(*made);
        return made;
    }();
    return *cls;
}

} // namespace

RoutePickerViewControllerClass& RoutePickerViewControllerClass::shared()
{
    return *sharedPickerClass();
}

void RoutePickerViewControllerClass::setRegistered(bool registered)
{
    const auto& cls = sharedPickerClass();
    if (registered)
        runtime::ClassRegistry::registerClass(cls);
    else
        runtime::ClassRegistry::unregisterClass(cls->name());
}

void RoutePickerViewControllerClass::requestViewControllerWithCompletion(
    std::function<void(std::shared_ptr<RoutePickerViewController>)> completion)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_requests;
        // While requests are held, the completion is queued and nothing is delivered. The request
        // is counted in either case.
        if (m_holds) {
            m_held.push_back(std::move(completion));
            return;
        }
    }
    deliver(std::move(completion));
}

void RoutePickerViewControllerClass::setHoldsRequests(bool holds)
{
    std::vector<std::function<void(std::shared_ptr<RoutePickerViewController>)>> released;
    {
        std::lock_guard lock(m_mutex);
        m_holds = holds;
        // Swapped out under the lock and delivered after it, in the order the requests were made.
        // Turning holding on does not stop deliveries already queued on the main queue.
        if (!holds)
            released.swap(m_held);
    }
    for (auto& completion : released)
        deliver(std::move(completion));
}

size_t RoutePickerViewControllerClass::requestsMade() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// The completion runs later on the main queue, even for a request made on the main thread, so a
// caller must not expect the controller on return. The controller is made there too, a new one per
// request, and the completion must not be empty.
void RoutePickerViewControllerClass::deliver(std::function<void(std::shared_ptr<RoutePickerViewController>)> completion)
{
    dispatch::Queue::main()->async([completion = std::move(completion)] {
        completion(std::make_shared<RoutePickerViewController>(sharedPickerClass()));
    });
}

} // namespace platform::routing
