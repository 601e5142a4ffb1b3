// PXTypedEntryFace: classifying typed numbers and ending the typing once.
#include "PXTypedEntryFace.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "QXElement.h"
#include "QXSliderView.h"

namespace {

// Differences below this are rounding, not a number outside the range.
constexpr double kTolerance = 0.00001;

// The result points into `text` and is valid only as long as the characters behind it.
std::string_view trimmed(std::string_view text, std::string_view characters)
{
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// A plain decimal number filling the whole text, with an optional sign; no
// infinities, no NaN, no hexadecimal.
std::optional<double> scannedDouble(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts no leading plus. The test of
    // the next character then turns away a second sign, and also "inf" and "nan", which from_chars
    // would read.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflowing number such as "1e999" fails here too, and so counts as not a number.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

}   // namespace

PXTypedEntryFace::Classification PXTypedEntryFace::classify(std::string_view text, double minimum, double maximum,
    std::optional<double> defaultValue, const QXFormatter* formatter)
{
    Classification result;
    const std::string_view trimmedText = trimmed(text, " \t\n\r\f\v");
    if (trimmedText.empty()) {
        result.candidate = defaultValue;
        result.state = defaultValue ? DraftState::acceptable : DraftState::incomplete;
        return result;
    }
    // A lone sign or point may be the start of a number, so it stays incomplete. If it went on to
    // scannedDouble() it would be no number, and appendText() would refuse the keystroke.
    if (trimmed(trimmedText, "+-.").empty())
        return result;
    const std::optional<double> value
        = formatter ? formatter->doubleForString(std::string(trimmedText)) : scannedDouble(trimmedText);
    if (!value) {
        result.state = DraftState::notANumber;
        return result;
    }
    const double clamped = std::min(maximum, std::max(*value, minimum));
    result.candidate = clamped;
    // More digits only move a number away from zero, so the sign picks the side that matters. In a
    // range of 10 to 20, "4" is below but may still grow, while "25" is already past the maximum;
    // with a minimum of -2, "-3" is past it.
    result.reachable = trimmedText.front() == '-' ? !(clamped - *value > kTolerance) : !(*value - clamped > kTolerance);
    result.state = *value < minimum - kTolerance || *value > maximum + kTolerance ? DraftState::outOfRange
                                                                                : DraftState::acceptable;
    return result;
}

void PXTypedEntryFace::registerInfoClass()
{
    QXRegisterInfoClass("PXTypedEntryFace", [] { return std::make_shared<PXTypedEntryFace>(); });
}

PXTypedEntryFace::PXTypedEntryFace(std::shared_ptr<QXModelBase> model) : QXModelFace(std::move(model))
{
}

platform::Result<void> PXTypedEntryFace::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    m_info = info;
    return {};
}

void PXTypedEntryFace::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    if (editing)
        beginEditing();
    else
        endEditing();
}

void PXTypedEntryFace::beginEditing()
{
    const auto view = sourceView();
    if (!view || view->vlHelper().isLocked())
        return;
    m_minimum = view->rangeMin();
    m_maximum = view->rangeMax();
    const auto defaultValue = view->defaultViewValue();
    m_default = defaultValue ? defaultValue->doubleValue() : std::nullopt;
    m_text.clear();
    m_candidate = m_default;
    m_state = m_default ? DraftState::acceptable : DraftState::incomplete;
    m_ended = false;
    m_editing = true;
    modelChanged();
}

void PXTypedEntryFace::setTextViewValue(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    const auto classification = classify(m_text, m_minimum, m_maximum, m_default, m_formatter.get());
    m_state = classification.state;
    m_candidate = classification.candidate;
    modelChanged();
}

bool PXTypedEntryFace::appendText(std::string_view text)
{
    std::string grown = m_text;
    grown += text;
    // Tried on a copy first, so a refused keystroke leaves text, state and candidate alone: with 0
    // to 100 and "10" typed, adding "5" makes 105 and is refused.
    const auto classification = classify(grown, m_minimum, m_maximum, m_default, m_formatter.get());
    if (classification.state == DraftState::notANumber || !classification.reachable)
        return false;
    setTextViewValue(grown);
    return true;
}

bool PXTypedEntryFace::editorAccept()
{
    // An out-of-range text may be accepted here and writes its clamped candidate: "105" in 0 to
    // 100 writes 100. An empty text writes the default when there is one.
    if (!m_editing || (m_state != DraftState::acceptable && m_state != DraftState::outOfRange) || !m_candidate)
        return false;
    // If the slider is gone nothing is written, but the typing still ends and the call returns
    // true.
    if (const auto view = sourceView())
        view->vlHelper().editModelValue(platform::foundation::Value(*m_candidate), true);
    markEnded();
    return true;
}

void PXTypedEntryFace::editorCancel()
{
    markEnded();
}

void PXTypedEntryFace::endEditing()
{
    if (!m_editing || m_ended)
        return;
    // Stricter than editorAccept(): empty text is cancelled even though a default makes its state
    // acceptable, and a number out of range is cancelled, not clamped.
    if (!m_text.empty() && m_state == DraftState::acceptable)
        editorAccept();
    else
        editorCancel();
}

void PXTypedEntryFace::markEnded()
{
    // Both flags change before observers are told, so one that calls setEditing(false) or
    // endEditing() in response finds the typing over and does nothing.
    m_ended = true;
    m_editing = false;
    modelChanged();
}

std::vector<std::string> PXTypedEntryFace::styles() const
{
    if (m_state == DraftState::notANumber || m_state == DraftState::outOfRange)
        return {"invalid"};
    return {};
}
