// TNQXPopoverRootFace: the object a row's markup binds to: the row's own interface state, every other key its model's.
#pragma once

// A row face answers the keys it registers itself and hands every other key
// to the row's model, so that one binding such as "rowFace.popoverPresented"
// or a plain model key reaches the right object. The model owns its face
// (made lazily, once), so the face holds it weakly: without a model, reads
// give none and writes do nothing. Main thread.
//
//     auto face = std::make_shared<TNQXPopoverRootFace>(source);
//     face->valueForKey("volume");            // the source's volume
//     face->setValueForKey(AnyValue(0.5), "volume");

#include <memory>

#include "QXModelObject.h"

class TNQXPopoverRootFace : public QXModelObject {
public:
    explicit TNQXPopoverRootFace(const std::shared_ptr<QXModelBase>& model) : m_model(model) { }
    std::string className() const override { return "TNQXPopoverRootFace"; }

    std::shared_ptr<QXModelBase> model() const { return m_model.lock(); }

protected:
    platform::observation::AnyValue valueForUndefinedKey(const std::string& key) const override;
    bool setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key) override;

private:
    std::weak_ptr<QXModelBase> m_model;
};
