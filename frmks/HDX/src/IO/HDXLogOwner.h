// HDXLogOwner: what a helper's log lines name it by.
#pragma once

#include <string>

// Helpers that log on behalf of another object (a stream analyzer for its IO
// context, an audio queue for its user) hold that object weakly through this
// interface and write its description into their lines.
class HDXLogOwner {
public:
    virtual ~HDXLogOwner() = default;
    virtual std::string description() const = 0;
};
