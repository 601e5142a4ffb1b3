// LocalizedStandardCompare: one numeric ICU collator for the process.
#include "LocalizedStandardCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "platform/Foundation/Check.h"

namespace {

// Each call makes a separate collator, so the strength set on one does not change the other. A
// failure stops at the checks, since no comparison here could go on without a collator.
icu::Collator* makeNumericCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Collator* made = icu::Collator::createInstance(icu::Locale::getRoot(), status);
    platform::check(U_SUCCESS(status) && made, "no collator for the root locale");
    // ICU calls do nothing when handed a status that already holds a failure, so the status is
    // checked before this call and again after it.
    made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    platform::check(U_SUCCESS(status), "the root collator refused numeric collation");
    return made;
}

const icu::Collator& numericCollator()
{
    // Made once and never freed: queue threads may still sort while the process exits.
    static const icu::Collator* const collator = makeNumericCollator();
    return *collator;
}

const icu::Collator& caseBlindNumericCollator()
{
    // The strength is set inside the initialiser, which the language runs once while other threads
    // wait. No thread can therefore see this collator while it still tells case apart.
    static const icu::Collator* const collator = [] {
        icu::Collator* made = makeNumericCollator();
        // Letter case is a tertiary difference; accents, secondary ones, still count.
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return *collator;
}

std::weak_ordering compareWith(const icu::Collator& collator, std::string_view a, std::string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    // The lengths are passed because the views need not end in a null. ICU counts them in 32 bits.
    const UCollationResult result = collator.compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(a.size())), icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
        status);
    if (result == UCOL_LESS)
        return std::weak_ordering::less;
    if (result == UCOL_GREATER)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

} // namespace

// The collator keeps its default tertiary strength, so "Desk" and "desk" differ here, though only
// when nothing stronger separates the two texts.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b)
{
    return compareWith(numericCollator(), a, b);
}

std::weak_ordering localizedStandardCompareIgnoringCase(std::string_view a, std::string_view b)
{
    return compareWith(caseBlindNumericCollator(), a, b);
}

std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b)
{
    // caseCompare works on UTF-16, so both texts are converted first, at the cost of two temporary
    // strings for each comparison. Its folding may change lengths: "straße" and "STRASSE" come out
    // equivalent.
    const icu::UnicodeString first = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString second = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    const int32_t result = first.caseCompare(second, U_FOLD_CASE_DEFAULT);
    if (result < 0)
        return std::weak_ordering::less;
    if (result > 0)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}
