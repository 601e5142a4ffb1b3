// RLYAccessibilityTests: the role and text searches over scripted trees (cycles among them), the picker's rows,
// elements and window, value matching, readers of values of the wrong kind, and the trust sequence.
#include "RLYAccessibility.h"

#include "../Routes/RoutesTestWorld.h"
#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"

#include "HDXDevice.h"

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/System/AccessibilityTree.h"
#include "platform/System/AccessibilityTrust.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::system::AccessibilityTree;
using Node = AccessibilityTree::Node;

namespace {

// Trees of this process's own windows, built node by node.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { AccessibilityTree::install(getpid(), m_tree); }
    void TearDown() override { AccessibilityTree::uninstall(getpid()); }

    Node add(Node parent, const std::string& name, AccessibilityTree::Attributes attributes = {})
    {
        return m_tree->addChild(parent, name, std::move(attributes));
    }
    static AXUIElementRef application() { return AXUIElementCreateApplication(getpid()); }
    // The node name an element stands for, from the record of a read of it.
    static std::string nameOf(const AXUIElementRef& element)
    {
        if (!element)
            return "none";
        platform::system::clearAccessibilityCalls();
        AXAttributeValue ignored;
        (void)AXUIElementCopyAttributeValue(element, "AXNameProbe", ignored);
        auto calls = platform::system::accessibilityCalls();
        return calls.empty() ? "unknown" : calls.back().element;
    }
    static std::vector<std::string> names(const std::vector<AXUIElementRef>& elements)
    {
        std::vector<std::string> result;
        for (const auto& element : elements)
            result.push_back(nameOf(element));
        return result;
    }

    std::shared_ptr<AccessibilityTree> m_tree = std::make_shared<AccessibilityTree>();
};

TEST_F(AccessibilityTest, RoleSearchesGoDepthFirstLastChildFirstAndStopAtMatchesWhenAsked)
{
    Node a = add(0, "A", {{"AXRole", Value("AXGroup")}});
    Node b = add(0, "B", {{"AXRole", Value("AXGroup")}});
    add(a, "A-table", {{"AXRole", Value("AXTable")}});
    Node bTable = add(b, "B-table", {{"AXRole", Value("AXTable")}});
    add(bTable, "B-inner", {{"AXRole", Value("AXTable")}});
    add(b, "B-odd", {{"AXRole", Value(3)}, {"AXChildren", Value("none")}});
    Node failing = add(a, "A-failing", {{"AXRole", Value("AXTable")}});
    m_tree->setFailing(failing, "AXRole");

    struct Row {
        const char* role;
        bool stopAtMatch;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"AXTable", true, {"B-table", "A-table"}},
        {"AXTable", false, {"B-table", "B-inner", "A-table"}},
        {"AXApplication", true, {"application"}},
        {"AXApplication", false, {"application"}},
        {"AXGroup", false, {"B", "A"}},
        {"AXButton", false, {}},
        // A role that is not text, or whose read fails, is the empty text.
        {"", false, {"B-odd", "A-failing"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.role) + (row.stopAtMatch ? " stopping" : ""));
        EXPECT_EQ(names(findElements(application(), row.role, row.stopAtMatch)), row.expected);
    }
}

TEST_F(AccessibilityTest, RoleSearchesEndInACyclicTreeAndReadEachElementOnce)
{
    Node loop = add(0, "loop", {{"AXRole", Value("AXGroup")}});
    Node table = add(loop, "table", {{"AXRole", Value("AXTable")}});
    m_tree->appendChild(table, AccessibilityTree::kApplication);
    m_tree->appendChild(loop, loop);
    m_tree->appendChild(AccessibilityTree::kApplication, table);

    platform::system::clearAccessibilityCalls();
    auto found = findElements(application(), "AXTable", false);
    auto calls = platform::system::accessibilityCalls();
    for (const char* name : {"application", "loop", "table"}) {
        SCOPED_TRACE(name);
        size_t roleReads = 0;
        for (const auto& call : calls)
            roleReads += call.element == name && call.attribute == kAXRoleAttribute;
        EXPECT_EQ(roleReads, 1u);
    }
    EXPECT_EQ(names(found), std::vector<std::string> {"table"});
}

