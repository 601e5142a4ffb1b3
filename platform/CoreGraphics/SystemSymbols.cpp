// platform::graphics::SystemSymbols: the shipped names, the speaker art on a 20 × 16 grid, the batteries and charging
// cases, the checkmark, the chevrons (one, or two stacked), the pencil, and the cross, U-turn, pencil, checkmark, plus and minus cut out of discs.
#include "platform/CoreGraphics/SystemSymbols.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>

#include "platform/CoreGraphics/DrawingContext.h"

namespace platform::graphics {
namespace {

const std::set<std::string, std::less<>>& shippedNames()
{
    static const std::set<std::string, std::less<>> names{
        "speaker.fill", "speaker.wave.1.fill", "speaker.wave.2.fill", "speaker.wave.3.fill", "speaker.slash.fill",
        "hifispeaker.fill", "homepod.fill", "headphones", "airpods", "airpodspro", "airpodsmax", "tv", "display",
        "laptopcomputer", "desktopcomputer", "mic.fill", "mic.slash.fill", "airplayaudio", "beats.headphones", "checkmark", "chevron.right",
        "chevron.down", "chevron.up.chevron.down", "chevron.compact.up", "plus.circle.fill", "minus.circle.fill",
        "battery.0", "battery.25", "battery.50", "battery.75", "battery.100", "airpods.chargingcase.fill",
        "airpods.gen3.chargingcase.wireless.fill", "airpodspro.chargingcase.wireless.fill",
        "beats.studiobuds.chargingcase.fill", "beats.powerbeatspro.chargingcase.fill", "slider.horizontal.2.arrow.trianglehead.counterclockwise",
        "square.and.arrow.down", "xmark.circle.fill", "arrow.uturn.left.circle.fill", "pencil", "pencil.circle.fill",
        "checkmark.circle.fill", "pin.circle.fill", "arrow.up.forward.circle.fill", "exclamationmark.triangle.fill",
        "photo.circle.fill", "xmark", "keyboard", "person.fill", "star.fill", "arrow.turn.down.right",
        "slider.horizontal.3", "ear.trianglebadge.exclamationmark", "bolt.fill", "bolt.slash.fill",
        "eye", "eye.slash", "arrow.up.arrow.down", "airplay.audio", "bell.and.waves.left.and.right", "app.fill",
    };
    return names;
}

// The descriptions the system gives its symbols; names left out have none.
const std::map<std::string, std::string, std::less<>>& shippedDescriptions()
{
    static const auto& descriptions = *new const std::map<std::string, std::string, std::less<>>{
        {"speaker.fill", "speaker"}, {"speaker.wave.1.fill", "speaker with one wave"},
        {"speaker.wave.2.fill", "speaker with two waves"}, {"speaker.wave.3.fill", "speaker with three waves"},
        {"speaker.slash.fill", "speaker muted"}, {"hifispeaker.fill", "hi-fi speaker"}, {"headphones", "headphones"},
        {"tv", "television"}, {"display", "display"}, {"laptopcomputer", "laptop"}, {"desktopcomputer", "desktop computer"},
        {"mic.fill", "microphone"}, {"checkmark", "checkmark"}, {"pencil", "pencil"}, {"xmark", "close"},
        {"keyboard", "keyboard"}, {"person.fill", "person"}, {"star.fill", "star"},
    };
    return descriptions;
}

struct Catalogue {
    std::mutex mutex;
    std::set<std::string, std::less<>> names = shippedNames();   // Guarded by mutex.
};

Catalogue& catalogue()
{
    static Catalogue* instance = new Catalogue;   // Never destroyed: readers may run while the process exits.
    return *instance;
}

// The speaker body: a box and a cone, in the left 9 units of the grid.
void addSpeaker(DrawingContext& context)
{
    context.moveTo({1, 5.5});
    context.lineTo({4, 5.5});
    context.lineTo({8.5, 1.5});
    context.lineTo({8.5, 14.5});
    context.lineTo({4, 10.5});
    context.lineTo({1, 10.5});
    context.closePath();
}

// One sound wave: a thick arc of radius `r` about the cone's tip.
void addWave(DrawingContext& context, double r)
{
    constexpr double kThickness = 1.4;
    const double cx = 8.5, cy = 8;
    const double outer = r + kThickness / 2, inner = r - kThickness / 2;
    const double k = 0.5523;
    context.moveTo({cx + outer * 0.5, cy - outer * 0.866});
    context.curveTo({cx + outer * 0.85, cy - outer * 0.55}, {cx + outer, cy - outer * k * 0.6}, {cx + outer, cy});
    context.curveTo({cx + outer, cy + outer * k * 0.6}, {cx + outer * 0.85, cy + outer * 0.55}, {cx + outer * 0.5, cy + outer * 0.866});
    context.lineTo({cx + inner * 0.5, cy + inner * 0.866});
    context.curveTo({cx + inner * 0.85, cy + inner * 0.55}, {cx + inner, cy + inner * k * 0.6}, {cx + inner, cy});
    context.curveTo({cx + inner, cy - inner * k * 0.6}, {cx + inner * 0.85, cy - inner * 0.55}, {cx + inner * 0.5, cy - inner * 0.866});
    context.closePath();
}

// The battery art's grid: a body of 25 × 13 units and a cap beyond it.
constexpr double kBatteryGridWidth = 27.5;
constexpr double kBatteryGridHeight = 13;

// The quarters of charge a battery symbol shows: 0 to 4, or -1 for another name.
int batteryQuarters(std::string_view name)
{
    if (name == "battery.0")
        return 0;
    if (name == "battery.25")
        return 1;
    if (name == "battery.50")
        return 2;
    if (name == "battery.75")
        return 3;
    if (name == "battery.100")
        return 4;
    return -1;
}

// A charging case: a body of 16 × 13 units with the lid's seam cut out of it, filled even-odd.
constexpr double kCaseGridWidth = 16;
constexpr double kCaseGridHeight = 13;

bool isChargingCase(std::string_view name)
{
    return name.find(".chargingcase") != std::string_view::npos;
}

void addChargingCase(DrawingContext& context, CGRect r)
{
    const double unit = std::min(r.size.width / kCaseGridWidth, r.size.height / kCaseGridHeight);
    context.translate(CGRectGetMidX(r) - kCaseGridWidth * unit / 2, CGRectGetMidY(r) - kCaseGridHeight * unit / 2);
    context.scale(unit, unit);
    context.addRoundedRect(CGRectMake(0, 0, 16, 13), 4);
    context.addRect(CGRectMake(0, 4.25, 16, 1));
}

// An outlined body with a cap, and a bar filling `quarters` of it; filled even-odd, so the outline is a ring.
void addBattery(DrawingContext& context, CGRect r, int quarters)
{
    const double unit = std::min(r.size.width / kBatteryGridWidth, r.size.height / kBatteryGridHeight);
    context.translate(CGRectGetMidX(r) - kBatteryGridWidth * unit / 2, CGRectGetMidY(r) - kBatteryGridHeight * unit / 2);
    context.scale(unit, unit);
    context.addRoundedRect(CGRectMake(0, 0, 25, 13), 3.5);
    context.addRoundedRect(CGRectMake(1.25, 1.25, 22.5, 10.5), 2.5);
    if (quarters > 0)
        context.addRoundedRect(CGRectMake(2.5, 2.5, 20 * quarters / 4.0, 8), 1.5);
    context.addRoundedRect(CGRectMake(26, 4.25, 1.5, 4.5), CornerRadii{0, 1, 1, 0});
}

// A shape of straight edges on a grid of `gridWidth` × `gridHeight` units, y downwards, centred in `r`.
void addPolygon(DrawingContext& context, CGRect r, double gridWidth, double gridHeight, std::initializer_list<CGPoint> points)
{
    const double unit = std::min(r.size.width / gridWidth, r.size.height / gridHeight);
    context.translate(CGRectGetMidX(r) - gridWidth * unit / 2, CGRectGetMidY(r) - gridHeight * unit / 2);
    context.scale(unit, unit);
    bool first = true;
    for (const CGPoint& point : points) {
        if (first)
            context.moveTo(point);
        else
            context.lineTo(point);
        first = false;
    }
    context.closePath();
}

// A closed path through the points, in the grid set up before.
void addPath(DrawingContext& context, std::initializer_list<CGPoint> points)
{
    bool first = true;
    for (const CGPoint& point : points) {
        if (first)
            context.moveTo(point);
        else
            context.lineTo(point);
        first = false;
    }
    context.closePath();
}

// The same path drawn `scale` times its size about the middle of the 16 × 16 grid, as a mark cut out of a disc.
void addPathInDisc(DrawingContext& context, std::initializer_list<CGPoint> points, double scale)
{
    bool first = true;
    for (const CGPoint& point : points) {
        const CGPoint at{8 + (point.x - 8) * scale, 8 + (point.y - 8) * scale};
        if (first)
            context.moveTo(at);
        else
            context.lineTo(at);
        first = false;
    }
    context.closePath();
}

// Marks on the 16 × 16 grid: the checkmark, and a pencil leaning right with its cap apart.
constexpr std::initializer_list<CGPoint> kCheckmark{{1, 8.5}, {3, 6.5}, {6.5, 10}, {13, 2.5}, {15, 4.5}, {6.5, 14}};
constexpr std::initializer_list<CGPoint> kPencilBody{{1.5, 14.5}, {2.6, 10.9}, {11.3, 2.2}, {13.8, 4.7}, {5.1, 13.4}};
constexpr std::initializer_list<CGPoint> kPencilCap{{12.1, 1.4}, {13.0, 0.5}, {15.5, 3.0}, {14.6, 3.9}};

constexpr std::string_view kSlidersAndRing = "slider.horizontal.2.arrow.trianglehead.counterclockwise";
constexpr std::string_view kSaveArrow = "square.and.arrow.down";
constexpr std::string_view kThreeSliders = "slider.horizontal.3";

// Grid units of `side` square centred in `r`: the context is moved and scaled so that the grid's (0, 0) … (side, side) fills it.
void enterSquareGrid(DrawingContext& context, CGRect r, double side)
{
    const double unit = std::min(r.size.width, r.size.height) / side;
    context.translate(CGRectGetMidX(r) - side * unit / 2, CGRectGetMidY(r) - side * unit / 2);
    context.scale(unit, unit);
}

// Two slider tracks with their knobs, on a 20-unit grid.
void addSliders(DrawingContext& context)
{
    context.addRoundedRect(CGRectMake(5.5, 7.2, 9, 1.6), 0.8);
    context.addEllipse(CGRectMake(6, 6, 4, 4));
    context.addRoundedRect(CGRectMake(5.5, 11.2, 9, 1.6), 0.8);
    context.addEllipse(CGRectMake(10, 10, 4, 4));
}

// Three slider tracks, their knobs at staggered places, on a 20-unit grid.
void addThreeSliders(DrawingContext& context)
{
    constexpr double knobs[] = {12.5, 6.5, 10.5};
    for (int row = 0; row < 3; ++row) {
        const double y = 4.5 + row * 5.5;
        context.addRoundedRect(CGRectMake(2, y - 0.9, 16, 1.8), 0.9);
        context.addEllipse(CGRectMake(knobs[row] - 2.2, y - 2.2, 4.4, 4.4));
    }
}

// A circular arrow around the sliders, its head at the gap, turning counterclockwise on screen.
void addRing(DrawingContext& context)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double outer = 9.2, inner = 7.6, start = -40, end = 250;   // Degrees, y downwards.
    auto at = [](double radius, double degrees) {
        const double a = degrees * kPi / 180;
        return CGPoint{10 + radius * std::cos(a), 10 + radius * std::sin(a)};
    };
    context.moveTo(at(outer, start));
    for (double a = start; a <= end; a += 10)
        context.lineTo(at(outer, a));
    for (double a = end; a >= start; a -= 10)
        context.lineTo(at(inner, a));
    context.closePath();
    // The head: wider than the ring, pointing back along it from its start.
    const CGPoint tip = at((outer + inner) / 2, start - 28);
    context.moveTo(at(outer + 2, start));
    context.lineTo(at(inner - 2, start));
    context.lineTo(tip);
    context.closePath();
}

// A tray open at the top, with an arrow coming down into it, on a 20-unit grid.
void addSaveArrow(DrawingContext& context)
{
    for (CGPoint point : {CGPoint{3, 9}, CGPoint{6.5, 9}, CGPoint{6.5, 10.6}, CGPoint{4.6, 10.6}, CGPoint{4.6, 17.4},
             CGPoint{15.4, 17.4}, CGPoint{15.4, 10.6}, CGPoint{13.5, 10.6}, CGPoint{13.5, 9}, CGPoint{17, 9}, CGPoint{17, 19},
             CGPoint{3, 19}}) {
        if (point.x == 3 && point.y == 9)
            context.moveTo(point);
        else
            context.lineTo(point);
    }
    context.closePath();
    context.addRect(CGRectMake(9.2, 1, 1.6, 9));
    context.moveTo({6.2, 8.6});
    context.lineTo({13.8, 8.6});
    context.lineTo({10, 13});
    context.closePath();
}

} // namespace

