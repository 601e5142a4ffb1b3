// QXMarkupView: building with an environment, the body's choice, the AppKit bridge, and attaching a built tree.
#include "QXMarkupView.h"

#include "QXAnimationDriver.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupPreview.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "TNRunEnvironment.h"
#include "WindowMode.h"

// For a root that is already built: the environment is kept for attaching later but plays no part
// in building. The window mode width is read once, at construction.
QXMarkupView::QXMarkupView(QXMarkupNode root, CGSize size, QXMarkupEnvironment environment)
    : root(std::move(root)), size(size), initialWindowModeWidth(WindowMode::shared().currentWidth()),
      environmentValues(std::move(environment))
{
}

// The root starts as an empty stack because the content cannot be built until the environment has
// been filed; the body then replaces it.
QXMarkupView::QXMarkupView(std::vector<std::shared_ptr<QXModelBase>> environment, CGFloat width, CGFloat height,
    const QXMarkupContent& content)
    : root(QXMarkupNode::vstack({})), size(CGSizeMake(width, height)),
      initialWindowModeWidth(WindowMode::shared().currentWidth())
{
    for (const auto& object : environment)
        if (object)
            environmentValues[QXEnvironmentTypeIdentifier(*object)] = object;
    // Must be a named local that outlives the next line, where the content is built and looks its
    // objects up. Objects filed after this line may not be seen.
    QXEnvironmentRuntime::BuildScope building(environmentValues);
    QXMarkupNode container = QXMarkupNode::zstack(QXMarkupAlignment::centre(), content).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    root = QXMarkupNode::frameHost(width, height, false, {std::move(container)});
}

std::shared_ptr<const platform::appkit::DeclarativeValue> QXMarkupView::body(bool runningForPreviews) const
{
    if (runningForPreviews)
        return std::make_shared<QXMarkupPreview>(*this);
    return std::make_shared<QXMarkupAppKitRepresentable>(*this);
}

std::shared_ptr<const platform::appkit::DeclarativeValue> QXMarkupView::body() const
{
    return body(isRunningForPreviews());
}

void QXMarkupView::attachModel(const QXMarkupEnvironment& environment, platform::appkit::View& root)
{
    // The tree's motions run on the runtime's shared driver: it exists before any view is attached.
    (void)QXAnimationDriver::driver();
    // Done before the cast below, so a root that is not a QXView still receives its environment.
    if (!environment.empty())
        QXAttachEnvironment(root, environment);
    auto* view = dynamic_cast<QXView*>(&root);
    if (!view)
        return;
    QXElement& helper = view->vlHelper();
    // Each non-null object overwrites the one before, so of several the last in the environment's
    // own iteration order becomes the model, whatever order the caller passed them in.
    std::shared_ptr<QXModelBase> model;
    for (const auto& [type, object] : environment)
        if (object)
            model = object;
    if (!model) {
        helper.updateChildren();
        helper.updateView();
        return;
    }
    helper.setAnimDisabled(true);
    vlAttachViewsToModel(*view, model);
    // Asked after attaching, so a base model the helper has by then is the one observed; otherwise
    // it is the model itself.
    auto base = helper.baseModel() ? helper.baseModel() : model;
    base->addChangeObserver(helper.changeObserver());
    helper.setAnimDisabled(false);
}

std::shared_ptr<platform::appkit::View> QXMarkupAppKitRepresentable::makeView(platform::appkit::RepresentableContext&) const
{
    // Building can fail with an error or give a null view; both end in the empty view below, which
    // gets neither environment nor model.
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(markup.root.compileInfo()));
    if (made.ok() && *made) {
        QXMarkupView::attachModel(markup.environmentValues, **made);
        return *made;
    }
    return platform::appkit::View::create();
}