TEST_F(AccessibilityTest, TextSearchesLookAtTitlesDescriptionsAndTextValuesTwentyLevelsDeep)
{
    Node chain = AccessibilityTree::kApplication;
    for (int level = 1; level <= 21; ++level)
        chain = add(chain, "level " + std::to_string(level), {{"AXTitle", Value("depth " + std::to_string(level))}});
    Node side = add(0, "side", {{"AXTitle", Value(5)}, {"AXDescription", Value("Described")}});
    add(side, "valued", {{"AXTitle", Value("x")}, {"AXValue", Value("Valued")}});
    add(side, "numbered", {{"AXTitle", Value("x")}, {"AXValue", Value(12)}});
    Node loop = add(side, "loop", {{"AXTitle", Value("x")}});
    m_tree->appendChild(loop, loop);

    struct Row {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"depth 20", "level 20"},
        {"depth 21", "none"},
        {"Described", "side"},
        {"Valued", "valued"},
        {"12", "none"},
        {"nowhere", "none"},   // the loop below "side" ends at the depth limit
        // The application has no title, and an absent title is the empty text.
        {"", "application"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(nameOf(findElement(application(), row.text, 0, {})), row.expected);
    }

    // A title that is a number reads as the empty text.
    auto top = children(application());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(nameOf(findElement(top[1], "", 0, {})), "side");

    RLYElementSet visited {top[1]};
    EXPECT_EQ(findElement(application(), "Valued", 0, visited), nullptr);
    EXPECT_EQ(nameOf(findElement(application(), "depth 3", 0, visited)), "level 3");
    // The depth counts from where the first call starts.
    EXPECT_EQ(findElement(top[0], "depth 20", 2, {}), nullptr);
    EXPECT_EQ(nameOf(findElement(top[0], "depth 20", 1, {})), "level 20");
}

TEST(AXValueMatchingTest, ValuesMatchOnlyValuesOfTheirOwnType)
{
    struct Row {
        const char* name;
        AXValueMatching matching;
        std::optional<Value> value;
        bool expected;
    };
    const Row rows[] = {
        {"one and the number one", int64_t(1), Value(1), true},
        {"one and the real number one", int64_t(1), Value(1.0), true},
        {"one and a boolean true", int64_t(1), Value(true), true},
        {"one and the text 1", int64_t(1), Value("1"), false},
        {"one and no value", int64_t(1), std::nullopt, false},
        {"one and 1.5", int64_t(1), Value(1.5), false},
        {"minus two", int64_t(-2), Value(-2), true},
        {"zero and an unticked box", 0, Value(0), true},
        {"text and the same text", "Kitchen", Value("Kitchen"), true},
        {"text and another case", "Kitchen", Value("kitchen"), false},
        {"the text 1 and the number one", "1", Value(1), false},
        {"text and no value", "", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.matching.isEqualToOtherValue(row.value), row.expected);
    }
    EXPECT_EQ(AXValueMatching(int64_t(-15)).stringVal(), "-15");
    EXPECT_EQ(AXValueMatching("a b").stringVal(), "a b");
}

// The picker's window: a table whose rows lead through their first cell to the row's elements.
class PickerWindowTest : public AccessibilityTest {
protected:
    PickerWindowTest()
    {
        m_window = add(0, "window", {{"AXRole", Value("AXWindow")}});
        Node scroll = add(m_window, "scroll", {{"AXRole", Value("AXScrollArea")}});
        m_table = add(scroll, "table", {{"AXRole", Value("AXTable")}});
    }
    // A row of an image, the title (absent when none) and checkboxes with the given values.
    Node addRow(const std::string& name, std::optional<Value> title, std::vector<std::optional<Value>> boxes)
    {
        Node row = add(m_table, name, {{"AXRole", Value("AXRow")}});
        m_rows.push_back(row);
        m_tree->setElements(m_table, "AXRows", m_rows);
        Node cell = add(row, name + " cell");
        add(cell, name + " image", {{"AXRole", Value("AXImage")}});
        AccessibilityTree::Attributes titleAttributes {{"AXRole", Value("AXStaticText")}};
        if (title)
            titleAttributes["AXValue"] = *title;
        add(cell, name + " title", titleAttributes);
        for (size_t index = 0; index < boxes.size(); ++index) {
            AccessibilityTree::Attributes attributes {{"AXRole", Value("AXCheckBox")}};
            if (boxes[index])
                attributes["AXValue"] = *boxes[index];
            add(cell, name + " box " + std::to_string(index), attributes);
        }
        return row;
    }
    AXUIElementRef window() const { return children(application()).at(0); }

