/*
 * Adds two text fields to the parametric equaliser and leaves the remaining keys, such as the
 * bands, to the base class.
 */
#include "WLHeadphoneEQNode.h"

WLNode::Value WLHeadphoneEQNode::fieldValue(const std::string& key) const
{
    if (key == "providerName")
        return Value(m_providerName);
    if (key == "profileName")
        return Value(m_profileName);
    return WLParametricEqualizerNode::fieldValue(key);
}

bool WLHeadphoneEQNode::checkField(const std::string& key, const Value& value) const
{
    // The size counts bytes: 256 pass, 257 do not, and an empty name is accepted. applyField()
    // dereferences string() on the strength of this check.
    if (key == "providerName" || key == "profileName")
        return value.string() != nullptr && value.string()->size() <= kMaxNameLength;
    return WLParametricEqualizerNode::checkField(key, value);
}

void WLHeadphoneEQNode::applyField(const std::string& key, const Value& value)
{
    if (key == "providerName")
        m_providerName = *value.string();
    else if (key == "profileName")
        m_profileName = *value.string();
    else
        WLParametricEqualizerNode::applyField(key, value);
}
