/*
 * Keeps a BaseObject's id and description in a private object that each constructor creates, so
 * every accessor only reads or writes one of its two fields.
 */
#include "BaseObject.h"

namespace Tavrix {

class BaseObjectPrivate
{
public:
    int id = 0;
    QString description;
};

BaseObject::BaseObject()
    : d(new BaseObjectPrivate)
{
}

BaseObject::BaseObject(int id, const QString &description)
    : d(new BaseObjectPrivate{id, description})
{
}

BaseObject::~BaseObject() = default;

int BaseObject::id() const
{
    return d->id;
}

void BaseObject::setId(int id)
{
    d->id = id;
}

QString BaseObject::description() const
{
    return d->description;
}

void BaseObject::setDescription(QString description)
{
    d->description = std::move(description);
}

} // namespace Tavrix