int SystemSymbols::layerCount(std::string_view name)
{
    return name == kSlidersAndRing ? 2 : 1;
}

void SystemSymbols::drawLayer(DrawingContext& context, std::string_view name, CGRect rect, int layer)
{
    if (layer < 0 || layer >= layerCount(name))
        return;
    if (name != kSlidersAndRing) {
        draw(context, name, rect);
        return;
    }
    const CGRect r = CGRectStandardize(rect);
    if (r.size.width <= 0 || r.size.height <= 0)
        return;
    context.save();
    context.beginPath();
    enterSquareGrid(context, r, 20);
    if (layer == 0)
        addSliders(context);
    else
        addRing(context);
    context.fillPath();
    context.restore();
}

bool SystemSymbols::contains(std::string_view name)
{
    std::lock_guard lock(catalogue().mutex);
    return catalogue().names.contains(name);
}

void SystemSymbols::add(const std::string& name)
{
    std::lock_guard lock(catalogue().mutex);
    catalogue().names.insert(name);
}

void SystemSymbols::remove(std::string_view name)
{
    std::lock_guard lock(catalogue().mutex);
    if (auto found = catalogue().names.find(name); found != catalogue().names.end())
        catalogue().names.erase(found);
}

void SystemSymbols::reset()
{
    std::lock_guard lock(catalogue().mutex);
    catalogue().names = shippedNames();
}

