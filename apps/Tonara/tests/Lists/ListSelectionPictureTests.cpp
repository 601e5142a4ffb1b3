// ListSelectionPictureTests: a window's list whose rows are selected by clicks and arrow keys, with a row whose context
// menu is open, drawn as a person sees it.
#include "TNQXListView.h"

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXScope.h"
#include "QXSelection.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::graphics::Bitmap;
using platform::graphics::Color;

namespace {

// Six rows of 24 points fill the window exactly (6 * 24 = 144), so nothing scrolls and a row's
// index alone gives both where to click it and where to sample its pixels.
constexpr CGFloat kWidth = 200;
constexpr CGFloat kHeight = 144;
constexpr CGFloat kRowHeight = 24;

const Color kPlain{0.98, 0.98, 0.99, 1};
const Color kSelected{0.20, 0.45, 0.90, 1};
// The ring has the same colour as the selected fill and would vanish on a selected row, so the
// test opens the menu on a row that is not selected.
const Color kMenuRing{0.20, 0.45, 0.90, 1};

// A row drawn in the selected look while its model is selected and ringed while its menu is open; a press selects it
// as the row's dragger would (Shift extends).
class PictureRow : public QXListAccessibilityRowView {
public:
    std::string className() const override { return "ListTestSelectionRow"; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        // The cast lets this const method call vlHelper(); the model is only read here. A row
        // without a model draws as plain, with no text.
        auto model = const_cast<PictureRow*>(this)->vlHelper().model();
        const bool selected = model && model->isSelected();
        const CGRect box = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
        context.setFillColor(selected ? kSelected : kPlain);
        context.beginPath();
        context.addRect(box);
        context.fillPath();
        if (contextMenuShowing()) {
            context.setStrokeColor(kMenuRing);
            context.setLineWidth(2);
            context.beginPath();
            context.addRect(CGRectInset(box, 1, 1));
            context.strokePath();
        }
        context.setFillColor(selected ? Color{1, 1, 1, 1} : Color{0.15, 0.15, 0.2, 1});
        context.drawText(model ? model->uid() : "", platform::graphics::Font::system(12), CGRectMake(10, 4, 180, 16));
    }
    void mouseDown(const Event& event) override
    {
        // The row finds its list as its direct superview. Outside a list, or without a base model,
        // a press does nothing.
        auto list = std::dynamic_pointer_cast<TNQXListView>(superview());
        auto model = vlHelper().baseModel();
        if (!list || !model)
            return;
        if (event.modifierFlags & platform::appkit::kEventModifierFlagShift)
            list->extendSelection(model);
        else
            list->selectAsOnly(model);
    }
};

// Up and Down step the selection, as the list's keyboard navigation does.
class KeyedList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    bool acceptsFirstResponder() const override { return true; }
    // Key code 125 is the Down arrow. Any other code steps up, so the test sends nothing but 125
    // and 126 (Up).
    void keyDown(const Event& event) override { (void)moveSelection(event.keyCode == 125); }
};

std::shared_ptr<QXInfo> pictureInfo()
{
    // The static initialiser runs once per process, so the class is declared once however often an
    // info is built. It has to come before rowTemplate(), which looks the class up by name.
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("ListTestSelectionRow", "QXListAccessibilityRowView");
        QXRegisterInfoClass("ListTestSelectionRow", [] { return std::make_shared<PictureRow>(); });
        return true;
    }();
    (void)declared;
    Dictionary row = rowTemplate("ListTestSelectionRow");
    row.set("qxSelectable", 2);
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", kRowHeight}}));
}

} // namespace

