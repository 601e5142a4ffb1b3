// WLHeadphoneEQFilterTypes: the band shapes a headphone profile names, as the headphone EQ node's type codes.
#pragma once

// The long names and the short ones measurement tools write; names are
// matched exactly. Only shapes the node designs are named (WLBiquadShape).

#include <map>
#include <string>

const std::map<std::string, int>& WLHeadphoneEQFilterTypes();
