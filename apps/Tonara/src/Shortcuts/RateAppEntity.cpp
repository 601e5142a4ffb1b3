// RateAppEntity: rates read from their text.
#include "RateAppEntity.h"

#include <charconv>
#include <cmath>

using platform::appintents::DisplayRepresentation;
using platform::appintents::TypeDisplayRepresentation;

// Turns rate text into a number and wraps it as an entity whose id stays the exact text given.
// Building an entity never fails on bad text, and the query gives one entity for each identifier,
// in order.
double rateValue(std::string_view text)
{
    // from_chars takes no leading blank, and is bound to no locale; a "+" it does not take is allowed here as a sign.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    // A bare "+" or a second sign puts the original text back, and from_chars then stops at its
    // leading "+": "+48000" gives 48000, "+-5" gives 0.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+')
        digits = text;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    // The end check catches text read only in part: "48k" parses as 48 but stops before the k, so
    // the result is 0. from_chars also reads "inf" and "nan", which isfinite() drops.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return 0;
    return value;
}

// Members are initialized in declaration order, so id must stay declared before the two that read
// it.
RateAppEntity::RateAppEntity(std::string identifier)
    : id(std::move(identifier))
    , displayString(id + " Hz")
    , value(rateValue(id))
{
}

const TypeDisplayRepresentation& RateAppEntity::typeDisplayRepresentation()
{
    static const auto& type = *new const TypeDisplayRepresentation {"Rate"};
    return type;
}

DisplayRepresentation RateAppEntity::displayRepresentation() const
{
    return DisplayRepresentation {displayString, std::nullopt, std::nullopt};
}

platform::concurrency::Async<std::vector<RateAppEntity>> RateAppEntityQuery::entities(std::vector<std::string> identifiers)
{
    std::vector<RateAppEntity> rates;
    for (std::string& identifier : identifiers)
        rates.emplace_back(std::move(identifier));
    co_return rates;
}
