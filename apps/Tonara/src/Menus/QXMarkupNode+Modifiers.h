// The markup modifiers rows and controls share: content dimmed by a model key, hugging while stretching, and a face
// model.
#pragma once

// Main thread, while markup is written.
//
//     auto readout = disabledOpacity(label, "volumeReadoutDimmed", 0.5);   // dimmed while the key is true
//     auto card = hugAndStretch(node, QXMarkupAxis::x);                     // hugs its content, stretches across

#include <string_view>

#include "QXMarkupAxis.h"
#include "QXMarkupNode.h"

// The node inside a "disabledOpacity" container of TNQXDisabledOpacityView
// (which takes the node's outer sizing), bound to `keyPath` and dimmed to
// `opacity` while its value is true. A missing value is not disabled.
QXMarkupNode disabledOpacity(const QXMarkupNode& node, std::string_view keyPath, double opacity);

// Hugs its content along `axes` and stretches along them; other flex entries
// stay. The plain stretch clears the hug flags instead.
QXMarkupNode hugAndStretch(const QXMarkupNode& node, QXMarkupAxis axes);

// The node's view takes as its model the object at `keyPath` of the model
// around it: "qxFaceModel" {"qxFaceModelKeyPath": keyPath}, replacing an earlier one.
QXMarkupNode faceModel(const QXMarkupNode& node, std::string_view keyPath);
