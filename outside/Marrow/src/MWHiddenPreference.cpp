// MWHiddenPreference and MWHiddenBoolPreference: the debug settings the debug centre offers beside the visible ones.
#include "MWHiddenPreference.h"

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Bundle.h"

namespace {

// value() and setValue() both resolve the domain here on each call, so a read looks in the same
// place a write went to.
std::shared_ptr<platform::defaults::UserDefaults> suiteOfDomain(const std::string& domain)
{
    // The empty test comes first, so an empty domain never asks for the main bundle.
    if (domain.empty() || domain == platform::foundation::Bundle::mainBundle()->bundleIdentifier())
        return platform::defaults::standardUserDefaults();
    return platform::defaults::UserDefaults::suite(domain);
}

} // namespace

MWHiddenPreference::MWHiddenPreference(std::string key, std::string domain, std::string localizedDescription)
    : m_key(std::move(key)), m_domain(std::move(domain)), m_localizedDescription(std::move(localizedDescription))
{
}

MWHiddenBoolPreference::MWHiddenBoolPreference(std::string key, std::string domain, bool defaultValue,
    std::string localizedDescription)
    : MWHiddenPreference(std::move(key), std::move(domain), std::move(localizedDescription)), m_defaultValue(defaultValue)
{
}

bool MWHiddenBoolPreference::value() const
{
    const auto stored = suiteOfDomain(domain())->objectForKey(key());
    // A stored value of another type, such as the text "true", counts like a missing key: it is
    // not converted, and the default answers.
    if (stored && stored->isBoolean())
        return *stored->boolean();
    return m_defaultValue;
}

// Stores the value even when it equals the default, so the key is present from then on and the
// default no longer decides. A failure to store goes back to the caller.
platform::Result<void> MWHiddenBoolPreference::setValue(bool value) const
{
    return suiteOfDomain(domain())->setObject(key(), platform::foundation::Value(value));
}
