// QXModelObject: the model base for objects that are not trees of their own, such as effect nodes and presets.
#pragma once

#include "QXModelBase.h"

class QXModelObject : public QXModelBase {
public:
    std::string className() const override { return "QXModelObject"; }
};
