// PXViewModel: the model a node's settings view is bound to, and through which the editor's loading state reaches the node.
#pragma once

// The node makes it the first time its settings view is asked for. It keeps
// the view, hangs below the node (held weakly, so it never keeps the node
// alive) and redraws the view at every change of the node. The view tree
// holds it in turn, so the node unbinds the tree when it goes. Main thread.
//
//     auto view = node->view();                     // the settings view, with its view model
//     node->viewModel()->setIsLoadingView(true);    // node->isLoadingView() now answers true

#include <memory>
#include <string>

#include "QXModelObject.h"
#include "QXModelObserver.h"

class PXNode;
class QXView;

class PXViewModel : public QXModelObject, public QXModelObserver {
public:
    // Binds the view tree to the new model and makes it a change observer of the node.
    static std::shared_ptr<PXViewModel> initWithView(std::shared_ptr<QXView> view, const std::shared_ptr<PXNode>& node);
    ~PXViewModel() override;

    std::string className() const override { return "PXViewModel"; }
    const std::shared_ptr<QXView>& view() const { return m_view; }
    std::shared_ptr<PXNode> node() const { return m_node.lock(); }

    bool isLoadingView() const { return m_loadingView; }
    // Kept, then announced and committed.
    void setIsLoadingView(bool loading);
    bool isLocked() const;

    void modelDidChange(QXModelBase& model) override;
    // Undoes the binding, which is what holds this model from the view's side.
    void detachView();

private:
    PXViewModel(std::shared_ptr<QXView> view, const std::shared_ptr<PXNode>& node);

    std::shared_ptr<QXView> m_view;
    std::weak_ptr<PXNode> m_node;
    bool m_loadingView = false;
};