TEST(ListSelectionPicture, RowsSelectedByClicksAndArrowKeysAndAnOpenMenu)
{
    ListWorld world(kHeight, kWidth);
    TNQXListView::registerClasses();
    auto list = std::make_shared<KeyedList>(CGRectMake(0, 0, kWidth, 0));
    ASSERT_TRUE(list->vlSetInfo(pictureInfo()).ok());
    auto root = Row::make("root");
    // The scope is registered before root->selection() is dereferenced below, and the local holds
    // on to it until the test ends.
    auto scope = QXScope::registerScopeForRoot(*root);
    TNQXListView::Items items;
    // Each row is added twice: under the root, whose selection the test reads, and to the items
    // that the list shows. The name is both the uid compared below and the text drawn.
    for (const char* name : {"Speakers", "Headphones", "Music", "Browser", "Mail", "Video"}) {
        auto row = Row::make(name);
        root->addSubModel(row);
        items.push_back(row);
    }
    world.show(list);
    list->setItems(items);
    // The list must already be in the window to become its first responder, and it has to be that
    // for the key events below to reach keyDown().
    world.window->makeFirstResponder(list);
    auto& selection = *root->selection();
    const uint32_t window = world.window->windowNumber();
    // The window's content is not flipped: a row's centre counted from the bottom.
    auto rowCentre = [&](int index) { return CGPointMake(60, kHeight - (index + 0.5) * kRowHeight); };
    // The events carry the window's number and go through the application, so the press travels
    // the usual way to PictureRow::mouseDown() instead of being called on the row.
    auto click = [&](int index, platform::appkit::EventModifierFlags flags = 0) {
        for (auto type : {EventType::LeftMouseDown, EventType::LeftMouseUp})
            Application::shared().sendEvent(Event::mouseEvent(type, rowCentre(index), flags, 0, window, 1, 1));
    };
    auto key = [&](uint16_t code) {
        Application::shared().sendEvent(Event::keyEvent(EventType::KeyDown, {}, 0, 0, window, "", "", false, code));
    };

    std::vector<Bitmap> pictures;
    // Adds one picture per call. The checks below rely on the order: 0 after the click, 1 after
    // the Shift-click, 2 after the arrow keys, 3 with the menu open.
    auto snap = [&] {
        auto picture = world.scroll->cacheDisplayInRect(world.scroll->bounds(), 1);
        ASSERT_TRUE(picture.ok());
        pictures.push_back(std::move(picture).value());
    };

    click(1);
    EXPECT_EQ(selection.selectedUIDs(), std::vector<std::string>{"Headphones"});
    snap();
    // The anchor is row 1, so the range covers rows 1 to 3: Headphones, Music and Browser.
    click(3, platform::appkit::kEventModifierFlagShift);
    EXPECT_EQ(selection.selectedUIDs().size(), 3u) << "Shift-click extends from the anchor";
    snap();
    key(125);
    EXPECT_EQ(selection.selectedUIDs(), std::vector<std::string>{"Mail"}) << "Down goes below the selection";
    // Two steps up from Mail pass Browser and end on Music, row 2, which is the selected row in
    // picture 2.
    key(126);
    key(126);
    EXPECT_EQ(selection.selectedUIDs(), std::vector<std::string>{"Music"});
    snap();
    auto menuRow = std::dynamic_pointer_cast<PictureRow>(list->rowViewForKey("Video"));
    ASSERT_TRUE(menuRow);
    auto menu = platform::appkit::Menu::create();
    menu->addItem(platform::appkit::MenuItemObject::create("Rename", "rename:", ""));
    menuRow->setMenu(menu);
    (void)menuRow->menuForEvent(Event::mouseEvent(EventType::RightMouseDown, rowCentre(5), 0, 0, window, 1, 1));
    EXPECT_TRUE(menuRow->contextMenuShowing());
    snap();

    // The selected rows are drawn in the selected colour; the others and the open menu's row are not.
    EXPECT_EQ(pictures[0].pixel(150, int(1.5 * kRowHeight)), pictures[2].pixel(150, int(2.5 * kRowHeight)));
    // x = 150 lies to the right of the short names, so these samples read the row's fill and not
    // its text. Rows 0 and 1 are sampled at y = 12 and y = 36.
    EXPECT_NE(pictures[0].pixel(150, int(0.5 * kRowHeight)), pictures[0].pixel(150, int(1.5 * kRowHeight)));
    EXPECT_NE(pictures[3].pixel(1, int(5.5 * kRowHeight)), pictures[2].pixel(1, int(5.5 * kRowHeight))) << "the menu's ring";

    // The pictures are laid side by side in one strip, 4 * 200 = 800 wide and 144 high.
    auto picture = Bitmap::create(int(kWidth) * int(pictures.size()), int(kHeight));
    ASSERT_TRUE(picture.ok());
    {
        platform::graphics::CairoDrawingContext context(*picture);
        for (size_t i = 0; i < pictures.size(); ++i)
            context.drawImage(pictures[i], CGRectMake(CGFloat(i) * kWidth, 0, kWidth, kHeight));
    }
    // The strip is written only when the variable names a directory; an ordinary run leaves no
    // file behind.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "list-selection.png"));
    }
}
