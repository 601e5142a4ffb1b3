// QXMarkup: the wrapper a hosted markup value is given.
#include "QXMarkup.h"

#include "QXClasses.h"

using platform::foundation::Value;

QXMarkupNode QXMarkup::hostWrapper(QXMarkupNode node)
{
    QXMarkupNode wrapper;
    wrapper.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    wrapper.children = {std::move(node)};
    wrapper.generatedNameStem = "view";
    return wrapper.hug(QXMarkupAxis::both);
}