    std::shared_ptr<HDXDevice> device(const std::string& serviceName, std::optional<std::string> gpn)
    {
        auto made = RLYCreateDevice(serviceName, std::string(RLYDeviceUIDPrefix) + serviceName, false);
        made->setOverride(Value(serviceName), RLYServiceName);
        if (gpn) {
            Dictionary txt;
            txt.set(Value("gpn"), Value(*gpn));
            made->setOverride(Value(std::move(txt)), RLYTxtRecordKey);
        }
        return made;
    }
    std::vector<std::string> elementsFor(const std::shared_ptr<HDXDevice>& receiver, const char* role, AXValueMatching value)
    {
        auto task = runTask(pickerElements, window(), receiver, std::string(role), std::move(value));
        EXPECT_TRUE(m_world.world.advanceUntil([&] { return task.isFinished(); }, 1s));
        return names(task.result());
    }

    routes_test::RoutesTestWorld m_world;
    Node m_window = 0;
    Node m_table = 0;
    std::vector<Node> m_rows;
};

TEST_F(PickerWindowTest, RowsNeedAFirstCellOfThreeElementsWithATextTitleInTheMiddle)
{
    addRow("kitchen", Value("Kitchen"), {Value(0)});
    addRow("two elements", Value("Short"), {});
    addRow("untitled", std::nullopt, {Value(1)});
    addRow("number title", Value(4), {Value(1)});
    Node empty = add(m_table, "empty", {{"AXRole", Value("AXRow")}});
    m_rows.insert(m_rows.begin(), empty);
    m_tree->setElements(m_table, "AXRows", m_rows);
    addRow("hall", Value("Hall"), {Value(1), Value(0)});

    auto rows = pickerRows(window());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Kitchen");
    EXPECT_EQ(names(rows[0].elements), (std::vector<std::string> {"kitchen image", "kitchen title", "kitchen box 0"}));
    EXPECT_EQ(rows[1].title, "Hall");
    EXPECT_EQ(rows[1].elements.size(), 4u);

    // Rows that are not a list of elements, and a window without a table, give no rows.
    m_tree->removeAttribute(m_table, "AXRows");
    m_tree->setAttribute(m_table, "AXRows", Value("rows"));
    EXPECT_TRUE(pickerRows(window()).empty());
    m_tree->setAttribute(m_table, "AXRole", Value("AXOutline"));
    EXPECT_TRUE(pickerRows(window()).empty());
}

TEST_F(PickerWindowTest, OnlyTheFirstTableFoundCounts)
{
    addRow("kitchen", Value("Kitchen"), {Value(0)});
    // Found first: the last child of the window is searched first.
    Node other = add(m_window, "other table", {{"AXRole", Value("AXTable")}});
    m_tree->setElements(other, "AXRows", {});
    EXPECT_TRUE(pickerRows(window()).empty());
}

