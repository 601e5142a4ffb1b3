/*
 * Keeps two numbers, one for balance and one for pan, and drives whichever node the current mode
 * calls for. Changes go through setValue, which stores the number under the current mode, copies
 * it to the node's graph under the key "balance" or "pan", and announces the change. Traffic also
 * runs the other way: settingsDidChange reads the node's number back into the model. The mode
 * decides which node acceptsNode lets in, so it has to be switched before a node of the other kind
 * is offered.
 */
#include "TNBalanceOrPanEffectModel.h"

#include <algorithm>
#include <cmath>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

const char* kindOf(TNBalanceOrTNPanEffectModel::BalanceOrPan mode)
{
    return mode == TNBalanceOrTNPanEffectModel::BalanceOrPan::balance ? kBalanceNodeUID : kPanNodeUID;
}

double numberOr(const Value* value, double fallback)
{
    // A boolean is refused even where it would pass as a number, so a stored true gives the
    // fallback and not 1.
    if (!value || !value->isNumber() || value->isBoolean())
        return fallback;
    return value->doubleValue().value_or(fallback);
}

} // namespace

std::optional<TNBalanceOrTNPanEffectModel::BalanceOrPan> TNBalanceOrTNPanEffectModel::fromRawValue(const std::string& text)
{
    if (text == "balance")
        return BalanceOrPan::balance;
    if (text == "pan")
        return BalanceOrPan::pan;
    return std::nullopt;
}

TNBalanceOrTNPanEffectModel::TNBalanceOrTNPanEffectModel()
{
    qxEffectRowMarkup = TNEffectRowMarkupMakers::closure(&TNEffectRowMarkupMakers::balance);
    installNodeOfMode(BalanceOrPan::balance);
    using platform::observation::AnyValue;
    setRegisteringClass("TNBalanceOrTNPanEffectModel");
    registerKey("selectedTitle", [this] { return AnyValue(selectedTitle()); });
    registerKey("currentMode", [this] { return AnyValue(int64_t(currentMode())); });
    registerKey(
        "balanceSliderValue", [this] { return AnyValue(double(balanceSliderValue())); },
        [this](const AnyValue& value) {
            const double* written = value.get<double>();
            if (written)
                setBalanceSliderValue(float(*written));
            return written != nullptr;
        },
        false);
}

void TNBalanceOrTNPanEffectModel::installNodeOfMode(BalanceOrPan mode)
{
    auto kind = TNEffectDescriptor(kindOf(mode));
    // If no descriptor or node can be made, the old mode and the old node both stay, so the two
    // still agree.
    if (!kind)
        return;
    auto made = kind->createNode();
    if (!made.ok())
        return;
    // The mode changes first, so the node of its kind is taken.
    m_currentMode.set(mode, *this);
    setNode(*made);
}

bool TNBalanceOrTNPanEffectModel::acceptsNode(const PXNode& node) const
{
    return node.descriptor()->uid() == kindOf(currentMode());
}

double TNBalanceOrTNPanEffectModel::value() const
{
    return currentMode() == BalanceOrPan::pan ? m_panValue : m_balanceValue;
}

void TNBalanceOrTNPanEffectModel::setValue(double value)
{
    (currentMode() == BalanceOrPan::pan ? m_panValue : m_balanceValue) = value;
    const std::string key = rawValue(currentMode());
    const auto& graph = node()->graphNode();
    // The graph is written only when its number differs, so a value just read back from the node
    // is not sent to it again.
    if (graph->valueForKey(key) != Value(value))
        (void)graph->setValueForKey(key, Value(value));
    modelChanged();
}

void TNBalanceOrTNPanEffectModel::setBalanceSliderValue(float value)
{
    setValue(std::clamp(value, -1.0f, 1.0f));
}

void TNBalanceOrTNPanEffectModel::setMode(BalanceOrPan mode)
{
    installNodeOfMode(mode);
    // The new node starts with its own defaults, so the number remembered for this mode is pushed
    // into it before its archive is read back below.
    setValue(mode == BalanceOrPan::pan ? m_panValue : m_balanceValue);
    settingsDidChange(node()->archive());
}

std::string TNBalanceOrTNPanEffectModel::name() const
{
    return currentMode() == BalanceOrPan::pan ? "Pan" : "Balance";
}

std::string TNBalanceOrTNPanEffectModel::axValueDescription() const
{
    const double v = value();
    // Rounding comes before the test for zero: 0.004 gives 0 and reads "Centered", while -0.254
    // gives 25 and reads "Left, 25%".
    const long percent = std::lround(std::fabs(v) * 100);
    if (percent == 0)
        return "Centered";
    return std::string(v < 0 ? "Left" : "Right") + ", " + std::to_string(percent) + "%";
}

void TNBalanceOrTNPanEffectModel::settingsDidChange(const Value& archive)
{
    TNEffectModel::settingsDidChange(archive);
    std::optional<Value> current = node()->graphNode()->valueForKey(rawValue(currentMode()));
    // A missing or non-numeric entry counts as 0, the centre.
    setValue(numberOr(current ? &*current : nullptr, 0));
}

bool TNBalanceOrTNPanEffectModel::matchesDescriptor(const PXNodeDescriptor& descriptor) const
{
    const std::string uid = descriptor.uid();
    return uid != kBalanceNodeUID && uid != kPanNodeUID;
}

void TNBalanceOrTNPanEffectModel::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNEffectModel::encode(record, contexts);
    // Both numbers are saved whatever the mode, so the idle one survives a reload.
    record.set(Value("balance"), Value(m_balanceValue));
    record.set(Value("pan"), Value(m_panValue));
    record.set(Value("mode"), Value(rawValue(currentMode())));
}

platform::Result<void> TNBalanceOrTNPanEffectModel::decode(const Dictionary& stored, const LoadContexts& contexts)
{
    Dictionary record = stored;
    if (keepsItsSettings(contexts)) {
        for (const char* key : {"mode", "balance", "pan"})
            record.remove(Value(key));
    }
    if (const Value* mode = record.find("mode"); mode && mode->isString()) {
        // The switch must precede the base's decode, because acceptsNode compares the record's
        // node with the current mode.
        if (std::optional<BalanceOrPan> named = fromRawValue(*mode->string()); named && *named != currentMode())
            installNodeOfMode(*named);
    }
    // Empty settings are replaced by the current node's own archive, so the base reads a full set.
    if (const Value* settings = record.find("nodeSettings"); settings && settings->dictionary() && settings->dictionary()->empty())
        record.set(Value("nodeSettings"), node()->archive());
    platform::Result<void> base = TNEffectModel::decode(record, contexts);
    if (!base)
        return base;
    if (keepsItsSettings(contexts))
        return {};
    m_balanceValue = numberOr(record.find("balance"), 0);
    m_panValue = numberOr(record.find("pan"), 0);
    // The record's number for the current mode has the last word over what the base's decode left
    // in the node.
    setValue(value());
    return {};
}
