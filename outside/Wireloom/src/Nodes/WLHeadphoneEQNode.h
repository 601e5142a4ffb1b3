// WLHeadphoneEQNode: a parametric equaliser that carries the headphone profile its bands come from.
#pragma once

#include <string>

#include "WLParametricEqualizerNode.h"

// The names only label the bands (main thread); the sound is the bands'.
class WLHeadphoneEQNode : public WLParametricEqualizerNode {
public:
    static constexpr size_t kMaxNameLength = 256;

    std::string className() const override { return "WLHeadphoneEQNode"; }

    const std::string& providerName() const { return m_providerName; }
    void setProviderName(const std::string& name) { (void)setValueForKey("providerName", Value(name)); }
    const std::string& profileName() const { return m_profileName; }
    void setProfileName(const std::string& name) { (void)setValueForKey("profileName", Value(name)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"bands", "providerName", "profileName"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;

private:
    std::string m_providerName;
    std::string m_profileName;
};
