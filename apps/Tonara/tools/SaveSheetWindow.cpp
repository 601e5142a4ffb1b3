// SaveSheetWindow: the sheet's markup built, bound and laid out in a window of the sheet's size.
#include "SaveSheetWindow.h"

#include "platform/AppKit/Window.h"

#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNQXSaveQuickConfigModel.h"

namespace tools {

namespace {

// The sheet's width is its markup's; the height holds the header, the field and the button row.
constexpr CGSize kSheetSize{300, 146};

} // namespace

platform::Result<SaveSheetWindow> saveSheetWindow(const std::string& name)
{
    auto model = TNQXSaveQuickConfigModel::sharedModel();
    // As a presenter begins: the closures first (which empty the name), then what the person typed.
    model->beginOnCommit([](const std::string&) { }, [] { });
    model->setName(name);
    auto window = platform::appkit::Window::create(CGRectMake(80, 80, kSheetSize.width, kSheetSize.height));
    window->setContentSize(kSheetSize);
    window->setTitle("Create New Config");
    const QXMarkupNode host =
        QXMarkupNode::frameHost(kSheetSize.width, kSheetSize.height, false, {TNQXSaveQuickConfigModel::markup()});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    if (!made)
        return platform::Error{"SaveSheetWindow", 1, "the sheet: " + made.error().message};
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    if (!view)
        return platform::Error{"SaveSheetWindow", 2, "the sheet is not a markup view"};
    vlAttachViewsToModel(*view, model);
    view->setFrame(CGRectMake(0, 0, kSheetSize.width, kSheetSize.height));
    window->contentView()->addSubview(view);
    view->vlLayoutFlexNow();
    return SaveSheetWindow{std::move(window), std::move(model), view};
}

} // namespace tools
