// ReorderAnnouncementsTests: the sentence after a move as a table, the list texts, and which row or the application
// says it, with VoiceOver on and off.
#include "ReorderAnnouncements.h"

#include <map>
#include <gtest/gtest.h>

#include "AccessibilityTesting.h"
#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXModelObject.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXReorderable.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using Models = std::vector<std::shared_ptr<QXModelBase>>;
using platform::appkit::View;

// A model with a fixed name and position. No position stands for a row that has none to tell, and
// such a row is left out of the sentence, name included.
class RowModel : public QXModelObject, public TNQXReorderable {
public:
    RowModel(std::string name, std::optional<TNQXReorderPosition> position) : m_name(std::move(name)), m_position(position) { }
    std::optional<TNQXReorderPosition> reorderPosition() const override { return m_position; }
    std::string reorderName() const override { return m_name; }

private:
    std::string m_name;
    std::optional<TNQXReorderPosition> m_position;
};

// Positions count from 1, as they are spoken: at(5, 7) reads "position 5 of 7". Without a name the
// sentence carries the positions alone.
std::shared_ptr<QXModelBase> at(int64_t index, int64_t count, std::string name = {})
{
    return std::make_shared<RowModel>(std::move(name), TNQXReorderPosition{index, count});
}

TEST(ReorderAnnouncement, NamesThenWhereTheRowsAre)
{
    struct Row {
        const char* name;
        Models moved;
        std::optional<std::string> sentence;
    };
    // Rows are put in order of position before names and positions are listed. C, A, D, B at 5, 3,
    // 6, 4 become A to D at 3 to 6, and four positions without a gap are told as a range. Three
    // are still listed singly, and a gap, as in 1, 2, 3, 4, 6, gives the shortened list "1, 2, 3,
    // and 2 more". When no row has a position there is no sentence at all.
    const Row rows[] = {
        {"one row", {at(5, 7, "“Music”")}, "“Music”, Moved to position 5 of 7"},
        {"a gapless run of four, given out of order",
            {at(5, 9, "C"), at(3, 9, "A"), at(6, 9, "D"), at(4, 9, "B")},
            "A, B, C, and 1 more, Moved to positions 3 through 6 of 9"},
        {"a run of three is too short for the range", {at(3, 9, "A"), at(4, 9, "B"), at(5, 9, "C")},
            "A, B, and C, Moved to positions 3, 4, and 5 of 9"},
        {"a gap", {at(2, 9, "A"), at(5, 9, "B")}, "A and B, Moved to positions 2 and 5 of 9"},
        {"five names", {at(1, 9, "A"), at(2, 9, "B"), at(3, 9, "C"), at(4, 9, "D"), at(6, 9, "E")},
            "A, B, C, and 2 more, Moved to positions 1, 2, 3, and 2 more of 9"},
        {"unnamed rows", {at(1, 5), at(2, 5), at(3, 5), at(4, 5), at(5, 5)}, "Moved to positions 1 through 5 of 5"},
        {"a row in a list of one is left out",
            {std::make_shared<RowModel>("Alone", std::nullopt), at(2, 3, "B")}, "B, Moved to position 2 of 3"},
        {"a device row whose device went", {at(2, 4, "")}, "Moved to position 2 of 4"},
        {"a model that tells no position", {std::make_shared<QXModelObject>()}, std::nullopt},
        {"nothing with a position", {std::make_shared<RowModel>("Alone", std::nullopt)}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reorderAnnouncement(row.moved), row.sentence);
    }
}

TEST(ReorderAnnouncement, ListTextsAbbreviateFromFour)
{
    struct Row {
        std::vector<std::string> strings;
        std::string text;
    };
    // Up to three entries are written out. From four on the first three stay and the rest are
    // counted, so six entries end in "and 3 more".
    const Row rows[] = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "B"}, "A and B"},
        {{"A", "B", "C"}, "A, B, and C"},
        {{"A", "B", "C", "D"}, "A, B, C, and 1 more"},
        {{"A", "B", "C", "D", "E", "F"}, "A, B, C, and 3 more"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(abbreviatedList(row.strings), row.text);
    }
}

TEST(ReorderAnnouncement, TheApplicationsAnnouncementIsPostedWhateverVoiceOverDoes)
{
    platform::appkit::AccessibilityNotifications::reset();
    // VoiceOver is off on purpose: this function posts regardless, and the check for VoiceOver is
    // left to the functions that announce a reorder.
    MWSetVoiceOverActive(false);
    postVoiceOverAnnouncement("Moved");
    const auto posted = platform::appkit::AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].element.isApplication());
    EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityAnnouncementRequestedNotification);
    EXPECT_EQ(std::get<std::string>(posted[0].userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)), "Moved");
    // std::get throws if the entry holds another type, so this also fixes the priority as a 64-bit
    // integer.
    EXPECT_EQ(std::get<int64_t>(posted[0].userInfo.at(platform::appkit::kAccessibilityPriorityKey)), 90);
}

// A row that shows a model and keeps what it was asked to say.
class ShowingRow : public QXView, public QXAccessibilityListRow {
public:
    explicit ShowingRow(std::shared_ptr<QXModelBase> model)
    {
        // The model is what ties a row to a move: a focused row speaks only if its model is among
        // those moved.
        vlHelper().setBaseModel(std::move(model));
    }
    View& rowView() override { return *this; }
    void reveal() override { }
    // Keeps the text and posts nothing, so a sentence spoken by a row never appears in
    // announced(). That lets the tests tell the two ways of delivery apart.
    void announce(const std::string& text) override { said.push_back(text); }
    std::vector<std::string> said;
};

