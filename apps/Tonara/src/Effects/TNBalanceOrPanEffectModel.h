// TNBalanceOrTNPanEffectModel: one effect that is a balance or a pan control, switchable, keeping a value for each.
#pragma once

// Its node always comes from the current mode's kind; a record or a caller
// that offers a node of the other kind is refused. The name is the mode's,
// never the user's. Records add "balance", "pan" and "mode". Main thread.

#include "TNEffectModel.h"

class TNBalanceOrTNPanEffectModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNBalanceOrTNPanEffectModel";
    enum class BalanceOrPan { balance, pan };
    static const char* rawValue(BalanceOrPan mode) { return mode == BalanceOrPan::balance ? "balance" : "pan"; }
    static std::optional<BalanceOrPan> fromRawValue(const std::string& text);

    // Balance mode, both values 0, on a balance node.
    TNBalanceOrTNPanEffectModel();

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string presetGroupName() const override { return "BalanceOrPan"; }

    BalanceOrPan currentMode() const { return m_currentMode.get(); }
    double panValue() const { return m_panValue; }
    void setPanValue(double value) { m_panValue = value; }
    double balanceValue() const { return m_balanceValue; }
    void setBalanceValue(double value) { m_balanceValue = value; }
    // The current mode's value; setting it reaches the node.
    double value() const;
    void setValue(double value);
    float balanceSliderValue() const { return static_cast<float>(value()); }
    // "Balance" in balance mode, "Pan" in pan mode.
    std::string selectedTitle() const { return currentMode() == BalanceOrPan::balance ? "Balance" : "Pan"; }
    // Kept to -1 … 1.
    void setBalanceSliderValue(float value);
    // A fresh node of the mode's kind, carrying that mode's own last value.
    void setMode(BalanceOrPan mode);

    std::string name() const override;
    void setName(std::string) override { }
    std::string axValueDescription() const override;
    void settingsDidChange(const Value& archive) override;
    // One balance-or-pan effect a chain: false for either kind.
    bool matchesDescriptor(const PXNodeDescriptor& descriptor) const override;

    void encode(Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override;

protected:
    bool acceptsNode(const PXNode& node) const override;

private:
    void installNodeOfMode(BalanceOrPan mode);

    QXModelUpdating<BalanceOrPan> m_currentMode{BalanceOrPan::balance};
    double m_panValue = 0;
    double m_balanceValue = 0;
};
