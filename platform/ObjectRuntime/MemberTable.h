// platform::runtime::MemberTable: the members each class defines by selector, what a class answers with along its
// chain, members added and exchanged, and classes made at run time below another.
#pragma once

// A dynamic runtime lets code ask whether a class defines a member itself or
// inherits it, which implementation it answers with, and lets it add a member
// or exchange two. Our classes are C++ classes, so each class states here the
// members that code hooks (a view class its "drawRect:", a layer class its
// "display"), as an Implementation: a function of a fixed signature whose
// identity is the object, so "the class's drawRect: is QXDrawView's own" is a
// comparison of pointers. A class that routes such a member through its
// table (what it answers with, rather than its C++ override) is what a
// hooked member reaches; dispatch follows the superclass chain.
//
// A run-time subclass is made under a name below a given class
// (allocateClassPair), given members of its own that call the ones it
// inherits, registered, and swapped onto a live object by whatever holds that
// object's class (a layer's run-time class, for instance). Making one can be
// made to fail, as a runtime out of memory or a taken name would.
//
//     auto view = ClassRegistry::declareClass("QXDrawView", "QXView");
//     MemberTable::define(*view, "drawRect:", Implementation::make<void(const View&)>(drawQXView, "v@:"));
//     bool own = MemberTable::defines(*view, "drawRect:");
//     auto answers = MemberTable::implementation(*label, "drawRect:");   // inherited: the same object
//     MemberTable::function<void(const View&)>(*label, "drawRect:")(someLabel);
//
// Main thread for changes, as the classes hooked live there; reads from any thread.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

namespace platform::runtime {

// One implementation of a member: a function of one signature, and the
// signature's text as a runtime encodes it (kept for members added with "the
// inherited member's types"). Equal only to itself.
class Implementation {
public:
    template<class Signature>
    static std::shared_ptr<const Implementation> make(std::function<Signature> function, std::string typeEncoding = {})
    {
        return std::shared_ptr<const Implementation>(new Implementation(std::any(std::move(function)), std::move(typeEncoding)));
    }

    // The function, or null when the implementation has another signature.
    template<class Signature>
    const std::function<Signature>* function() const
    {
        return std::any_cast<std::function<Signature>>(&m_function);
    }
    const std::string& typeEncoding() const { return m_typeEncoding; }

private:
    Implementation(std::any function, std::string typeEncoding)
        : m_function(std::move(function)), m_typeEncoding(std::move(typeEncoding))
    {
    }

    const std::any m_function;
    const std::string m_typeEncoding;
};

using ImplementationPtr = std::shared_ptr<const Implementation>;

class MemberTable {
public:
    // States the class's own member, replacing one it defined before.
    static void define(const RuntimeClass& cls, std::string selector, ImplementationPtr implementation);
    // Whether the class defines the member itself (not only inherits it).
    static bool defines(const RuntimeClass& cls, std::string_view selector);
    // The class's own implementation; none when it only inherits the member or lacks it.
    static ImplementationPtr ownImplementation(const RuntimeClass& cls, std::string_view selector);
    // What the class answers with: its own, else its nearest superclass's;
    // none when no class of the chain defines the member.
    static ImplementationPtr implementation(const RuntimeClass& cls, std::string_view selector);
    static bool instancesRespond(const RuntimeClass& cls, std::string_view selector)
    {
        return implementation(cls, selector) != nullptr;
    }
    // The function the class answers with; empty when it lacks the member.
    // Asking with another signature than the member's is a bug, and stops.
    template<class Signature>
    static std::function<Signature> function(const RuntimeClass& cls, std::string_view selector)
    {
        auto found = implementation(cls, selector);
        if (!found)
            return {};
        const auto* typed = found->function<Signature>();
        platform::check(typed != nullptr, "a class member called with another signature than its own");
        return *typed;
    }

    // Adds the member to the class, over an inherited one; false, and
    // nothing changes, when the class defines it already.
    static bool add(const RuntimeClass& cls, std::string selector, ImplementationPtr implementation);
    // Exchanges the implementations of two members, each defined by its class
    // itself (the classes may be one); false, and nothing changes, when either is not.
    static bool exchange(const RuntimeClass& first, std::string_view firstSelector, const RuntimeClass& second,
        std::string_view secondSelector);
    // The selectors the class defines itself, in order.
    static std::vector<std::string> ownSelectors(const RuntimeClass& cls);

    // A class named `name` below `superclass`, defining nothing yet and not
    // registered; none when a class of that name is registered already, or
    // while making classes is made to fail.
    static std::shared_ptr<RuntimeClass> allocateClassPair(std::shared_ptr<RuntimeClass> superclass, std::string name);
    // Registers a class made by allocateClassPair(): it can be found by name from now on.
    static void registerClassPair(const std::shared_ptr<RuntimeClass>& cls);
    // For tests: while set, allocateClassPair() makes nothing.
    static void setClassPairAllocationFails(bool fails);
};

} // namespace platform::runtime
