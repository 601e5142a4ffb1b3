// WindowServerScene: the scene file's JSON, checked key by key; the process-wide current scene.
#include "platform/System/WindowServerScene.h"

#include "platform/Foundation/JSON.h"
#include "platform/Foundation/UUID.h"
#include "platform/System/FileContents.h"
#include "platform/System/RunningApplicationsList.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace platform::system {

namespace {

using foundation::Value;

// Error codes in this domain: 1 for text that is too long or not JSON, 2 for JSON that breaks a
// rule of the scene, 3 for a file that cannot be read.
const char* const kSceneDomain = "WindowServerSceneErrorDomain";

// Thrown by Node::fail() and caught in WindowServerScene::read(), which turns it into an Error. It
// does not derive from std::exception, so the readers below must run inside that try block.
struct ReadError {
    std::string message;
};

// One value of the scene with its path, for error messages.
class Node {
public:
    // Keeps a reference to the value, not a copy, so a Node must not outlive the value tree it
    // points into. read() holds the parsed JSON until readScene() has returned.
    Node(const Value& value, std::string path) : m_value(value), m_path(std::move(path)) { }

    const Value& value() const { return m_value; }
    const std::string& path() const { return m_path; }
    // Abandons the whole read at the first problem. Because it never returns, callers can
    // dereference a pointer or optional straight after the check that calls it. A message reads
    // like "scene.screens[1].frame: expected an array".
    [[noreturn]] void fail(const std::string& what) const { throw ReadError {m_path + ": " + what}; }

