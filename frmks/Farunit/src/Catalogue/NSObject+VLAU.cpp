// NSObject+VLAU: deep equality of settings values.
#include "NSObject+VLAU.h"

// Recurses through nested dictionaries and leaves other kinds of value to operator==.
bool vlauIsEqual(const platform::foundation::Value& receiver, const platform::foundation::Value& other)
{
    const auto* mine = receiver.dictionary();
    if (!mine)
        return receiver == other;
    const auto* theirs = other.dictionary();
    // Once the counts match, finding each of our keys there also rules out extra ones.
    if (!theirs || mine->size() != theirs->size())
        return false;
    for (const auto& entry : *mine) {
        const auto* value = theirs->find(entry.key);
        if (!value || !vlauIsEqual(entry.value, *value))
            return false;
    }
    return true;
}
