// platform::appintents::AppEntity: an entity's description as a Foundation dictionary.
#include "platform/AppIntents/AppEntity.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"

namespace platform::appintents {

// Flattens an entity's type, identifier, display and properties into one dictionary value, leaving
// out the subtitle and image keys when the entity has none.
foundation::Value describeEntity(const TypeDisplayRepresentation& type, const std::string& identifier,
    const DisplayRepresentation& display, const std::vector<EntityProperty>& properties)
{
    foundation::Dictionary description;
    description.set("type", type.name);
    description.set("id", identifier);
    description.set("title", display.title);
    if (display.subtitle)
        description.set("subtitle", *display.subtitle);
    if (display.image) {
        // Only the byte count is stored, not the image data, so an image of 1,200 bytes gives
        // "bytes" 1200.
        description.set("image", foundation::Dictionary {{"bytes", static_cast<int64_t>(display.image->data.size())},
                                     {"template", display.image->isTemplate}});
    }
    foundation::Dictionary values;
    // Titles serve as keys here, so properties need distinct titles to each keep an entry.
    for (const EntityProperty& property : properties)
        values.set(property.title, property.value);
    description.set("properties", std::move(values));
    return foundation::Value(std::move(description));
}

} // namespace platform::appintents