TEST_F(PickerWindowTest, TheFirstRowTitledWithAPickerNameDecidesTheElements)
{
    addRow("first", Value("Den"), {Value(0), Value("1")});
    addRow("second", Value("Kitchen"), {Value(1), std::nullopt});
    addRow("third", Value("Kitchen"), {Value(0), Value(0)});
    addRow("group", Value("Upstairs"), {Value(0)});

    struct Row {
        const char* name;
        std::string serviceName;
        std::optional<std::string> gpn;
        AXValueMatching value;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        // The first Kitchen row decides even when it has none, though the next one has two.
        {"unticked boxes of the first Kitchen row only", "Kitchen", std::nullopt, int64_t(0), {}},
        {"ticked boxes", "Kitchen", std::nullopt, int64_t(1), {"second box 0"}},
        {"text values never match an integer", "Den", std::nullopt, int64_t(1), {}},
        {"a text value against text", "Den", std::nullopt, "1", {"first box 1"}},
        {"the group name when the service name is not listed", "Attic", "Upstairs", int64_t(0), {"group box 0"}},
        {"no row for any name", "Cellar", std::nullopt, int64_t(0), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(elementsFor(device(row.serviceName, row.gpn), "AXCheckBox", row.value), row.expected);
    }
    EXPECT_EQ(elementsFor(device("Kitchen", std::nullopt), "AXStaticText", "Kitchen"), std::vector<std::string> {"second title"});
    EXPECT_TRUE(elementsFor(device("Kitchen", std::nullopt), "AXButton", int64_t(0)).empty());
    EXPECT_TRUE(elementsFor(nullptr, "AXCheckBox", 1).empty());
}

TEST_F(PickerWindowTest, ThePickerWindowIsTheParentOfADirectChildWithTheTitle)
{
    // A window whose titled child has no parent is passed over for the next one.
    Node orphaned = add(0, "orphaned window", {{"AXRole", Value("AXWindow")}});
    Node orphan = add(orphaned, "orphan", {{"AXValue", Value("Picker")}});
    m_tree->setParent(orphan, std::nullopt);
    add(orphaned, "later", {{"AXValue", Value("Picker")}});
    Node sheet = add(0, "sheet", {{"AXRole", Value("AXSheet")}});
    add(sheet, "sheet label", {{"AXValue", Value("Picker")}});
    Node picker = add(0, "picker window", {{"AXRole", Value("AXWindow")}});
    Node deep = add(picker, "group");
    add(deep, "deep label", {{"AXValue", Value("Picker")}});
    add(picker, "label", {{"AXValue", Value("Picker")}});

    struct Row {
        const char* title;
        const char* expected;
    };
    const Row rows[] = {{"Picker", "picker window"}, {"Nothing", "none"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        auto task = runTask(pickerWindowElement, std::string(row.title));
        EXPECT_TRUE(m_world.world.advanceUntil([&] { return task.isFinished(); }, 1s));
        EXPECT_EQ(nameOf(task.result()), row.expected);
    }
}

class TrustTest : public ::testing::Test {
protected:
    TrustTest()
    {
        rly_testing::resetAccessibilityTrustFlag();
        trust().reset();
    }
    ~TrustTest() override
    {
        trust().reset();
        rly_testing::resetAccessibilityTrustFlag();
    }
    static platform::system::AccessibilityTrust& trust() { return platform::system::AccessibilityTrust::shared(); }
    // The outcome of one call: "passed", "not trusted", "cancelled", or "waiting".
    std::string call(Task<void>& task, platform::dispatch::Duration allowed)
    {
        if (!m_world.advanceUntil([&] { return task.isFinished(); }, allowed))
            return "waiting";
        try {
            task.result();
            return "passed";
        } catch (const RLYAXError& error) {
            return error.code == RLYAXErrorCode::accessibilityProcessNotTrusted ? "not trusted" : "another code";
        } catch (const CancellationError&) {
            return "cancelled";
        }
    }

    platform::testing::World m_world;
};

TEST_F(TrustTest, PromptsUntilTrustedOnceThenWaitsQuietlyWhileTrustIsWithdrawn)
{
    trust().setTrusted(false);
    auto first = runTask(AXProcessGetPermissions);
    EXPECT_EQ(call(first, 10ms), "not trusted");
    auto second = runTask(AXProcessGetPermissions);
    EXPECT_EQ(call(second, 10ms), "not trusted");
    EXPECT_EQ(trust().promptCount(), 2u);

    trust().setTrusted(true);
    auto third = runTask(AXProcessGetPermissions);
    EXPECT_EQ(call(third, 10ms), "passed");
    EXPECT_EQ(trust().promptingCheckCount(), 3u);

    // Withdrawn: a call neither prompts nor fails; it looks once a second until trust comes back.
    trust().setTrusted(false);
    auto waiting = runTask(AXProcessGetPermissions);
    EXPECT_EQ(call(waiting, 5s), "waiting");
    EXPECT_EQ(trust().promptingCheckCount(), 3u);
    EXPECT_EQ(trust().promptCount(), 2u);
    m_world.advance(500ms);
    trust().setTrusted(true);
    auto start = m_world.now();
    EXPECT_EQ(call(waiting, 2s), "passed");
    EXPECT_EQ(m_world.now() - start, 500ms);

    trust().setTrusted(false);
    auto cancelled = runTask(AXProcessGetPermissions);
    EXPECT_EQ(call(cancelled, 3s), "waiting");
    cancelled.cancel();
    EXPECT_EQ(call(cancelled, 10ms), "cancelled");
    EXPECT_EQ(trust().promptingCheckCount(), 3u);
}

} // namespace
