// TNSwizzleScan: the start-up pass that tells every category of the application that replaces platform members
// to install its replacements, and the exchange of two members of a class by name.
#pragma once

// The window and scroll-view categories of this library are known from the start; a category
// of a library above registers its installer before the scan.
// runSwizzleScan() calls each, in registration order. Installers are
// idempotent, so the scan may run again. installOverrideCategories() is the
// application's start-up form: each adopter of the application's own image
// installed once per process however often it runs (one registered later is
// installed by the next run); inside a preview host, whose process loads the
// application as one image among others, adopters of every image count.
// Main thread.
//
//     registerSwizzlingCategory("NSScrollView(VLScrollExchanges)", [] { ... });
//     installOverrideCategories();

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::runtime {
class RuntimeClass;
}

enum class OverrideImage { Application, Other };

void registerSwizzlingCategory(std::string name, std::function<void()> vlDoSwizzle,
    OverrideImage image = OverrideImage::Application);
void runSwizzleScan();

// The registered adopters the start-up installs, by name, in registration order.
std::vector<std::string> classesAdoptingOverrideProtocol(bool runningForPreviews);
void installOverrideCategories();

// Exchanges two members the class defines itself in its member table; does
// nothing (false) when either is missing.
bool swizzleInstanceMethods(const platform::runtime::RuntimeClass& cls, std::string_view original,
    std::string_view replacement);
