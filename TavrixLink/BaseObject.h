#ifndef TAVRIXLINK_BASEOBJECT_H
#define TAVRIXLINK_BASEOBJECT_H

#include <TavrixLink/tavrixlink_export.h>

#include <QObject>
#include <QString>

#include <memory>

namespace Tavrix {

class BaseObjectPrivate;

/*!
    \class Tavrix::BaseObject
    The base of the library's addressable objects: a QObject with a numeric id
    and a free-text description.

    Both are Qt properties, read through id() and description() and written
    through setId() and setDescription(). The accessors are virtual, so a host
    that shows and edits the properties generically reaches a subclass's
    overrides. Setting a value emits nothing.
*/
class TAVRIXLINK_EXPORT BaseObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(QString description READ description WRITE setDescription)

public:
    /*! Creates an object with id 0 and an empty description, without a parent. */
    BaseObject();
    /*! Creates an object with the given \a id and \a description, without a parent. */
    BaseObject(int id, const QString &description);
    ~BaseObject() override;

    /*! Returns the object's numeric id. */
    virtual int id() const;
    /*! Sets the object's numeric id to \a id. */
    virtual void setId(int id);
    /*! Returns the object's free-text description. */
    virtual QString description() const;
    /*! Sets the object's free-text description to \a description. */
    virtual void setDescription(QString description);

private:
    Q_DISABLE_COPY(BaseObject)
    const std::unique_ptr<BaseObjectPrivate> d;
};

} // namespace Tavrix

#endif
