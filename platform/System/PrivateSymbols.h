// platform::system::PrivateSymbols: the private functions and types a process may find by name in its loaded images, present or absent.
#pragma once

// Code that binds to a private framework at run time (because it may be
// missing, or lack a member on some systems) asks here whether a symbol is
// exported, and for a type how large its values are. Linux has none of these
// frameworks, so nothing is exported until a test (or a stand-in of the
// framework) says so. Any thread.
//
//     if (PrivateSymbols::isExported("SystemBannerUI.SystemBannerPresenter.present(_:trigger:)")) ...
//     PrivateSymbols::setExported("SwiftUI._GlassVariant.controlCenter", true);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

class PrivateSymbols {
public:
    static bool isExported(std::string_view symbol);
    static void setExported(const std::string& symbol, bool exported);
    // The size of the values of an exported type, when its metadata gives one.
    static std::optional<size_t> valueSize(std::string_view symbol);
    static void setValueSize(const std::string& symbol, size_t bytes);
    // Nothing exported, as on a fresh Linux process.
    static void reset();
};

} // namespace platform::system
