// EditableFieldTesting: a name field built from its markup over the preview model, in a window, as the host's and the
// scripted edit's tests drive it.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Value.h"

#include "MarkupFlexHostView.h"
#include "QXBuilderRenderer.h"
#include "QXEditableTextFieldHost.h"
#include "QXEditableTextFieldMarkup.h"
#include "QXEditableTextFieldPreviewModel.h"
#include "QXMarkupNode.h"
#include "SubviewSearch.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"

namespace editablefield {


inline void registerClasses()
{
    QXBuilderRenderer::registerBuilderClasses();
    TNQXRegisterMarkupFlexHostView();
    TNQXRegisterContainerView();
    TNQXRegisterLabelViews();
    TNQXRegisterEditableTextFieldHost();
}

// The nodes side by side in a row that hosts the layout, made views, bound to `model`, laid out at `size` in a
// window's content.
struct Built {
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXView> root;
    std::shared_ptr<QXEditableTextFieldHost> host;
    std::shared_ptr<QXEditableTextFieldInput> input;
    std::shared_ptr<QXEditableTextFieldPencilButton> pencil;
    std::shared_ptr<QXView> cancel;
    std::shared_ptr<QXView> confirm;
};

inline Built build(std::vector<QXMarkupNode> content, const std::shared_ptr<QXModelBase>& model, CGSize size)
{
    registerClasses();
    Built built;
    built.window = platform::appkit::Window::create(CGRectMake(0, 0, size.width + 40, size.height + 40));
    const QXMarkupNode row = QXMarkupNode::stack("row", "left", MarkupDictionary{{"w", markupCGFloat(0)}}, "x", {},
        std::move(content));
    const QXMarkupNode root = QXMarkupNode::frameHost(size.width, size.height, false, {row});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(root.compileInfo()));
    if (!made.ok()) {
        ADD_FAILURE() << made.error().message;
        return built;
    }
    built.root = std::dynamic_pointer_cast<QXView>(made.value());
    vlAttachViewsToModel(*built.root, model);
    built.root->setFrame(CGRectMake(0, 0, size.width, size.height));
    built.window->contentView()->addSubview(built.root);
    built.root->vlLayoutFlexNow();
    built.host = firstSubviewOfKind<QXEditableTextFieldHost>(*built.root);
    built.input = firstSubviewOfKind<QXEditableTextFieldInput>(*built.root);
    built.pencil = firstSubviewOfKind<QXEditableTextFieldPencilButton>(*built.root);
    built.cancel = vlSubviewWithName(*built.root, "cancel");
    built.confirm = vlSubviewWithName(*built.root, "confirm");
    built.window->makeKeyWindow();
    return built;
}

} // namespace editablefield
