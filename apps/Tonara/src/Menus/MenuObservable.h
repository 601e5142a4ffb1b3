// MenuObservable: an observed object whose every coming change rebuilds the menu being built when it was made.
#pragma once

// Made while a body is evaluated; the environment current then is the one
// whose menu is asked to rebuild, at once or coalesced into one rebuild
// shortly after, and only while that menu is open. The subscription lasts
// as long as the wrapper. The request runs on the thread the object
// announces its change on. Main thread.
//
//     MenuObservable<DeviceList> devices(list, true);   // coalesced, as bursts of device changes come

#include <memory>

#include "MenuViewEnvironment.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/ObjectWillChange.h"

template<typename Object>
class MenuObservable {
public:
    MenuObservable(std::shared_ptr<Object> value, bool coalesced) : m_value(std::move(value))
    {
        MenuViewEnvironment environment = MenuViewEnvironment::current();
        m_cancellable = platform::combine::objectWillChangeOf(*m_value).sink([environment, coalesced](const auto&) {
            if (coalesced)
                environment.rebuildCoalesced();
            else
                environment.rebuild();
        });
    }

    const std::shared_ptr<Object>& value() const { return m_value; }

private:
    std::shared_ptr<Object> m_value;
    platform::combine::AnyCancellable m_cancellable;
};
