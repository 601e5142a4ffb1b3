/*
 * Ties a settings view to its node. The factory binds the view tree and registers the model as an
 * observer, and a change of the node then becomes this model's own change and a view update. The
 * node is held weakly, so code that uses it locks it first and copes with null.
 */
#include "PXViewModel.h"

#include "PXNode.h"
#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXView.h"

PXViewModel::PXViewModel(std::shared_ptr<QXView> view, const std::shared_ptr<PXNode>& node)
    : m_view(std::move(view)), m_node(node)
{
    // The settings view's controls name their values through the node ("node.band0Gain"), read and written.
    [[maybe_unused]] static const bool throughNodes = [] {
        // Runs once per process, however many models are made.
        QXRegisterKeyPathOwner<PXNode>();
        return true;
    }();
    registerKey("node", [this] { return platform::observation::AnyValue(m_node.lock()); });
}

std::shared_ptr<PXViewModel> PXViewModel::initWithView(std::shared_ptr<QXView> view, const std::shared_ptr<PXNode>& node)
{
    // Binding and observing need the finished shared object, so they happen here and not in the
    // constructor.
    std::shared_ptr<PXViewModel> model(new PXViewModel(std::move(view), node));
    model->setSuperModel(node);
    if (model->m_view)
        vlAttachViewsToModel(*model->m_view, model);
    if (node)
        node->addChangeObserver(*model);
    return model;
}

PXViewModel::~PXViewModel()
{
    if (auto node = m_node.lock())
        node->removeObserver(*this);
}

void PXViewModel::setIsLoadingView(bool loading)
{
    m_loadingView = loading;
    modelChanged();
    commitModel();
}

bool PXViewModel::isLocked() const
{
    auto node = m_node.lock();
    // Without a node the answer is unlocked.
    return node && node->isLocked();
}

void PXViewModel::modelDidChange(QXModelBase& model)
{
    (void)model;
    modelChanged();
    if (m_view)
        m_view->vlHelper().updateView();
}

void PXViewModel::detachView()
{
    if (m_view)
        vlDetachViewsFromModel(*m_view);
}
