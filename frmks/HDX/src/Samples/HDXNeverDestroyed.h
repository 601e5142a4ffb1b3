// HDXNeverDestroyed: constant-initialised storage for a process-wide object whose destructor never runs.
#pragma once

// For objects that static destructors or exiting threads may still use after
// every destructor of ours has run. `T` needs a constexpr default constructor,
// so that the storage can be declared constinit and is ready before any code runs.
template<typename T>
union HDXNeverDestroyed {
    constexpr HDXNeverDestroyed() : object() { }
    ~HDXNeverDestroyed() { }
    HDXNeverDestroyed(const HDXNeverDestroyed&) = delete;
    HDXNeverDestroyed& operator=(const HDXNeverDestroyed&) = delete;

    T object;
};
