// TNQXCellSheet: the sheet's cells, their models, and the window they are drawn in.
#include "TNQXCellSheet.h"

#include "TNQXRowControlMarkup.h"
#include "TNQXSectionHeaderMarkup.h"
#include "TNQXSliderMarkup.h"

using platform::observation::AnyValue;

namespace {

// Builds a window of sample cells. cells() pairs each piece of markup with a fresh model preset to
// one state, and make() passes the pairs to TNQXCaptionedSheet and takes over the window it
// returns. The model exposes plain members through registered keys, which is how the markup
// reaches them.
constexpr double kCaptionWidth = 190;

// Each call makes a separate model, so one cell's state cannot leak into another. The edit writes
// members directly, bypassing the keys, and is finished before the model is handed out.
std::shared_ptr<TNQXCellSheetModel> model(const std::function<void(TNQXCellSheetModel&)>& edit)
{
    auto made = std::make_shared<TNQXCellSheetModel>();
    edit(*made);
    return made;
}

} // namespace

TNQXCellSheetModel::TNQXCellSheetModel()
{
    setRegisteringClass("TNQXCellSheetModel");
    // A pointer to member lets one helper register every Bool key. The accessors capture `this`,
    // so they stay tied to this very object; a copied model's accessors would still act on the
    // original.
    const auto flag = [this](const char* key, bool TNQXCellSheetModel::*member) {
        registerKey(
            key, [this, member] { return AnyValue(this->*member); },
            [this, member](const AnyValue& value) {
                // A value of another type gives null here: the member keeps its value and the
                // write is reported as refused.
                const auto* written = value.get<bool>();
                if (written)
                    this->*member = *written;
                return written != nullptr;
            });
    };
    flag("faved", &TNQXCellSheetModel::faved);
    flag("expanded", &TNQXCellSheetModel::expanded);
    flag("showFXBadge", &TNQXCellSheetModel::showFXBadge);
    flag("systemExpanded", &TNQXCellSheetModel::systemExpanded);
    registerKey(
        "volume", [this] { return AnyValue(volume); },
        [this](const AnyValue& value) {
            const auto* written = value.get<double>();
            if (written)
                volume = *written;
            return written != nullptr;
        });
    // Registered without a setter and not derived from the volume, so whoever presets a model must
    // set both, as with 0.9 and 90.
    registerKey("volumeReadout", [this] { return AnyValue(volumeReadout); });
    registerKey("titleOffsetX", [] { return AnyValue(0.0); });
}

std::vector<std::string> TNQXCellSheetModel::sectionRowDescriptions(std::string_view, size_t limit) const
{
    std::vector<std::string> rows {"Speakers", "Headphones", "Microphone", "Display Audio"};
    // Capped because resize() beyond the four names would append empty strings: a limit of 2 keeps
    // the first two, 10 keeps all four, 0 gives an empty list.
    rows.resize(std::min(limit, rows.size()));
    return rows;
}

std::vector<TNQXCellSheet::Cell> TNQXCellSheet::cells()
{
    const QXMarkupColor accent = QXMarkupColor::catalog("AccentColor");
    const auto readout = [] {
        return TNQXRowControlMarkup::makeVolumeReadoutMarkup(
            "volumeReadout", std::string("volumeReadoutReset"), "volume", QXMarkupColor::content());
    };
    // Both section cells use this same markup; only their models' systemExpanded differs.
    const auto band = [] {
        return QXMarkupNode::zstack(QXMarkupAlignment::centre(),
            [] { return TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::system()); });
    };
    return {
        {"Volume slider", TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5), model([](auto&) {}),
            {220, 20}},
        {"Chevron with its badge",
            TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "expanded",
                .badgeKey = "showFXBadge",
                .rotationKey = "expanded",
                .size = 24,
                .accessibilityTitle = "Details"}),
            model([](auto&) {}), {24, 24}},
        {"Readout at 90 %", readout(), model([](auto& m) {
             m.volume = 0.9;
             m.volumeReadout = 90;
         }),
            {35, 15}},
        {"Readout at 150 %", readout(), model([](auto& m) {
             m.volume = 1.5;
             m.volumeReadout = 150;
         }),
            {35, 15}},
        {"Star off", TNQXRowControlMarkup::makeFavoriteButtonMarkup("faved", accent, std::nullopt),
            model([](auto& m) { m.faved = false; }), {22, 22}},
        {"Star on", TNQXRowControlMarkup::makeFavoriteButtonMarkup("faved", accent, std::nullopt),
            model([](auto& m) { m.faved = true; }), {22, 22}},
        {"Section expanded", band(), model([](auto& m) { m.systemExpanded = true; }), {676, 40}},
        {"Section collapsed", band(), model([](auto& m) { m.systemExpanded = false; }), {676, 40}},
        {"Title", TNQXRowControlMarkup::makePopoverTitleMarkup(), model([](auto&) {}), {120, 20}},
    };
}

platform::Result<TNQXCellSheet> TNQXCellSheet::make()
{
    TNQXCellSheet sheet;
    sheet.shown = cells();
    std::vector<Entry> entries;
    // Each entry gets the same model pointer that `shown` keeps, so a model found through `shown`
    // is the one handed over for its cell.
    for (const Cell& cell : sheet.shown)
        entries.push_back({cell.caption, cell.markup, cell.model, cell.size});
    auto made = TNQXCaptionedSheet::make("TNQXCellSheet", "Popover cells", kCaptionWidth, entries);
    if (!made)
        return made.error();
    // Only the base part is assigned, so the cells already stored in `shown` survive the move. A
    // failed build has returned its error before this point.
    static_cast<TNQXCaptionedSheet&>(sheet) = std::move(*made);
    return sheet;
}
