// QXTestModels: small models and a recording observer shared by the model tests.
#pragma once

#include <string>
#include <vector>

#include "QXFilterMatching.h"
#include "QXModelBase.h"
#include "QXModelTree.h"

namespace qxtest {

// Records what it hears, as "change:<name>" and "commit:<name>", in one log shared by several observers.
class Recorder : public QXModelObserver {
public:
    Recorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) { }
    void modelDidChange(QXModelBase& model) override { m_log.push_back(m_name + " change " + nameOf(model)); }
    void modelDidCommit(QXModelBase& model) override { m_log.push_back(m_name + " commit " + nameOf(model)); }

    static std::string nameOf(const QXModelBase& model) { return model.uid(); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// A tree node named by its uid, answering the filter by the start of its name.
class Node : public QXModelTree, public QXFilterMatching {
public:
    static std::shared_ptr<Node> make(const std::string& name)
    {
        auto node = std::make_shared<Node>();
        node->adoptUID(name);
        return node;
    }
    bool matchesFilterText(const std::string& text) const override { return uid().rfind(text, 0) == 0; }
    void didAddToSuperModel() override { hooks.push_back("added under " + superModel()->uid()); }
    void willRemoveFromSuperModel() override { hooks.push_back("removed from " + superModel()->uid()); }

    std::vector<std::string> hooks;
};

// A grouping node that does not answer the filter.
class Group : public QXModelTree {
public:
    static std::shared_ptr<Group> make(const std::string& name)
    {
        auto group = std::make_shared<Group>();
        group->adoptUID(name);
        return group;
    }
};

inline std::vector<std::string> uidsOf(const std::vector<std::shared_ptr<QXModelBase>>& models)
{
    std::vector<std::string> uids;
    for (const auto& model : models)
        uids.push_back(model->uid());
    return uids;
}

} // namespace qxtest
