// objectWillChangeOf: an observable object's will-change publisher, whichever way the object offers it.
#pragma once

namespace platform::combine {

// Objects offer their announcements either as a member function returning a
// publisher or as a subject member.
template<typename Object>
auto objectWillChangeOf(Object& object)
{
    if constexpr (requires { object.objectWillChange(); })
        return object.objectWillChange();
    else
        return object.objectWillChange.publisher();
}

} // namespace platform::combine
