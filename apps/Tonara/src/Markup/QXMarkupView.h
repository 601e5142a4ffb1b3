// QXMarkupView: a markup tree as a declarative view, built for its canvas with its environment, and shown through
// the AppKit bridge; attachModel() connects a built tree to its environment and model.
#pragma once

// Every markup value is shown as one: hosting() frames it on the default
// canvas of 560 by 360 with an empty environment; the environment form files
// its objects by their own class (a later object of a class replaces an
// earlier one) and builds its content with them on the build stack, so
// markup built there finds them. body() is the AppKit bridge, unless the
// process runs for previews, where it is the preview (QXMarkupPreview.h),
// which follows the markup as it changes. The bridge's view is
// made once and updates change nothing: what it shows follows its model.
// Main thread.
//
//     auto row = QXMarkupView({effect}, 720, 44, [&] { return effectRow(); });
//     platform::appkit::DeclarativeHost host(row.body(), row.size);
//     host.update();   // the row's views, attached to the effect

#include <memory>
#include <vector>

#include "platform/AppKit/DeclarativeHost.h"
#include "platform/Foundation/Geometry.h"

#include "QXMarkup.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupNode.h"

namespace platform::appkit {
class View;
}

class QXMarkupView {
public:
    static constexpr CGFloat kDefaultWidth = 560;
    static constexpr CGFloat kDefaultHeight = 360;

    QXMarkupNode root;
    CGSize size;
    CGFloat initialWindowModeWidth;
    QXMarkupEnvironment environmentValues;

    QXMarkupView(std::vector<std::shared_ptr<QXModelBase>> environment, CGFloat width, CGFloat height,
        const QXMarkupContent& content);

    // The default body of a markup value.
    template<QXMarkupValue T>
    static QXMarkupView hosting(const T& value)
    {
        return QXMarkupView(QXMarkupNode::frameHost(kDefaultWidth, kDefaultHeight, false, QXMarkup::hostedContent(value)),
            CGSizeMake(kDefaultWidth, kDefaultHeight), {});
    }

    // The preview when `runningForPreviews`, else the AppKit bridge.
    std::shared_ptr<const platform::appkit::DeclarativeValue> body(bool runningForPreviews) const;
    // As the process runs (the flag is read once per process).
    std::shared_ptr<const platform::appkit::DeclarativeValue> body() const;

    // Attaches `environment` to `root` (when not empty) and the tree to the
    // environment's model, animations off meanwhile, its helper then hearing
    // the model's changes; without a model, updates the tree once.
    static void attachModel(const QXMarkupEnvironment& environment, platform::appkit::View& root);

private:
    QXMarkupView(QXMarkupNode root, CGSize size, QXMarkupEnvironment environment);
};

// The AppKit bridge: the compiled tree made into views by the renderer and attached, once.
class QXMarkupAppKitRepresentable : public platform::appkit::ViewRepresentable {
public:
    explicit QXMarkupAppKitRepresentable(QXMarkupView markup) : markup(std::move(markup)) { }
    // An empty view when the markup builds none.
    std::shared_ptr<platform::appkit::View> makeView(platform::appkit::RepresentableContext& context) const override;

    const QXMarkupView markup;
};
