// ReorderAnnouncements: the sentence after a move, its list texts, and the row or application that says it.
#include "ReorderAnnouncements.h"

#include <algorithm>
#include <memory>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "MWVoiceOver.h"
#include "QXAccessibilityPeers.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "QXView.h"
#include "TNQXReorderable.h"
#include "platform/AppKit/AccessibilityNotifications.h"

namespace {

using Models = std::vector<std::shared_ptr<QXModelBase>>;

// Turns moved models into one spoken sentence and picks who says it. reorderAnnouncement sorts the
// models by their new position and builds the names and the place from them, with abbreviatedList
// shortening both; this joiner does the wording of every list. announceReorderInList looks for the
// row of the anchor or first model and hands over to announceReorder, which may prefer the row
// VoiceOver is on; without a row the sentence is posted for the application. The models must
// already report their new positions when these are called.
std::string joinedByFormatter(const std::vector<std::string>& strings, const icu::Locale& locale = icu::Locale::getEnglish())
{
    if (strings.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, status));
    std::vector<icu::UnicodeString> items;
    items.reserve(strings.size());
    for (const std::string& text : strings)
        items.push_back(icu::UnicodeString::fromUTF8(text));
    icu::UnicodeString joined;
    if (U_SUCCESS(status) && formatter)
        formatter->format(items.data(), int32_t(items.size()), joined, status);
    std::string result;
    // The status is tested again because formatting can fail too, after the formatter was made.
    if (U_FAILURE(status) || !formatter) {
        // A formatter that cannot be made still leaves the texts readable.
        for (size_t i = 0; i < strings.size(); ++i)
            result += (i ? ", " : "") + strings[i];
        return result;
    }
    joined.toUTF8String(result);
    return result;
}

// Compares by identity, not by uid: another object for the same item does not match.
bool holds(const Models& models, const QXModelBase* model)
{
    return std::any_of(models.begin(), models.end(), [&](const auto& each) { return each.get() == model; });
}

} // namespace

void postVoiceOverAnnouncement(const std::string& text)
{
    // Does not ask whether VoiceOver is active; announceReorderInList does so before it gets here.
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::application(),
        platform::appkit::kAccessibilityAnnouncementRequestedNotification,
        {{platform::appkit::kAccessibilityAnnouncementKey, text},
            {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityHigh)}});
}

std::string abbreviatedList(const std::vector<std::string>& strings)
{
    if (strings.size() < 4)
        return joinedByFormatter(strings);
    // Five names give "A, B, C, and 2 more". The count is passed as a fourth item, so the
    // formatter puts the "and" before it.
    return joinedByFormatter({strings[0], strings[1], strings[2], std::to_string(strings.size() - 3) + " more"});
}

std::optional<std::string> reorderAnnouncement(const Models& objects)
{
    struct Moved {
        TNQXReorderPosition position;
        std::string name;
    };
    std::vector<Moved> moved;
    for (const auto& object : objects) {
        const auto* reorderable = dynamic_cast<const TNQXReorderable*>(object.get());
        // Models that are not reorderable or have no position are left out of the names and of the
        // count alike.
        if (!reorderable)
            continue;
        if (auto position = reorderable->reorderPosition())
            moved.push_back({*position, reorderable->reorderName()});
    }
    if (moved.empty())
        return std::nullopt;
    // The caller's order does not matter after this; the first and last entries hold the lowest
    // and highest index, which the range below relies on.
    std::stable_sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.position.index < b.position.index; });

    std::vector<std::string> names;
    std::vector<std::string> indices;
    for (const Moved& each : moved) {
        // A model without a name still contributes its position, so there can be fewer names than
        // positions.
        if (!each.name.empty())
            names.push_back(each.name);
        indices.push_back(std::to_string(each.position.index));
    }
    // The total is taken from the first entry alone, so the models are expected to share one list.
    const int64_t total = moved.front().position.count;
    const int64_t first = moved.front().position.index;
    const int64_t last = moved.back().position.index;
    std::string where;
    if (moved.size() == 1)
        where = "Moved to position " + indices.front() + " of " + std::to_string(total);
    else if (moved.size() >= 4 && last - first == int64_t(moved.size()) - 1)
        where = "Moved to positions " + std::to_string(first) + " through " + std::to_string(last) + " of " + std::to_string(total);
    else
        where = "Moved to positions " + abbreviatedList(indices) + " of " + std::to_string(total);
    const std::string named = abbreviatedList(names);
    return named.empty() ? where : named + ", " + where;
}

void announceReorder(const Models& moved, QXAccessibilityListRow& row)
{
    if (!MWIsVoiceOverActive())
        return;
    auto sentence = reorderAnnouncement(moved);
    if (!sentence)
        return;
    QXAccessibilityListRow* announcing = &row;
    // VoiceOver may be on the row itself or on something inside it, so the enclosing row is looked
    // up when the cast fails. That row speaks only if its model is among the moved ones; otherwise
    // the given row does.
    if (auto focused = QXVoiceOverFocusedRow().lock()) {
        auto* focusedRow = dynamic_cast<QXAccessibilityListRow*>(focused.get());
        if (!focusedRow)
            focusedRow = QXEnclosingAccessibilityListRow(*focused);
        if (focusedRow) {
            const QXElement* element = vlHelperMaybe(focusedRow->rowView());
            if (element && element->baseModel() && holds(moved, element->baseModel().get()))
                announcing = focusedRow;
        }
    }
    announcing->announce(*sentence);
}

void announceReorderInList(const Models& models, platform::appkit::View& container)
{
    // The test for empty also protects the front() calls below.
    if (!MWIsVoiceOverActive() || models.empty())
        return;
    std::shared_ptr<QXModelBase> target = models.front();
    // The selection is read from the first model only, and its anchor counts only if it is among
    // the models; otherwise the first model stays the target.
    if (auto selection = models.front()->selection(); selection && !selection->anchorUID().empty()) {
        auto anchored = std::find_if(models.begin(), models.end(), [&](const auto& model) { return model->uid() == selection->anchorUID(); });
        if (anchored != models.end())
            target = *anchored;
    }
    if (auto* row = QXAccessibilityRowElementForUID(container, target->uid())) {
        announceReorder(models, *row);
        return;
    }
    if (auto sentence = reorderAnnouncement(models))
        postVoiceOverAnnouncement(*sentence);
}

// Uses the default locale, where the announcements stay in English, and does not shorten long
// lists.
std::string joinedInUserLanguage(const std::vector<std::string>& strings)
{
    return joinedByFormatter(strings, icu::Locale::getDefault());
}
