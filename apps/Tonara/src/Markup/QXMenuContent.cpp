// QXMenuContent: made with its closure and handler.
#include "QXMenuContent.h"

std::shared_ptr<QXMenuContent> QXMenuContent::create(Builder builder, KeyEquivalentHandler unhandledKeyEquivalent)
{
    // PassKey is private, so only the class itself can use the public constructor that make_shared
    // needs, and every caller gets a shared owner.
    return std::make_shared<QXMenuContent>(PassKey(), std::move(builder), std::move(unhandledKeyEquivalent));
}

QXMenuContent::QXMenuContent(PassKey, Builder builder, KeyEquivalentHandler unhandledKeyEquivalent)
    : m_builder(std::move(builder))
    , m_unhandledKeyEquivalent(std::move(unhandledKeyEquivalent))
{
}
