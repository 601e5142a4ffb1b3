/*
 * Holds a named dictionary of values, converts it to and from its stored form, compares it with
 * other values, and runs the deletion prompt. Comparison walks arrays and dictionaries recursively
 * and allows numbers a small tolerance. Deletion takes the preset out of the list above it, either
 * at once or after the user confirms.
 */
#include "PXPreset.h"

#include <cmath>

#include "MWConditionalAlert.h"
#include "QXModelTree.h"
#include "QXSelection.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Number.h"

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

Value dictionaryOrEmpty(const Value* value)
{
    return value != nullptr && value->isDictionary() ? *value : Value(Dictionary());
}

std::string stringOrEmpty(const Value* value)
{
    return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
}

bool numbersNearlyEqual(double a, double b)
{
    // Equal infinities must pass here, since the next test refuses whatever is not finite. NaN
    // equals nothing, itself included.
    if (a == b)
        return true;
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    // Stored values pass through 32-bit floats on their way to the graph
    // node and back, so a preset read from a file never matches bit for bit.
    const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
    // The scale is at least 1, so small numbers get a fixed tolerance of 0.00001. Larger ones get
    // a relative one: 1000 and 1000.005 differ by 0.005, within the allowed 0.01, and count as
    // equal.
    return std::fabs(a - b) <= 1e-5 * scale;
}

} // namespace

bool PXValuesAreNearlyEqual(const Value& a, const Value& b)
{
    // Gives booleans as 1 or 0, so a stored true matches the number 1; other kinds give nothing.
    const auto numberOf = [](const Value& value) -> std::optional<double> {
        if (value.number() != nullptr)
            return value.number()->doubleValue();
        if (value.isBoolean())
            return *value.boolean() ? 1.0 : 0.0;
        return std::nullopt;
    };
    if (auto x = numberOf(a)) {
        auto y = numberOf(b);
        return y && numbersNearlyEqual(*x, *y);
    }
    if (a.array() != nullptr) {
        if (b.array() == nullptr || a.array()->size() != b.array()->size())
            return false;
        for (size_t i = 0; i < a.array()->size(); ++i)
            if (!PXValuesAreNearlyEqual((*a.array())[i], (*b.array())[i]))
                return false;
        return true;
    }
    if (a.dictionary() != nullptr) {
        if (b.dictionary() == nullptr || a.dictionary()->size() != b.dictionary()->size())
            return false;
        // The sizes are already equal, so finding each key of `a` in `b` proves that `b` has no
        // extra keys.
        for (const auto& [key, value] : *a.dictionary()) {
            const Value* other = b.dictionary()->find(key);
            if (other == nullptr || !PXValuesAreNearlyEqual(value, *other))
                return false;
        }
        return true;
    }
    // Reached when `a` is neither number, boolean, array nor dictionary; these must match exactly.
    return a == b;
}

PXPreset::PXPreset(std::string name, Value values) : m_name(std::move(name))
{
    // Goes through setValues so that a value that is no dictionary becomes an empty one.
    setValues(values);
}

std::shared_ptr<PXPreset> PXPreset::initWithPlist(const Value& plist)
{
    auto preset = std::make_shared<PXPreset>();
    preset->vlUpdateFromPlist(plist);
    return preset;
}

void PXPreset::setValues(const Value& values)
{
    m_values = values.isDictionary() ? values : Value(Dictionary());
}

void PXPreset::setIsEditing(bool editing)
{
    if (editing)
        if (auto selection = this->selection())
            selection->removeUID(uid());
    m_editing = editing;
}

bool PXPreset::areValuesEqualTo(const Value& values) const
{
    // Works on copies, so neither side loses its name. PXPresetsGroup puts the preset's name among
    // the values it reads from a file, and without this step equal settings under different names
    // would differ.
    const auto withoutName = [](const Value& value) {
        Dictionary dictionary = value.dictionary() != nullptr ? *value.dictionary() : Dictionary();
        dictionary.remove(Value("name"));
        return Value(std::move(dictionary));
    };
    return PXValuesAreNearlyEqual(withoutName(m_values), withoutName(values));
}

void PXPreset::vlUpdateFromPlist(const Value& plist)
{
    m_name = stringOrEmpty(plist.find("presetName"));
    m_values = dictionaryOrEmpty(plist.find("presetValues"));
}

Value PXPreset::vlSaveToPlist() const
{
    return Dictionary{{"presetName", m_name}, {"presetValues", m_values}};
}

void PXPreset::promptForDeletion(std::shared_ptr<platform::appkit::Window> window)
{
    const auto identifier = deletionIdentifier();
    // Stays false when there is no identifier, yet such a preset still gets the alert: the
    // shortcut below needs an identifier as well.
    const bool shown = identifier && MWConditionalAlertIsShown(*identifier);
    // Held weakly because the answer may come after the preset is gone; then there is nothing left
    // to remove.
    auto removeFromList = [weakSelf = std::weak_ptr<QXModelBase>(shared_from_this())] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // A preset that hangs below something other than a model tree stays where it is.
        if (auto list = std::dynamic_pointer_cast<QXModelTree>(self->superModel()))
            list->removeSubModel(self);
    };
    if (identifier && !shown) {
        // The user asked not to be asked again for presets of this kind.
        removeFromList();
        return;
    }
    platform::appkit::Alert alert;
    alert.setMessageText("Are you sure you want to delete the preset “" + m_name + "”?");
    alert.setInformativeText(deletionWarning().value_or(""));
    alert.addButton("Delete Preset");
    alert.addButton("Cancel");
    if (window && shown)
        window->setAlphaValue(0);
    // Captures the window so that it lives until the answer. Its alpha goes back to 1 whichever
    // button was pressed; otherwise cancelling would leave a window hidden above invisible.
    alert.beginSheetModal([removeFromList, window](int response) {
        if (response == platform::appkit::Alert::kFirstButtonReturn)
            removeFromList();
        if (window)
            window->setAlphaValue(1);
    });
}
