// SourceRowsTesting: the source rows' views made from a few info keys through the application's start-up, and the
// window mode's width flags put back after a test.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNApplicationMarkup.h"
#include "testing/WindowModeKept.h"

namespace sourcerows {

using platform::foundation::Dictionary;
using platform::foundation::Value;

// The application's markup, palette and assets, over the bundle the build stages; once.
inline void installApplicationMarkup()
{
    static const bool installed = [] {
        (void)platform::appkit::Application::shared();
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        return true;
    }();
    (void)installed;
}

// The view of `className` that `info` describes, at `frame`.
template<class T>
std::shared_ptr<T> makeView(const std::string& className, Dictionary info = {}, CGRect frame = CGRectMake(0, 0, 20, 16))
{
    installApplicationMarkup();
    if (!info.contains("nsClass"))
        info.set("nsClass", Value(QXClass(className)));
    auto made = vlObjectFromInfo<T>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
    platform::check(made.ok(), "a test's view");
    auto view = made.value();
    view->setFrame(frame);
    return view;
}

using ::WindowModeKept;

} // namespace sourcerows
