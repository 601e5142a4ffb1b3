// Tests of the sidebar's sections and rows: which lines a section lists, the rows' heights, the stored expansion,
// the permissions body's height, and what a row answers once its section or device is gone.
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QXScope.h"
#include "QXSelection.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

using Kind = TNQXDeviceSectionModel::Kind;
using RowKind = TNQXDeviceRowModel::Kind;

namespace {

// GoogleTest builds a new fixture for each test, so every one starts with its own world and
// defaults. Members are destroyed in reverse order, so the defaults go while the world still
// exists.
class SidebarSectionsTest : public ::testing::Test {
protected:
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
};

// Reduces the rows to their kinds, in order, so that a whole list is checked in one comparison.
// The rows must not be null.
std::vector<RowKind> kindsOf(const std::vector<std::shared_ptr<TNQXDeviceRowModel>>& rows)
{
    std::vector<RowKind> kinds;
    for (const auto& row : rows)
        kinds.push_back(row->kind());
    return kinds;
}

TEST_F(SidebarSectionsTest, ASectionListsItsHeaderAndWhenExpandedItsBody)
{
    auto outputs = TNQXDeviceSectionModel::create(Kind::output, "Output Devices");
    auto first = TNQXDeviceRowModel::create();
    auto second = TNQXDeviceRowModel::create();
    // Only device rows among the items are lines of the list.
    outputs->setDeviceItems({first, std::make_shared<QXModelBase>(), second});
    auto permissions = TNQXDeviceSectionModel::create(Kind::permissions, "Permission Needed");
    // This section is handed a device row too, yet its expanded list below is the header and the
    // permissions body: what a permissions section lists does not depend on its items.
    permissions->setDeviceItems({TNQXDeviceRowModel::create()});

    struct Case {
        std::shared_ptr<TNQXDeviceSectionModel> section;
        bool expanded;
        std::vector<RowKind> lines;
    };
    // One section object serves two cases, expanded and then collapsed, so the second also shows
    // that the list is worked out anew from the current state.
    const Case cases[] = {
        {outputs, true, {RowKind::header, RowKind::device, RowKind::device}},
        {outputs, false, {RowKind::header}},
        {permissions, true, {RowKind::header, RowKind::permissions}},
        {permissions, false, {RowKind::header}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section->title() + (c.expanded ? " expanded" : " collapsed"));
        c.section->setExpanded(c.expanded);
        // The argument decides the header's leading gap: true here, false in the call after the
        // loop, and the header row takes on whichever was passed last.
        const auto rows = c.section->sidebarRows(true);
        EXPECT_EQ(kindsOf(rows), c.lines);
        // The same object and not an equal one, so observers and state attached to the header row
        // hold from one listing to the next.
        EXPECT_EQ(rows.front(), c.section->headerRow());
        EXPECT_TRUE(rows.front()->hasLeadingGap());
        EXPECT_EQ(rows.front()->section(), c.section);
    }
    // The loop left this section collapsed, and a collapsed section lists just its header, so the
    // two device rows could not be indexed below.
    outputs->setExpanded(true);
    const auto rows = outputs->sidebarRows(false);
    // The plain model that stood between the two rows is skipped without leaving a hole, so the
    // second device follows at index 2 and the order is kept.
    EXPECT_EQ(rows[1], first);
    EXPECT_EQ(rows[2], second);
    EXPECT_FALSE(rows.front()->hasLeadingGap());
}

TEST_F(SidebarSectionsTest, ExpansionIsStoredPerKindAndReadBackByANewSection)
{
    auto standard = platform::defaults::standardUserDefaults();
    // All kinds go through the same steps with a shared store. Were two kinds to use one key, the
    // later kind would still find it expanded, because each pass ends with the section open again.
    for (Kind kind : {Kind::input, Kind::output, Kind::dual, Kind::airplay, Kind::permissions}) {
        SCOPED_TRACE(int(kind));
        auto section = TNQXDeviceSectionModel::create(kind, "Section");
        EXPECT_TRUE(section->expanded()) << "expanded until the user closes it";
        section->toggleExpanded();
        // Asked of a newly made section, so the answer must come from the stored value and not
        // from the object that was toggled.
        EXPECT_FALSE(TNQXDeviceSectionModel::create(kind, "Section")->expanded());
        // The second toggle goes through the header row, which passes it to its section and so
        // reaches the same stored value.
        section->headerRow()->toggleSectionExpanded();
        EXPECT_TRUE(TNQXDeviceSectionModel::create(kind, "Section")->expanded());
    }
    // The permissions section's own key: anything but a Boolean reads as expanded.
    ASSERT_TRUE(standard->setObject("permissionsNeededExpanded", platform::foundation::Value("no")));
    EXPECT_TRUE(TNQXDeviceSectionModel::create(Kind::permissions, "Permission Needed")->expanded());
    // A real false is honoured under the same key, which shows that the key is the one being read
    // and that "no" was ignored for its type.
    ASSERT_TRUE(standard->setObject("permissionsNeededExpanded", platform::foundation::Value(false)));
    EXPECT_FALSE(TNQXDeviceSectionModel::create(Kind::permissions, "Permission Needed")->expanded());
}

TEST_F(SidebarSectionsTest, RowHeightsFollowTheKindAndTheHeadersGap)
{
    auto section = TNQXDeviceSectionModel::create(Kind::input, "Input Devices");
    auto device = TNQXDeviceRowModel::create();
    EXPECT_EQ(device->qxListItemHeightForWidth(300), 24);
    auto header = section->headerRow();
    EXPECT_EQ(header->qxListItemHeight(), 22);
    // The gap adds 10 to the header: 22 without it, 32 with it.
    header->setHasLeadingGap(true);
    EXPECT_EQ(header->qxListItemHeight(), 32);

    // A released section leaves its rows answering the empty values, the header still sized by its own gap.
    auto permissions = TNQXDeviceSectionModel::create(Kind::permissions, "Permission Needed");
    // Held on its own so that the row outlives its section. The same goes for the header taken
    // above.
    auto body = permissions->permissionsRow();
    EXPECT_EQ(body->qxListItemHeightForWidth(250), 41);
    // Drops the last strong reference to the section. The rows refer to it weakly, so from here on
    // they must cope with having none.
    section.reset();
    permissions.reset();
    EXPECT_EQ(header->section(), nullptr);
    EXPECT_FALSE(header->expanded());
    EXPECT_EQ(header->title(), "");
    EXPECT_EQ(header->airplayVisibilityTitle(), "");
    // The gap flag is kept by the row itself, so the height still follows it in both directions.
    // The body's height is worked out by the section and so falls to 0.
    EXPECT_EQ(header->qxListItemHeight(), 32);
    header->setHasLeadingGap(false);
    EXPECT_EQ(header->qxListItemHeight(), 22);
    EXPECT_EQ(body->qxListItemHeightForWidth(250), 0);
    // Disclosing answers with the row itself even when there is no section left to expand.
    EXPECT_EQ(header->qxListDiscloseWithExpand(true), header);
}

TEST_F(SidebarSectionsTest, PermissionsBodyHeightAddsTheMissingNoticesMeasuredAtTheRowsTextWidth)
{
    struct Width {
        double row;
        double text;
    };
    // The text gets the row's width less 73, so 100 gives 27 and 400 gives 327. For 50 that would
    // be -23, and the result is held at 1 to leave something to wrap in. A width of zero or less
    // yields 166.5, the same as a row 239.5 wide would.
    for (Width w : {Width{100, 27}, Width{50, 1}, Width{0, 166.5}, Width{-4, 166.5}, Width{400, 327}})
        EXPECT_EQ(TNQXDeviceSectionModel::permissionsTextWidth(w.row), w.text) << w.row;

    auto section = TNQXDeviceSectionModel::create(Kind::permissions, "Permission Needed");
    const std::string airplayText = "Grant “Local Network” and “Accessibility” access to connect to AirPlay devices.";
    // Works out the expected height of one notice: the text wrapped at the row's text width in the
    // 11 point system font, rounded up to a whole point and never less than the given minimum.
    auto measured = [](const std::string& text, double rowWidth, double minimum) {
        const double width = TNQXDeviceSectionModel::permissionsTextWidth(rowWidth);
        return std::max(std::ceil(platform::graphics::CairoDrawingContext::measureWrappedText(text,
                            platform::graphics::Font::system(11), width).height), minimum);
    };
    // Covers the fallback for an unset width, a narrow row, and a fractional width, where the text
    // gets 176.5.
    for (double width : {0.0, 100.0, 249.5}) {
        SCOPED_TRACE(width);
        section->setPermissions(false, false, airplayText);
        // The height with no notice, 10 + 31. Each missing permission adds its notice's height and
        // 10 more, which is what the three sums below come to.
        EXPECT_EQ(section->permissionsBodyHeight(width), 41);
        section->setPermissions(true, false, airplayText);
        // The Bluetooth notice is at least 15 high and the AirPlay notice at least 20, so the two
        // cannot share one minimum.
        const double bluetooth = measured(section->bluetoothPermissionText(), width, 15);
        EXPECT_EQ(section->permissionsBodyHeight(width), bluetooth + 20 + 31);
        section->setPermissions(false, true, airplayText);
        const double airplay = measured(airplayText, width, 20);
        EXPECT_EQ(section->permissionsBodyHeight(width), 10 + airplay + 10 + 31);
        // Both notices stay missing after the last pass, and the comparison of a narrow with a
        // wide row after the loop relies on that: its texts wrap at 27 and at 327.
        section->setPermissions(true, true, airplayText);
        EXPECT_EQ(section->permissionsBodyHeight(width), bluetooth + 20 + airplay + 10 + 31);
    }
    // Narrower rows wrap the same text onto more lines.
    EXPECT_GT(section->permissionsBodyHeight(100), section->permissionsBodyHeight(400));
}

TEST_F(SidebarSectionsTest, TheBodyAndHeaderHearOnlyOfRealChanges)
{
    // Counts the notices a row sends. One is attached to each row, so a change reported to the
    // wrong row would show.
    struct Counter : QXModelObserver {
        int changes = 0;
        void modelDidChange(QXModelBase&) override { ++changes; }
    };
    auto section = TNQXDeviceSectionModel::create(Kind::airplay, "AirPlay Outputs");
    Counter body, header;
    section->permissionsRow()->addChangeObserver(body);
    section->headerRow()->addChangeObserver(header);

    // These are the values a new section already holds, so the setters have to compare before they
    // notify.
    section->setPermissions(false, false, TNQXDeviceSectionModel::kDefaultAirplayPermissionText);
    section->setAirplayVisibilityTitle("Hide All");
    // The loop is run before the counts are read, so that a notice sent late would be caught as
    // well.
    world.runUntilIdle();
    EXPECT_EQ(body.changes, 0);
    EXPECT_EQ(header.changes, 0);

    // Now both values differ from the current ones: the permissions concern the body, the title
    // concerns the header, and each row is told once.
    section->setPermissions(false, true, "Grant “Accessibility” access to connect to AirPlay devices.");
    section->setAirplayVisibilityTitle("Show All");
    world.runUntilIdle();
    EXPECT_EQ(body.changes, 1);
    EXPECT_EQ(header.changes, 1);
    EXPECT_TRUE(section->headerRow()->showsAirplayToggle());
    EXPECT_EQ(section->headerRow()->airplayVisibilityTitle(), "Show All");
    EXPECT_TRUE(section->permissionsRow()->airplayPermissionMissing());
}

TEST_F(SidebarSectionsTest, SelectingARowSelectsItAloneAndDeselectingIsIgnored)
{
    auto root = std::make_shared<QXModelBase>();
    // The scope is registered on the root before its selection is asked for, and the rows are put
    // under that root so that selecting them reaches the same selection.
    QXScope::registerScopeForRoot(*root);
    auto first = TNQXDeviceRowModel::create();
    auto second = TNQXDeviceRowModel::create();
    first->setSuperModel(root);
    second->setSuperModel(root);
    auto selection = root->selection();
    ASSERT_TRUE(selection);

    first->setSelected(true);
    EXPECT_EQ(selection->selectedUIDs(), std::vector<std::string>{first->uid()});
    EXPECT_EQ(first->styles(), std::vector<std::string>{"selected"});
    // Selecting replaces the earlier choice instead of adding to it, and the first row loses its
    // style without being told to deselect.
    second->setSelected(true);
    EXPECT_EQ(selection->selectedUIDs(), std::vector<std::string>{second->uid()});
    EXPECT_TRUE(first->styles().empty());
    // A row cannot empty the selection by deselecting itself; only selecting another row moves it.
    second->setSelected(false);
    EXPECT_EQ(selection->selectedUIDs(), std::vector<std::string>{second->uid()});
}

TEST_F(SidebarSectionsTest, TypeSelectLabelsAndTheDeviceAnswersOfARowWithoutDevice)
{
    auto section = TNQXDeviceSectionModel::create(Kind::permissions, "Permission Needed");
    EXPECT_EQ(section->headerRow()->qxTypeSelectLabel(), "Permission Needed");
    EXPECT_EQ(section->permissionsRow()->qxTypeSelectLabel(), "Permission Needed");
    // Made without a device or a section, so its texts are empty and its flags false, while the
    // action title falls back to "Hide Device".
    auto row = TNQXDeviceRowModel::create();
    EXPECT_EQ(row->qxTypeSelectLabel(), "");
    EXPECT_EQ(row->deviceID(), "");
    EXPECT_FALSE(row->hidden());
    EXPECT_FALSE(row->deviceConnecting());
    EXPECT_EQ(row->hideActionTitle(), "Hide Device");
    EXPECT_FALSE(row->hideControlVisible());
    // For such a row the hide control depends on the pointer: absent at first and shown once
    // hovered.
    row->setHovered(true);
    EXPECT_TRUE(row->hideControlVisible());
}

// A person can look at an unreachable device's row icon: a solid 20 × 16 icon drawn at four pixels a point, faded to
// half and struck through from 3 points inside its top left to 3 points inside its bottom right (written where
// TONARA_PICTURE_DIR says).
TEST_F(SidebarSectionsTest, AnUnreachableDevicesIconIsFadedAndStruckThrough)
{
    using namespace platform::graphics;
    // The icon is fully opaque from edge to edge, so any lighter pixel in the result comes from
    // the fading and not from the shape of the icon.
    auto solid = Image::drawn(TNQXDeviceRowModel::kIconSize, true, [](DrawingContext& context, CGRect rect) {
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(rect);
        context.fillPath();
        return true;
    });
    ASSERT_TRUE(solid);
    const Image crossed = unreachableDeviceIcon(solid.value());
    EXPECT_TRUE(crossed.isTemplate());
    EXPECT_EQ(crossed.size().width, 20);
    EXPECT_EQ(crossed.size().height, 16);

    constexpr int kScale = 4;
    // 80 by 64 pixels, four to a point, so that the stroke is several pixels wide and can be
    // sampled away from its softened edges.
    auto picture = Bitmap::create(20 * kScale, 16 * kScale);
    ASSERT_TRUE(picture);
    {
        // The block ends the drawing context before the pixels are read.
        CairoDrawingContext context(*picture);
        // The white ground makes the fading measurable: black at half opacity over 255 gives about
        // 128, while the stroke stays near 0.
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 20 * kScale, 16 * kScale));
        context.fillPath();
        // The image is a template, so it takes the black passed here as its colour.
        crossed.draw(context, CGRectMake(0, 0, 20 * kScale, 16 * kScale), CompositeOperation::SourceOver, 1, Color::black());
    }
    // The stroke runs from 3, 3 to 17, 13, so at x = 4 it is at y = 3 + 10 / 14, about 3.7, and at
    // x = 16 at about 12.3. The point 19.2, 15.2 lies close to its continuation but beyond its
    // end, so it must be merely faded.
    struct Point {
        double x, y;   // in points
        bool struck;
    };
    // On the stroke: its middle and near both ends; off it: the other two corners and just past the stroke's end.
    for (Point p : {Point{10, 8, true}, Point{4, 3.7, true}, Point{16, 12.3, true}, Point{1, 15, false}, Point{19, 1, false},
             Point{19.2, 15.2, false}, Point{10, 12, false}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        // Points become pixels by multiplying by four and cutting off the fraction: 4, 3.7 reads
        // pixel 16, 14. One channel is enough, as the picture holds only greys.
        const int red = picture->pixel(int(p.x * kScale), int(p.y * kScale)).red;
        if (p.struck)
            EXPECT_LT(red, 40);
        else
            EXPECT_NEAR(red, 128, 12) << "the icon at half opacity";
    }
    // The picture is kept only on request; without the variable the test writes no file.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "devices-window-unreachable-icon.png"));
    }
}

} // namespace