// A list that finds its rows by their models' uids.
class UIDList : public QXView, public QXAccessibilityList {
public:
    std::shared_ptr<ShowingRow> add(const std::shared_ptr<QXModelBase>& model)
    {
        auto row = std::make_shared<ShowingRow>(model);
        addSubview(row);
        // The map holds plain pointers and keeps no row alive; the fixture's rows vector does
        // that. A second row for the same uid would replace the first.
        m_rows[model->uid()] = row.get();
        return row;
    }
    void noteVoiceOverLanding() override { ++landings; }
    // Null for an unknown uid, which is what a list without rows answers for every model.
    QXAccessibilityListRow* rowForUID(const std::string& uid) override
    {
        auto found = m_rows.find(uid);
        return found == m_rows.end() ? nullptr : found->second;
    }
    int landings = 0;

private:
    std::map<std::string, ShowingRow*> m_rows;
};

// Two lists in a container, three models in a scope, VoiceOver on.
class ReorderDelivery : public ::testing::Test {
protected:
    ReorderDelivery()
    {
        MWSetVoiceOverActive(true);
        platform::appkit::AccessibilityNotifications::reset();
        QXScope::registerScopeForRoot(*root);
        for (auto& model : models)
            model->setSuperModel(root);
        // The list without rows goes in first, so a search through the container has to pass a
        // list that does not know the models before it reaches the one that does.
        container->addSubview(other);
        container->addSubview(list);
        for (auto& model : models)
            rows.push_back(list->add(model));
    }
    // The focused row and VoiceOver's state are shared beyond the fixture. Left set, they could
    // steer the delivery in the next test.
    ~ReorderDelivery() override
    {
        QXVoiceOverFocusedRow().reset();
        MWSetVoiceOverActive(false);
    }

    // Picks out announcement requests only, so notices of other kinds do not disturb the
    // comparisons.
    std::vector<std::string> announced() const
    {
        std::vector<std::string> texts;
        for (const auto& notice : platform::appkit::AccessibilityNotifications::posted())
            if (notice.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                texts.push_back(std::get<std::string>(notice.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)));
        return texts;
    }

    // Members are built in the order of declaration and destroyed in reverse, so the virtual clock
    // is there before the models and rows and outlives them.
    platform::testing::World world;
    std::shared_ptr<QXModelBase> root = std::make_shared<QXModelObject>();
    Models models{at(1, 3, "A"), at(2, 3, "B"), at(3, 3, "C")};
    std::shared_ptr<View> container = std::make_shared<QXView>();
    std::shared_ptr<UIDList> other = std::make_shared<UIDList>();
    std::shared_ptr<UIDList> list = std::make_shared<UIDList>();
    std::vector<std::shared_ptr<ShowingRow>> rows;
};

TEST_F(ReorderDelivery, ThroughTheFocusedRowOnlyWhenItShowsAMovedModel)
{
    // This row shows C. Moving only A leaves it silent and the row passed as the second argument
    // speaks; moving A and C makes it speak in place of that row.
    QXVoiceOverFocusedRow() = rows[2];
    announceReorder(Models{models[0]}, *rows[1]);
    EXPECT_TRUE(rows[2]->said.empty()) << "the focused row shows no moved model";
    EXPECT_EQ(rows[1]->said, std::vector<std::string>{"A, Moved to position 1 of 3"});
    announceReorder(Models{models[0], models[2]}, *rows[1]);
    EXPECT_EQ(rows[2]->said, std::vector<std::string>{"A and C, Moved to positions 1 and 3 of 3"});
    EXPECT_EQ(rows[1]->said.size(), 1u);
}

TEST_F(ReorderDelivery, ForAListThroughTheAnchorsRowElseAsThePlainAnnouncement)
{
    // The anchor is B, the second of the moved models, so speaking through the row of the first
    // one would fail here.
    models[1]->selection()->selectAsAnchor(models[1]->uid());
    announceReorderInList(models, *container);
    EXPECT_EQ(rows[1]->said, std::vector<std::string>{"A, B, and C, Moved to positions 1, 2, and 3 of 3"});
    EXPECT_TRUE(rows[0]->said.empty());
    EXPECT_TRUE(announced().empty());

    models[1]->selection()->clear();
    // With no anchor left and the first row hidden, the sentence is still delivered, now once as a
    // plain announcement.
    rows[0]->setHidden(true);
    announceReorderInList(models, *container);
    EXPECT_TRUE(rows[0]->said.empty()) << "a hidden row does not speak";
    EXPECT_EQ(announced(), std::vector<std::string>{"A, B, and C, Moved to positions 1, 2, and 3 of 3"});
}

TEST_F(ReorderDelivery, NothingWhileVoiceOverIsOff)
{
    MWSetVoiceOverActive(false);
    announceReorderInList(models, *container);
    announceReorder(models, *rows[0]);
    for (const auto& row : rows)
        EXPECT_TRUE(row->said.empty());
    EXPECT_TRUE(announced().empty());
    // With VoiceOver on again, the silence that follows comes from the empty list of models and no
    // longer from the switch.
    MWSetVoiceOverActive(true);
    announceReorderInList(Models{}, *container);
    EXPECT_TRUE(announced().empty());
}

TEST_F(ReorderDelivery, ARowAnnouncesForItsViewAfterATenthOfASecond)
{
    auto row = std::make_shared<accessibilitytest::TestRow>();
    // The qualified call runs the base class's own announce even if the row's class overrides it,
    // so the delayed posting itself is tested.
    row->QXAccessibilityListRow::announce("Moved");
    world.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(announced().empty());
    // The 99 milliseconds before and this one make 100, the moment the notice is posted.
    world.advance(std::chrono::milliseconds(1));
    const auto posted = platform::appkit::AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    // The notice belongs to the row's view, unlike the plain announcement, which is posted for the
    // application.
    EXPECT_EQ(posted[0].element.viewElement(), row);
}

} // namespace
