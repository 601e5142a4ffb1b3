// TNSwizzleScan: the start-up pass that tells every category of the application that replaces platform members
// to install its replacements, and the exchange of two members of a class by name.
#pragma once

// The window and scroll-view categories of this library are known from the start; a category
// of a library above registers its installer before the scan.
// runSwizzleScan() calls each, in registration order. Installers are
// idempotent, so the scan may run again. Main thread.
//
//     registerSwizzlingCategory("NSScrollView(VLScrollExchanges)", [] { ... });
//     runSwizzleScan();

#include <functional>
#include <string>
#include <string_view>

namespace platform::runtime {
class RuntimeClass;
}

void registerSwizzlingCategory(std::string name, std::function<void()> vlDoSwizzle);
void runSwizzleScan();

// Exchanges two members the class defines itself in its member table; does
// nothing (false) when either is missing.
bool swizzleInstanceMethods(const platform::runtime::RuntimeClass& cls, std::string_view original,
    std::string_view replacement);
