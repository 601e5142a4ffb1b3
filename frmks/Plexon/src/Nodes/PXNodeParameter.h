// PXNodeParameter: one parameter of a node as a uniform name, value and range, and how they are collected from markup.
#pragma once

#include <memory>
#include <string>
#include <vector>

class PXNode;
class QXInfo;

class PXNodeParameter {
public:
    PXNodeParameter(std::string identifier, std::string name, double value, double minValue, double maxValue, std::string unit,
        std::string keyPath = {}, double scale = 1);

    const std::string& identifier() const { return m_identifier; }
    const std::string& name() const { return m_name; }
    // In display units: the stored value times the scale.
    double value() const { return m_value; }
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    const std::string& unit() const { return m_unit; }
    const std::string& keyPath() const { return m_keyPath; }
    double scale() const { return m_scale; }

    // The "modelEnabled" parameter every node has.
    static std::vector<PXNodeParameter> defaultParameters(const PXNode& node);
    // The defaults and the parameters of the node's settings markup; none without that markup.
    static std::vector<PXNodeParameter> parametersForNode(const PXNode& node);
    static std::vector<PXNodeParameter> parametersForNode(const PXNode& node, const std::shared_ptr<QXInfo>& markup);

private:
    std::string m_identifier;
    std::string m_name;
    double m_value;
    double m_minValue;
    double m_maxValue;
    std::string m_unit;
    std::string m_keyPath;
    double m_scale;
};

// A value key without a leading "node." or, failing that, "self.".
std::string PXNodeParameterKeyPathForValueKey(const std::string& valueKey);
