/*
 * Checks the id and description properties of Tavrix::BaseObject: their defaults, values given to
 * the constructor, writes made through the meta-object, and that a property write reaches a
 * subclass's override of setId. It also checks that BaseObject adds exactly two properties and no
 * methods of its own to its meta-object.
 */
#include <TavrixLink/BaseObject.h>

#include <QtTest>

namespace {

// A subclass that keeps ids non-negative, as a host's device object might.
class NonNegativeIdObject : public Tavrix::BaseObject
{
public:
    // Negative ids are clamped, so -5 is stored as 0 while 5 passes unchanged.
    void setId(int id) override { Tavrix::BaseObject::setId(qMax(0, id)); }
};

} // namespace

class TestBaseObject : public QObject
{
    Q_OBJECT

private slots:
    void defaultConstructed();
    void constructedWithValues();
    void propertiesGoThroughOverrides();
};

void TestBaseObject::defaultConstructed()
{
    Tavrix::BaseObject object;
    QCOMPARE(object.id(), 0);
    QVERIFY(object.description().isEmpty());
    QCOMPARE(object.property("id"), QVariant(0));
    QCOMPARE(object.property("description"), QVariant(QString()));
    QVERIFY(!object.parent());
    QCOMPARE(object.metaObject()->className(), "Tavrix::BaseObject");
}

void TestBaseObject::constructedWithValues()
{
    // A non-ASCII description checks that the text is stored and returned as given.
    Tavrix::BaseObject object(42, QStringLiteral("Перекрёсток"));
    QCOMPARE(object.id(), 42);
    QCOMPARE(object.description(), QStringLiteral("Перекрёсток"));

    QVERIFY(object.setProperty("id", 7));
    QVERIFY(object.setProperty("description", QStringLiteral("north")));
    QCOMPARE(object.id(), 7);
    QCOMPARE(object.description(), QStringLiteral("north"));

    const QMetaObject *meta = object.metaObject();
    const int first = meta->propertyOffset();
    // Subtracting the offset counts only what BaseObject declares itself, leaving out QObject's
    // inherited property.
    QCOMPARE(meta->propertyCount() - first, 2);
    QCOMPARE(meta->property(first).name(), "id");
    QCOMPARE(meta->property(first + 1).name(), "description");
    // Equal count and offset mean BaseObject declares no signals, slots or invokable methods.
    QCOMPARE(meta->methodCount(), meta->methodOffset());
}

void TestBaseObject::propertiesGoThroughOverrides()
{
    NonNegativeIdObject object;
    // setProperty still returns true when the override stores a different value; the stored 0
    // shows that the property's write goes through the virtual setId.
    QVERIFY(object.setProperty("id", -5));
    QCOMPARE(object.id(), 0);
    QVERIFY(object.setProperty("id", 5));
    QCOMPARE(object.property("id"), QVariant(5));
}

QTEST_GUILESS_MAIN(TestBaseObject)
#include "tst_baseobject.moc"