    // Fails on a value that is not an object and on the first key outside `allowed`, so a misspelt
    // key is reported instead of silently falling back to its default.
    void expectObject(std::initializer_list<const char*> allowed) const
    {
        const foundation::Dictionary* dictionary = m_value.dictionary();
        if (!dictionary)
            fail("expected an object");
        for (const auto& entry : *dictionary) {
            const std::string& key = *entry.key.string();
            bool known = false;
            for (const char* name : allowed)
                known = known || key == name;
            if (!known)
                fail("unknown key \"" + key + "\"");
        }
    }
    const Value* find(const char* key) const { return m_value.find(key); }
    // Absent keys give nullopt, while a key that is present with null gives a Node. readScene()
    // relies on the difference for "mainScreen" and "windows".
    std::optional<Node> member(const char* key) const
    {
        if (const Value* value = m_value.find(key))
            return Node(*value, m_path + "." + key);
        return std::nullopt;
    }
    std::vector<Node> array(size_t maxCount) const
    {
        const foundation::Array* array = m_value.array();
        if (!array)
            fail("expected an array");
        // Checked before any Node is made, so an oversized array costs no path strings. Exactly
        // `maxCount` entries pass.
        if (array->size() > maxCount)
            fail("more than " + std::to_string(maxCount) + " entries");
        std::vector<Node> nodes;
        // The index goes into the path: the third entry of "scene.windows" would be named
        // "scene.windows[2]".
        for (size_t index = 0; index < array->size(); ++index)
            nodes.emplace_back((*array)[index], m_path + "[" + std::to_string(index) + "]");
        return nodes;
    }
    // The limit counts bytes, not characters, so text outside ASCII reaches it sooner.
    std::string string(size_t maxLength = 1024) const
    {
        const std::string* text = m_value.string();
        if (!text)
            fail("expected a string");
        if (text->size() > maxLength)
            fail("longer than " + std::to_string(maxLength) + " bytes");
        return *text;
    }
    double number(double minimum, double maximum) const
    {
        const foundation::Number* number = m_value.number();
        if (!number)
            fail("expected a number");
        // A number without a double value becomes NaN here and is turned away by the isfinite
        // test, together with infinities. Both bounds are inclusive.
        double real = m_value.doubleValue().value_or(std::nan(""));
        if (!std::isfinite(real) || real < minimum || real > maximum)
            fail("expected a number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
        return real;
    }
    // Goes through double, so the bounds must be exactly representable there; those passed in this
    // file fit in 32 bits or are small counts. 3.0 is accepted as 3, while 3.5 fails because its
    // floor is 3.
    int64_t integer(int64_t minimum, int64_t maximum) const
    {
        double real = number(double(minimum), double(maximum));
        if (real != std::floor(real))
            fail("expected an integer");
        return int64_t(real);
    }
    // [a, b] or [a, b, c, d] of coordinates.
    std::vector<double> coordinates(size_t count) const
    {
        // array() rejects too many entries and the next check rejects too few: for a count of 4,
        // five entries fail with "more than 4 entries" and three with "expected 4 numbers".
        std::vector<Node> elements = array(count);
        if (elements.size() != count)
            fail("expected " + std::to_string(count) + " numbers");
        std::vector<double> numbers;
        for (const Node& element : elements)
            numbers.push_back(element.number(-WindowServerScene::kMaxCoordinate, WindowServerScene::kMaxCoordinate));
        return numbers;
    }
    CGRect rect() const
    {
        std::vector<double> numbers = coordinates(4);
        // coordinates() lets either sign through, which suits x and y but not width and height. A
        // size of 0 is allowed.
        if (numbers[2] < 0 || numbers[3] < 0)
            fail("expected a rectangle with a size of at least 0");
        return CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    // A list of up to `maxCount` short names.
    std::set<std::string> names(size_t maxCount) const
    {
        // Repeated names collapse into one, but `maxCount` applies to the array as written,
        // repeats included.
        std::set<std::string> names;
        for (const Node& element : array(maxCount))
            names.insert(element.string(256));
        return names;
    }

private:
    const Value& m_value;
    std::string m_path;
};

SceneScreen readScreen(const Node& node)
{
    node.expectObject({"frame", "visibleFrame", "displayID", "uuid", "backingScaleFactor", "maximumFramesPerSecond"});
    SceneScreen screen;
    std::optional<Node> frame = node.member("frame");
    if (!frame)
        node.fail("a screen needs a frame");
    screen.frame = frame->rect();
    // Set before the optional key is looked at, so a screen without "visibleFrame" ends up with
    // its whole frame as the visible part.
    screen.visibleFrame = screen.frame;
    if (auto visible = node.member("visibleFrame"))
        screen.visibleFrame = visible->rect();
    // 0 is refused, so it can never be the number of a screen read from a file. Without the key
    // the optional stays empty and screenWithDisplayID() cannot find the screen.
    if (auto displayID = node.member("displayID"))
        screen.displayID = uint32_t(displayID->integer(1, std::numeric_limits<uint32_t>::max()));
    if (auto uuid = node.member("uuid")) {
        std::optional<foundation::UUID> parsed = foundation::UUID::fromString(uuid->string(64));
        if (!parsed)
            uuid->fail("expected a UUID");
        // Stores the parsed UUID's own text instead of the input, so the spelling used in the file
        // does not matter when UUIDs are compared as strings.
        screen.displayUUID = parsed->uuidString();
    }
    if (auto scale = node.member("backingScaleFactor"))
        screen.backingScaleFactor = scale->number(0.25, 16);
    if (auto rate = node.member("maximumFramesPerSecond")) {
        // The range check alone would let 90 through; the test after it leaves only the two end
        // values.
        screen.maximumFramesPerSecond = int(rate->integer(60, 120));
        if (screen.maximumFramesPerSecond != 60 && screen.maximumFramesPerSecond != 120)
            rate->fail("a display runs at 60 or 120 frames per second");
    }
    return screen;
}

RunningApplication readApplication(const Node& node)
{
    node.expectObject({"pid", "bundleIdentifier", "name"});
    RunningApplication application;
    std::optional<Node> pid = node.member("pid");
    if (!pid)
        node.fail("an application needs a pid");
    // Starts at 1, so neither 0 nor a negative number is taken for a process. The upper bound
    // keeps the cast to pid_t from changing the value.
    application.pid = pid_t(pid->integer(1, std::numeric_limits<pid_t>::max()));
    if (auto identifier = node.member("bundleIdentifier"))
        application.bundleIdentifier = identifier->string();
    if (auto name = node.member("name"))
        application.localizedName = name->string();
    return application;
}

// Reads accessibility trees, counting elements across all of them.
class TreeReader {
public:
    // Builds the root element of one process and hands its pid back through `pid`, which
    // readScene() needs as the map key. The root's name is the pid as text, and its latency is
    // what the elements below it start from.
    std::shared_ptr<const AccessibilityNode> readApplication(const Node& node, pid_t& pid)
    {
        node.expectObject({"pid", "latency", "children"});
        std::optional<Node> pidNode = node.member("pid");
        if (!pidNode)
            node.fail("an accessibility tree needs a pid");
        pid = pid_t(pidNode->integer(1, std::numeric_limits<pid_t>::max()));
        auto application = std::make_shared<AccessibilityNode>();
        application->name = std::to_string(pid);
        if (auto latency = node.member("latency"))
            application->latency = latency->number(0, WindowServerScene::kMaxLatency);
        // The role is fixed: expectObject() above admits no "AX" keys on the root.
        application->values["AXRole"] = Value("AXApplication");
        if (auto children = node.member("children"))
            readChildren(*children, *application, 0);
        return application;
    }

private:
    // Calls readElement() for each entry, which calls back here for its own children. The root
    // passes depth 0 and each level adds 1, so the recursion, and with it the stack use, is
    // bounded however the file is nested.
    void readChildren(const Node& node, AccessibilityNode& parent, size_t depth)
    {
        if (depth > WindowServerScene::kMaxTreeDepth)
            node.fail("elements nested deeper than " + std::to_string(WindowServerScene::kMaxTreeDepth));
        // Set even for an empty array, so "children": [] stays distinct from a missing key.
        parent.hasChildren = true;
        size_t index = 0;
        // An unnamed element gets its parent's name plus its index: under pid 42 the first child
        // is "42/0" and that child's second child "42/0/1". If the first child has the id "list",
        // the grandchild is "list/1" instead.
        for (const Node& child : node.array(WindowServerScene::kMaxElements))
            parent.children.push_back(readElement(child, parent.name + "/" + std::to_string(index++), parent.latency, depth + 1));
    }

    // `name` and `inheritedLatency` are defaults that "id" and "latency" may replace. The latency
    // comes from the direct parent, so a value set on one element also holds for everything below
    // it until overridden again.
    std::shared_ptr<const AccessibilityNode> readElement(const Node& node, std::string name, double inheritedLatency, size_t depth)
    {
        // array() limits one list only; this running count limits the sum over all lists and
        // trees.
        if (++m_count > WindowServerScene::kMaxElements)
            node.fail("more than " + std::to_string(WindowServerScene::kMaxElements) + " elements");
        const foundation::Dictionary* dictionary = node.value().dictionary();
        if (!dictionary)
            node.fail("expected an object");
        auto element = std::make_shared<AccessibilityNode>();
        element->name = std::move(name);
        element->latency = inheritedLatency;
        for (const auto& entry : *dictionary) {
            const std::string& key = *entry.key.string();
            Node member(entry.value, node.path() + "." + key);
            if (key == "id") {
                element->name = member.string(256);
            } else if (key == "latency") {
                element->latency = member.number(0, WindowServerScene::kMaxLatency);
            } else if (key == "failing") {
                element->failing = member.names(64);
            } else if (key == "children") {
                // Read below, once the latency and name are known.
            } else if (key == "AXPosition" && entry.value.array()) {
                // Only an array becomes a point. A string, number or boolean under the same key
                // falls through to the general "AX" branch and lands in `values`, leaving
                // `position` empty, so these branches must stay ahead of that one.
                std::vector<double> xy = member.coordinates(2);
                element->position = CGPointMake(xy[0], xy[1]);
            } else if (key == "AXSize" && entry.value.array()) {
                std::vector<double> size = member.coordinates(2);
                element->size = CGSizeMake(size[0], size[1]);
            } else if (key.starts_with("AX") && key.size() <= 64) {
                // Objects, arrays and null are refused, so `values` holds nothing but plain
                // scalars.
                if (!entry.value.string() && !entry.value.number() && !entry.value.boolean())
                    member.fail("expected a string, number or boolean");
                if (entry.value.string() && entry.value.string()->size() > 1024)
                    member.fail("longer than 1024 bytes");
                element->values[key] = entry.value;
            } else {
                member.fail("unknown key \"" + key + "\"");
            }
        }
        if (auto children = node.member("children"))
            readChildren(*children, *element, depth);
        return element;
    }

    // Never reset, so the limit spans all trees only because readScene() uses a single TreeReader
    // for them.
    size_t m_count = 0;
};

WindowServerScene readScene(const Node& root)
{
    root.expectObject({"screens", "mainScreen", "statusBarThickness", "statusItemsRightEdge", "windows",
        "managedDisplaySpaces", "windowServerFunctions", "applications", "frontmostApplication", "accessibility"});
    WindowServerScene scene;
    if (auto screens = root.member("screens")) {
        for (const Node& screen : screens->array(WindowServerScene::kMaxScreens))
            scene.screens.push_back(readScreen(screen));
    }
    // The default has to wait until the screens are read, and comes before the key below so that
    // an explicit null or index can replace it.
    if (!scene.screens.empty())
        scene.mainScreen = 0;
    if (auto main = root.member("mainScreen")) {
        if (main->value().isNull())
            scene.mainScreen.reset();
        else if (scene.screens.empty())
            main->fail("there are no screens");
        else
            scene.mainScreen = size_t(main->integer(0, int64_t(scene.screens.size()) - 1));
    }
    if (auto thickness = root.member("statusBarThickness"))
        scene.statusBarThickness = thickness->number(0, 1000);
    if (auto edge = root.member("statusItemsRightEdge"))
        scene.statusItemsRightEdge = edge->number(-WindowServerScene::kMaxCoordinate, WindowServerScene::kMaxCoordinate);
    if (auto windows = root.member("windows")) {
        if (windows->value().isNull())
            scene.windows.reset();
        else if (windows->value().count() > WindowServerScene::kMaxWindows)
            windows->fail("more than " + std::to_string(WindowServerScene::kMaxWindows) + " windows");
        else
            scene.windows = windows->value();
    }
    if (auto spaces = root.member("managedDisplaySpaces")) {
        if (spaces->value().count() > WindowServerScene::kMaxScreens * 16)
            spaces->fail("too many entries");
        scene.managedDisplaySpaces = spaces->value();
    }
    if (auto functions = root.member("windowServerFunctions"))
        scene.windowServerFunctions = functions->names(16);
    if (auto applications = root.member("applications")) {
        // Makes the list present even when the array is empty. setCurrent() then installs an empty
        // list of running applications, whereas an absent key leaves the running applications
        // alone.
        scene.applications.emplace();
        for (const Node& application : applications->array(WindowServerScene::kMaxApplications))
            scene.applications->push_back(readApplication(application));
    }
    if (auto frontmost = root.member("frontmostApplication"))
        scene.frontmostApplication = pid_t(frontmost->integer(1, std::numeric_limits<pid_t>::max()));
    if (auto trees = root.member("accessibility")) {
        TreeReader reader;
        for (const Node& tree : trees->array(WindowServerScene::kMaxApplications)) {
            pid_t pid = 0;
            auto application = reader.readApplication(tree, pid);
            // emplace() keeps the first tree and reports the clash, so two trees for one pid are
            // an error and neither silently replaces the other.
            if (!scene.accessibility.emplace(pid, std::move(application)).second)
                tree.fail("a second tree for pid " + std::to_string(pid));
        }
    }
    return scene;
}

// Guards the pointer in currentSlot(), not the scene behind it, which is const and shared by its
// readers.
std::mutex s_currentLock;
// Returns a reference to the shared slot, so callers must hold s_currentLock for as long as they
// use it.
std::shared_ptr<const WindowServerScene>& currentSlot()
{
    // Never destroyed: background readers may ask while the process exits.
    static auto* slot = new std::shared_ptr<const WindowServerScene>(std::make_shared<WindowServerScene>());
    return *slot;
}

} // namespace

// Checks the size before parsing, so the parser never sees more than kMaxTextSize bytes. Only
// ReadError is caught; other exceptions, such as running out of memory, pass to the caller.
Result<WindowServerScene> WindowServerScene::read(std::string_view text)
{
    if (text.size() > kMaxTextSize)
        return Error {kSceneDomain, 1, "the scene is longer than " + std::to_string(kMaxTextSize) + " bytes"};
    Result<Value> parsed = foundation::JSON::read(text);
    if (!parsed)
        return Error {kSceneDomain, 1, "the scene is not JSON: " + parsed.error().message};
    try {
        return readScene(Node(parsed.value(), "scene"));
    } catch (const ReadError& error) {
        return Error {kSceneDomain, 2, error.message};
    }
}

Result<WindowServerScene> WindowServerScene::readFile(const std::string& path)
{
    std::optional<std::string> text = readFileContents(path);
    if (!text)
        return Error {kSceneDomain, 3, "cannot read the scene file " + path};
    return read(*text);
}

std::shared_ptr<const WindowServerScene> WindowServerScene::current()
{
    std::lock_guard lock(s_currentLock);
    // Copies the shared_ptr under the lock. The caller's copy keeps that scene alive after another
    // is installed, so take it once and reuse it when several answers must agree.
    return currentSlot();
}

void WindowServerScene::setCurrent(std::shared_ptr<const WindowServerScene> scene)
{
    // Null stands for the empty scene, which keeps current() from ever returning null.
    if (!scene)
        scene = std::make_shared<WindowServerScene>();
    // Done before the lock is taken, so code reached from setShared() can call current() without
    // deadlocking on this non-recursive mutex. For a moment the new applications may be seen with
    // the old scene.
    if (scene->applications)
        RunningApplications::setShared(RunningApplicationsList::create(*scene->applications));
    std::lock_guard lock(s_currentLock);
    currentSlot() = std::move(scene);
}

// The first match wins if two screens share a number. The pointer goes into `screens`, so it is
// good only while the scene is held.
const SceneScreen* WindowServerScene::screenWithDisplayID(uint32_t displayID) const
{
    for (const SceneScreen& screen : screens) {
        // An empty optional never equals a number, so screens without a display are passed over.
        if (screen.displayID == displayID)
            return &screen;
    }
    return nullptr;
}

CGFloat WindowServerScene::primaryHeight() const
{
    // Adds the frame's y to its height: [0, 0, 1440, 900] gives 900, and [0, 100, 1440, 900] gives
    // 1000.
    return screens.empty() ? 0 : CGRectGetMaxY(screens.front().frame);
}

} // namespace platform::system
