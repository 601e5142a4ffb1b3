// ModelTreeTesting: named tree models with associated storage and a recording observer, for the tree tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "platform/Observation/AssociatedObjects.h"

namespace treetest {

// A tree model named by its uid, recording its hooks as "added under <uid>" and
// "removed from <uid>" with whether it was a sub-model then.
class Named : public QXModelTree, public platform::observation::AssociatedObjects {
public:
    static std::shared_ptr<Named> make(const std::string& uid)
    {
        auto model = std::make_shared<Named>();
        model->adoptUID(uid);
        return model;
    }
    std::string className() const override { return "Named"; }
    std::vector<std::string> styles() const override
    {
        std::vector<std::string> all = QXModelTree::styles();
        all.push_back("named");
        return all;
    }
    void didAddToSuperModel() override { hooks.push_back("added under " + superModel()->uid() + listedText()); }
    void willRemoveFromSuperModel() override { hooks.push_back("removed from " + superModel()->uid() + listedText()); }

    std::vector<std::string> hooks;

private:
    std::string listedText() const
    {
        auto* parent = dynamic_cast<QXModelTree*>(superModel().get());
        return parent && parent->indexOfSubModel(*this) ? " as a sub-model" : " not listed";
    }
};

// Records "change <uid>" and "commit <uid>" into a log it shares.
class Recorder : public QXModelObserver {
public:
    Recorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) { }
    void modelDidChange(QXModelBase& model) override { m_log.push_back(m_name + " change " + model.uid()); }
    void modelDidCommit(QXModelBase& model) override { m_log.push_back(m_name + " commit " + model.uid()); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

inline std::vector<std::string> uidsOf(const std::vector<std::shared_ptr<QXModelBase>>& models)
{
    std::vector<std::string> uids;
    for (const auto& model : models)
        uids.push_back(model->uid());
    return uids;
}

} // namespace treetest