void SystemSymbols::draw(DrawingContext& context, std::string_view name, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    if (r.size.width <= 0 || r.size.height <= 0)
        return;
    int waves = -1;
    if (name == "speaker.fill")
        waves = 0;
    else if (name == "speaker.wave.1.fill")
        waves = 1;
    else if (name == "speaker.wave.2.fill")
        waves = 2;
    else if (name == "speaker.wave.3.fill")
        waves = 3;
    if (name == kSlidersAndRing) {
        for (int layer = 0; layer < layerCount(name); ++layer)
            drawLayer(context, name, r, layer);
        return;
    }
    context.save();
    context.beginPath();
    if (name == kThreeSliders) {
        enterSquareGrid(context, r, 20);
        addThreeSliders(context);
        context.fillPath();
        context.restore();
        return;
    }
    if (name == kSaveArrow) {
        enterSquareGrid(context, r, 20);
        addSaveArrow(context);
        context.fillPath();
        context.restore();
        return;
    }
    if (const int quarters = batteryQuarters(name); quarters >= 0) {
        addBattery(context, r, quarters);
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (isChargingCase(name)) {
        addChargingCase(context, r);
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (name == "photo.circle.fill") {
        // A disc on a 16 × 16 grid with a mountain and a sun cut out of it.
        enterSquareGrid(context, r, 16);
        context.addEllipse(CGRectMake(0, 0, 16, 16));
        addPath(context, {{3.6, 11.4}, {6.4, 7.4}, {8.4, 9.8}, {9.8, 8.2}, {12.4, 11.4}});
        context.addEllipse(CGRectMake(9.2, 4.0, 2.6, 2.6));
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (name == "app.fill") {
        // An application's tile on a 16 × 16 grid, for applications whose own icon is not at hand.
        enterSquareGrid(context, r, 16);
        context.addRoundedRect(CGRectMake(1, 1, 14, 14), 3.5);
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "keyboard") {
        // A frame on a 16 × 16 grid holding two rows of keys and a space bar.
        enterSquareGrid(context, r, 16);
        addPath(context, {{0.4, 2.8}, {15.6, 2.8}, {15.6, 13.2}, {0.4, 13.2}});
        addPath(context, {{1.7, 4.1}, {14.3, 4.1}, {14.3, 11.9}, {1.7, 11.9}});
        for (const double top : {5.2, 7.6})
            for (const double left : {2.9, 5.1, 7.3, 9.5, 11.7})
                addPath(context, {{left, top}, {left + 1.5, top}, {left + 1.5, top + 1.5}, {left, top + 1.5}});
        addPath(context, {{4.6, 9.9}, {11.4, 9.9}, {11.4, 10.9}, {4.6, 10.9}});
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (name == "xmark") {
        enterSquareGrid(context, r, 16);
        addPath(context, {{2.4, 3.8}, {3.8, 2.4}, {8, 6.6}, {12.2, 2.4}, {13.6, 3.8}, {9.4, 8}, {13.6, 12.2}, {12.2, 13.6},
            {8, 9.4}, {3.8, 13.6}, {2.4, 12.2}, {6.6, 8}});
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "xmark.circle.fill" || name == "arrow.uturn.left.circle.fill" || name == "pencil.circle.fill"
        || name == "checkmark.circle.fill" || name == "plus.circle.fill" || name == "minus.circle.fill") {
        // A disc on a 16 × 16 grid with its mark cut out of it.
        enterSquareGrid(context, r, 16);
        context.addEllipse(CGRectMake(0, 0, 16, 16));
        if (name == "pencil.circle.fill") {
            addPathInDisc(context, kPencilBody, 0.6);
            addPathInDisc(context, kPencilCap, 0.6);
        } else if (name == "checkmark.circle.fill")
            addPathInDisc(context, kCheckmark, 0.6);
        else if (name == "plus.circle.fill")
            addPath(context, {{7.2, 4}, {8.8, 4}, {8.8, 7.2}, {12, 7.2}, {12, 8.8}, {8.8, 8.8}, {8.8, 12}, {7.2, 12}, {7.2, 8.8}, {4, 8.8},
                {4, 7.2}, {7.2, 7.2}});
        else if (name == "minus.circle.fill")
            addPath(context, {{4, 7.2}, {12, 7.2}, {12, 8.8}, {4, 8.8}});
        else if (name == "xmark.circle.fill")
            addPath(context, {{4.6, 5.7}, {5.7, 4.6}, {8, 6.9}, {10.3, 4.6}, {11.4, 5.7}, {9.1, 8}, {11.4, 10.3}, {10.3, 11.4},
                {8, 9.1}, {5.7, 11.4}, {4.6, 10.3}, {6.9, 8}});
        else
            addPath(context, {{3.4, 6.5}, {7, 3.4}, {7, 5.7}, {9.8, 5.7}, {12, 7.9}, {12, 10.1}, {9.8, 12.3}, {6, 12.3}, {6, 10.7},
                {9.2, 10.7}, {10.4, 9.5}, {10.4, 8.5}, {9.2, 7.3}, {7, 7.3}, {7, 9.6}});
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (name == "exclamationmark.triangle.fill") {
        // A triangle on a 16 × 16 grid with its exclamation mark cut out of it.
        enterSquareGrid(context, r, 16);
        addPath(context, {{8, 1}, {15.6, 14.6}, {0.4, 14.6}});
        addPath(context, {{7.1, 5}, {8.9, 5}, {8.6, 10.4}, {7.4, 10.4}});
        addPath(context, {{7.1, 11.6}, {8.9, 11.6}, {8.9, 13.3}, {7.1, 13.3}});
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (name == "ear.trianglebadge.exclamationmark") {
        // An ear's outline on a 16 × 16 grid, a warning triangle at its lower right with its mark cut out.
        enterSquareGrid(context, r, 16);
        addPath(context, {{6, 1}, {9, 1}, {11.5, 3}, {12, 6}, {10.4, 7}, {10, 5}, {8.6, 3}, {6.4, 3}, {4.4, 5}, {4.4, 8}, {6, 10.6},
            {6, 13}, {4.6, 14.6}, {2.6, 13.2}, {4, 12}, {4, 11}, {2.4, 8.4}, {2.4, 4.4}});
        addPath(context, {{12, 8}, {16, 15.4}, {8, 15.4}});
        addPath(context, {{11.5, 10.2}, {12.5, 10.2}, {12.3, 13}, {11.7, 13}});
        context.fillPath(FillRule::EvenOdd);
        context.restore();
        return;
    }
    if (name == "bolt.fill" || name == "bolt.slash.fill") {
        // A lightning bolt on a 16 × 16 grid; the slashed one struck through.
        enterSquareGrid(context, r, 16);
        addPath(context, {{9.5, 0.5}, {3, 9}, {7.4, 9}, {6, 15.5}, {13, 6.6}, {8.6, 6.6}});
        if (name == "bolt.slash.fill")
            addPath(context, {{1.6, 2.6}, {2.6, 1.6}, {14.4, 13.4}, {13.4, 14.4}});
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "mic.fill" || name == "mic.slash.fill") {
        // A capsule on its cradle and stand on a 16 × 16 grid; the muted one struck through.
        enterSquareGrid(context, r, 16);
        context.addCapsule(CGRectMake(5.5, 0.8, 5, 9.2));
        addPath(context, {{3.6, 7}, {4.8, 7}, {5.3, 9.6}, {8, 11.3}, {10.7, 9.6}, {11.2, 7}, {12.4, 7}, {11.8, 10.4}, {8.7, 12.5},
            {8.7, 14}, {11, 14}, {11, 15.3}, {5, 15.3}, {5, 14}, {7.3, 14}, {7.3, 12.5}, {4.2, 10.4}});
        if (name == "mic.slash.fill")
            addPath(context, {{2.2, 1.6}, {3.2, 0.6}, {13.8, 14.4}, {12.8, 15.4}});
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "eye" || name == "eye.slash") {
        // An almond outline on a 16 × 16 grid with its pupil; the hidden one struck through.
        enterSquareGrid(context, r, 16);
        addPath(context, {{0.4, 8}, {3.4, 4.4}, {8, 3}, {12.6, 4.4}, {15.6, 8}, {12.6, 11.6}, {8, 13}, {3.4, 11.6}});
        addPath(context, {{2.2, 8}, {4.4, 5.7}, {8, 4.6}, {11.6, 5.7}, {13.8, 8}, {11.6, 10.3}, {8, 11.4}, {4.4, 10.3}});
        context.addEllipse(CGRectMake(5.6, 5.6, 4.8, 4.8));
        context.fillPath(FillRule::EvenOdd);
        if (name == "eye.slash") {
            context.beginPath();
            addPath(context, {{2.2, 1.6}, {3.2, 0.6}, {13.8, 14.4}, {12.8, 15.4}});
            context.fillPath();
        }
        context.restore();
        return;
    }
    if (name == "arrow.up.arrow.down") {
        // An arrow up on the left and an arrow down on the right of a 16 × 16 grid.
        enterSquareGrid(context, r, 16);
        addPath(context, {{4.5, 1}, {8.5, 5.4}, {7.3, 6.5}, {5.3, 4.3}, {5.3, 15}, {3.7, 15}, {3.7, 4.3}, {1.7, 6.5}, {0.5, 5.4}});
        addPath(context, {{11.5, 15}, {7.5, 10.6}, {8.7, 9.5}, {10.7, 11.7}, {10.7, 1}, {12.3, 1}, {12.3, 11.7}, {14.3, 9.5}, {15.5, 10.6}});
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "airplay.audio") {
        // Two arcs over a triangle on a 16 × 16 grid.
        enterSquareGrid(context, r, 16);
        addPath(context, {{8, 9}, {12.6, 15}, {3.4, 15}});
        addPath(context, {{1.4, 9.8}, {0.6, 7.4}, {2.4, 3.4}, {8, 1}, {13.6, 3.4}, {15.4, 7.4}, {14.6, 9.8}, {13.2, 9.2}, {13.8, 7.4},
            {12.4, 4.6}, {8, 2.6}, {3.6, 4.6}, {2.2, 7.4}, {2.8, 9.2}});
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "bell.and.waves.left.and.right") {
        // A bell between two short waves on a 16 × 16 grid.
        enterSquareGrid(context, r, 16);
        addPath(context, {{8, 2}, {10.8, 3.6}, {11.4, 9.6}, {12.6, 11.6}, {3.4, 11.6}, {4.6, 9.6}, {5.2, 3.6}});
        context.addEllipse(CGRectMake(6.6, 12.2, 2.8, 2.2));
        addPath(context, {{1.6, 4}, {2.8, 4.6}, {2, 7.5}, {2.8, 10.4}, {1.6, 11}, {0.6, 7.5}});
        addPath(context, {{14.4, 4}, {15.4, 7.5}, {14.4, 11}, {13.2, 10.4}, {14, 7.5}, {13.2, 4.6}});
        context.fillPath();
        context.restore();
        return;
    }
    if (name == "checkmark") {
        addPolygon(context, r, 16, 16, kCheckmark);
    } else if (name == "pencil") {
        enterSquareGrid(context, r, 16);
        addPath(context, kPencilBody);
        addPath(context, kPencilCap);
    } else if (name == "chevron.right") {
        addPolygon(context, r, 10, 16, {{2, 2.2}, {3.6, 0.8}, {9, 8}, {3.6, 15.2}, {2, 13.8}, {6.4, 8}});
    } else if (name == "chevron.down") {
        addPolygon(context, r, 16, 10, {{2.2, 2}, {0.8, 3.6}, {8, 9}, {15.2, 3.6}, {13.8, 2}, {8, 6.4}});
    } else if (name == "chevron.up.chevron.down") {
        // Two small chevrons, one above the other, as pop-up buttons show.
        enterSquareGrid(context, r, 16);
        addPath(context, {{3.6, 6.2}, {8, 1.6}, {12.4, 6.2}, {11.2, 7.4}, {8, 4}, {4.8, 7.4}});
        addPath(context, {{3.6, 9.8}, {4.8, 8.6}, {8, 12}, {11.2, 8.6}, {12.4, 9.8}, {8, 14.4}});
        context.fillPath();
        context.restore();
        return;
    } else if (name == "chevron.compact.up") {
        // A wide, flat chevron pointing up.
        addPolygon(context, r, 16, 6, {{0.6, 4.6}, {8, 0.2}, {15.4, 4.6}, {14.4, 5.8}, {8, 2.2}, {1.6, 5.8}});
    } else if (name == "arrow.turn.down.right") {
        // A stem down from the top left, turning right into an arrowhead.
        addPolygon(context, r, 16, 16, {{2, 1}, {4, 1}, {4, 10}, {11, 10}, {11, 7}, {15, 11}, {11, 15}, {11, 12}, {2, 12}});
    } else if (waves < 0) {
        const double side = std::min(r.size.width, r.size.height);
        context.addEllipse(CGRectMake(CGRectGetMidX(r) - side / 2, CGRectGetMidY(r) - side / 2, side, side));
    } else {
        // The art spans 9 units wide for the speaker alone and 20 with all three waves.
        const double gridWidth = waves == 0 ? 9.5 : 11 + 3 * waves;
        const double unit = std::min(r.size.width / gridWidth, r.size.height / 16);
        context.translate(CGRectGetMidX(r) - gridWidth * unit / 2, CGRectGetMidY(r) - 8 * unit);
        context.scale(unit, unit);
        addSpeaker(context);
        for (int wave = 1; wave <= waves; ++wave)
            addWave(context, 0.5 + 3 * wave);
    }
    context.fillPath();
    context.restore();
}

std::string SystemSymbols::accessibilityDescription(std::string_view name)
{
    const auto& descriptions = shippedDescriptions();
    const auto found = descriptions.find(name);
    return found != descriptions.end() && contains(name) ? found->second : std::string();
}

CGSize SystemSymbols::naturalSize(std::string_view name, double pointSize)
{
    double aspect = 1;
    if (batteryQuarters(name) >= 0)
        aspect = kBatteryGridWidth / kBatteryGridHeight;
    else if (isChargingCase(name))
        aspect = kCaseGridWidth / kCaseGridHeight;
    else if (name == "chevron.right")
        aspect = 10.0 / 16;
    else if (name == "chevron.down")
        aspect = 16.0 / 10;
    else if (name == "chevron.compact.up")
        aspect = 16.0 / 6;
    else if (name == "speaker.fill")
        aspect = 9.5 / 16;
    else if (name == "speaker.wave.1.fill")
        aspect = 14.0 / 16;
    else if (name == "speaker.wave.2.fill")
        aspect = 17.0 / 16;
    else if (name == "speaker.wave.3.fill")
        aspect = 20.0 / 16;
    return CGSizeMake(pointSize * aspect, pointSize);
}

} // namespace platform::graphics
