/*
 * Checks the per-protocol dictionary sets returned by dictionarySet: which protocol ids have a
 * set, that the Command, Event and Error static accessors hand out references into the Tavrix set,
 * and that every table has the expected size, key set, individual rows and oddities. The helpers
 * in the anonymous namespace look up a set by id, sort hash keys into a stable order, and
 * serialize all tables of a set into one canonical text whose SHA-256 digest is pinned per
 * protocol. Data-driven slots pair an `_data` function, which declares columns and rows, with a
 * test function that reads them back through QFETCH. Slots share no state of their own; each one
 * fetches the set it needs, and the selection test shows repeated lookups give the same object.
 */
#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/Dictionaries_p.h>
#include <TavrixLink/Protocols_p.h>

#include <QCryptographicHash>
#include <QtTest>

#include <algorithm>

using namespace Tavrix;

// Registers QList<QVariant::Type> with the meta-type system so it can be used as a QTest column
// type and read back with QFETCH; without it, addColumn<Types> does not compile.
Q_DECLARE_METATYPE(QList<QVariant::Type>)

namespace {

using Types = QList<QVariant::Type>;
using Properties = QList<QByteArray>;

// Splits a '|'-joined literal into a list, keeping empty parts. For example, "a|b" gives {"a",
// "b"}, and "" gives a one-element list holding an empty string, which is the form the
// dictionaries use for an empty source string.
QStringList names(const char *joined)
{
    return QString::fromUtf8(joined).split(QLatin1Char('|'));
}

// Builds a list of count copies of type; a count of zero or less gives an empty list. Rows join it
// with other lists, so repeated(UInt, 3) + {ByteArray} gives four entries.
Types repeated(QVariant::Type type, int count)
{
    Types types;
    for (int i = 0; i < count; ++i)
        types.append(type);
    return types;
}

// Dereferences the looked-up set for callers that only pass ids the selection rows mark as having
// one; Q_ASSERT stops a debug run at the point where a null pointer comes back.
const DictionarySet &setOf(int protocolId)
{
    const DictionarySet *set = dictionarySet(protocolId);
    Q_ASSERT(set);
    return *set;
}

// QHash iteration order is unspecified, so keys are sorted before they are compared as lists or
// walked by the serializer; equal key sets then always compare equal regardless of insertion
// history.
template <typename Value> QList<uint> sortedKeys(const QHash<uint, Value> &hash)
{
    QList<uint> keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A canonical text of every table of a set, in code order, for the fingerprints.
class Serializer
{
public:
    // Grows with one entry per table row, each starting with '\n'; it starts empty and is hashed
    // as a whole by fingerprint.
    QByteArray text;

    // Each overload writes one row header through line and appends the value right after it. The
    // overload is picked by the value type of the table being walked: integers are written in
    // decimal, strings as UTF-8.
    void add(const char *table, uint code, const QString &value) { line(table, code) += value.toUtf8(); }
    void add(const char *table, uint code, int value) { line(table, code) += QByteArray::number(value); }
    void add(const char *table, uint code, uint value) { line(table, code) += QByteArray::number(value); }
    void add(const char *table, uint code, const QStringList &value)
    {
        // List entries are joined with '|', so {"phase", "number"} is written as "phase|number".
        line(table, code) += value.join(QLatin1Char('|')).toUtf8();
    }
    void add(const char *table, uint code, const Types &value)
    {
        QByteArrayList typeNames;
        for (QVariant::Type type : value)
            typeNames.append(type == QVariant::Invalid ? QByteArray() : QByteArray(QVariant::typeToName(type)));
        line(table, code) += typeNames.join('|');
    }
    // Property names are raw bytes and are joined with '|' as they are, blanks included.
    void add(const char *table, uint code, const Properties &value) { line(table, code) += value.join('|'); }

    // Walks the table in ascending code order, so the text, and with it the digest, depends only
    // on the table content and not on QHash ordering.
    template <typename Value> void addTable(const char *table, const QHash<uint, Value> &hash)
    {
        for (uint code : sortedKeys(hash))
            add(table, code, hash.value(code));
    }

private:
    // Appends "\n<table> <code in lowercase hex> " and returns the whole buffer, so the caller's
    // += lands the value on the same row. For example, table "names" with code 0x1000 yields
    // "\nnames 1000 ", followed by the value.
    QByteArray &line(const char *table, uint code)
    {
        text += '\n';
        text += table;
        text += ' ';
        text += QByteArray::number(code, 16);
        text += ' ';
        return text;
    }
};

// Serializes every table of the set in a fixed order, with each row tagged by its table name.
// Moving an entry between tables, changing a code, or changing any character of a value therefore
// changes the text, and with it the digest.
QByteArray fingerprint(const DictionarySet &set)
{
    Serializer out;
    const CommandDictionary &c = set.commands;
    out.addTable("names", c.names);
    out.addTable("reply", c.reply);
    out.addTable("description", c.description);
    out.addTable("paramInNames", c.paramInNames);
    out.addTable("paramInTypes", c.paramInTypes);
    out.addTable("paramInMin", c.paramInMin);
    out.addTable("paramOutNames", c.paramOutNames);
    out.addTable("paramOutTypes", c.paramOutTypes);
    out.addTable("paramOutMin", c.paramOutMin);
    out.addTable("properties", c.properties);
    out.addTable("flags", c.flags);
    // notReply is a list rather than a hash, so it is written in its own stored order with an
    // empty value; reordering it also changes the digest.
    for (uint code : c.notReply)
        out.add("notReply", code, QString());
    const EventDictionary &e = set.events;
    out.addTable("eventNames", e.names);
    out.addTable("eventDescription", e.description);
    out.addTable("eventParamNames", e.paramNames);
    out.addTable("eventParamTypes", e.paramTypes);
    out.addTable("eventParamMin", e.paramMin);
    out.addTable("eventProperties", e.properties);
    out.addTable("eventFlags", e.flags);
    out.addTable("errorNames", set.errors.names);
    out.addTable("errorDescription", set.errors.description);
    // Returns the digest as 64 lowercase hex characters, which is the form of the pinned values in
    // fingerprints_data.
    return QCryptographicHash::hash(out.text, QCryptographicHash::Sha256).toHex();
}

// Reverse lookup from keyword to code through QHash::key, which scans the values. 0xFFFFFFFF is
// the not-found default, so a missing keyword makes the following comparison against a real code
// fail.
uint commandCode(const DictionarySet &set, const char *keyword)
{
    return set.commands.names.key(QString::fromLatin1(keyword), 0xFFFFFFFFu);
}

} // namespace

// QtTest runs the private slots in declaration order; each slot with an `_data` partner runs once
// per row that partner adds.
class TestDictionaries : public QObject
{
    Q_OBJECT

private slots:
    void selection_data();
    void selection();
    void controllerSetIsExported();
    void counts_data();
    void counts();
    void invariants_data();
    void invariants();
    void fingerprints_data();
    void fingerprints();

    void commandRequestRows_data();
    void commandRequestRows();
    void commandReplyRows_data();
    void commandReplyRows();
    void eventRows_data();
    void eventRows();
    void errorRows_data();
    void errorRows();

    void emptySourceStringGivesOneElementList();
    void unansweredCommandHasNoReplySide();
    void flagsAreEmpty();
    void tdtimeCodeHasTheHighBit();
    void optionalParameters();
    void propertiesArePositional();
    void replyKeywordsFollowTheCommandKeywords();
    void controllerEvents();
    void controllerErrors();
    void zoneControlSet();
    void metaRpcSet();
    void jsonRpcSet();
    void sameCodeDiffersBetweenProtocols();
};

// The four protocols with dictionaries must yield a set. Kelm, Unknown, zero, a large value past
// the known ids, and a negative value must all yield null.
void TestDictionaries::selection_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<bool>("hasSet");
    QTest::newRow("Tavrix") << ProtocolId::Tavrix << true;
    QTest::newRow("Norvik") << ProtocolId::Norvik << true;
    QTest::newRow("MetaRpc") << ProtocolId::MetaRpc << true;
    QTest::newRow("JsonRpc") << ProtocolId::JsonRpc << true;
    QTest::newRow("Kelm") << ProtocolId::Kelm << false;
    QTest::newRow("Unknown") << ProtocolId::Unknown << false;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("after JsonRpc") << 0x29111996 << false;
    QTest::newRow("negative") << -1 << false;
}

// Besides presence, each call for the same id must return the same pointer, and no two known
// protocols may share a set object.
void TestDictionaries::selection()
{
    QFETCH(int, protocolId);
    QFETCH(bool, hasSet);
    const DictionarySet *set = dictionarySet(protocolId);
    QCOMPARE(set != nullptr, hasSet);
    QCOMPARE(dictionarySet(protocolId), set); // built once
    if (!hasSet)
        return;
    // Compares each known set with every other, so two ids mapped to one set would fail here even
    // if their contents differ.
    const QList<int> known { ProtocolId::Tavrix, ProtocolId::Norvik, ProtocolId::MetaRpc, ProtocolId::JsonRpc };
    for (int other : known) {
        if (other != protocolId)
            QVERIFY(dictionarySet(other) != set);
    }
}

// Compares addresses, not contents, so the static accessors must return references into the Tavrix
// set itself; a copy with equal content would still fail.
void TestDictionaries::controllerSetIsExported()
{
    const DictionarySet &set = setOf(ProtocolId::Tavrix);
    QCOMPARE(&Command::names(), &set.commands.names);
    QCOMPARE(&Command::reply(), &set.commands.reply);
    QCOMPARE(&Command::description(), &set.commands.description);
    QCOMPARE(&Command::paramInNames(), &set.commands.paramInNames);
    QCOMPARE(&Command::paramInTypes(), &set.commands.paramInTypes);
    QCOMPARE(&Command::paramInMin(), &set.commands.paramInMin);
    QCOMPARE(&Command::paramOutNames(), &set.commands.paramOutNames);
    QCOMPARE(&Command::paramOutTypes(), &set.commands.paramOutTypes);
    QCOMPARE(&Command::paramOutMin(), &set.commands.paramOutMin);
    QCOMPARE(&Command::properties(), &set.commands.properties);
    QCOMPARE(&Command::flags(), &set.commands.flags);
    QCOMPARE(&Command::notReply(), &set.commands.notReply);
    QCOMPARE(&Event::names(), &set.events.names);
    QCOMPARE(&Event::description(), &set.events.description);
    QCOMPARE(&Event::paramNames(), &set.events.paramNames);
    QCOMPARE(&Event::paramTypes(), &set.events.paramTypes);
    QCOMPARE(&Event::paramMin(), &set.events.paramMin);
    QCOMPARE(&Event::properties(), &set.events.properties);
    QCOMPARE(&Event::flags(), &set.events.flags);
    QCOMPARE(&Error::names(), &set.errors.names);
    QCOMPARE(&Error::description(), &set.errors.description);
}

// In every row, answered plus notAnswered equals commands; for Tavrix, 18 + 22 = 40, and for
// JsonRpc, 1 + 0 = 1.
void TestDictionaries::counts_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("notAnswered");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("errors");
    QTest::newRow("Tavrix") << ProtocolId::Tavrix << 40 << 18 << 22 << 16 << 27;
    QTest::newRow("Norvik") << ProtocolId::Norvik << 14 << 6 << 8 << 4 << 28;
    QTest::newRow("MetaRpc") << ProtocolId::MetaRpc << 6 << 5 << 1 << 1 << 17;
    QTest::newRow("JsonRpc") << ProtocolId::JsonRpc << 1 << 1 << 0 << 1 << 0;
}

// Request-side tables are keyed by every command, reply-side tables and properties only by
// answered commands, and notReply lists the rest. The error name and description tables must have
// equal sizes.
void TestDictionaries::counts()
{
    QFETCH(int, protocolId);
    QFETCH(int, commands);
    QFETCH(int, answered);
    QFETCH(int, notAnswered);
    QFETCH(int, events);
    QFETCH(int, errors);
    const DictionarySet &set = setOf(protocolId);
    QCOMPARE(set.commands.names.size(), commands);
    QCOMPARE(set.commands.description.size(), commands);
    QCOMPARE(set.commands.paramInNames.size(), commands);
    QCOMPARE(set.commands.paramInTypes.size(), commands);
    QCOMPARE(set.commands.paramInMin.size(), commands);
    QCOMPARE(set.commands.reply.size(), answered);
    QCOMPARE(set.commands.paramOutNames.size(), answered);
    QCOMPARE(set.commands.paramOutTypes.size(), answered);
    QCOMPARE(set.commands.paramOutMin.size(), answered);
    QCOMPARE(set.commands.properties.size(), answered);
    QCOMPARE(set.commands.notReply.size(), notAnswered);
    // The flags tables are empty in every set, for commands and for events alike.
    QCOMPARE(set.commands.flags.size(), 0);
    QCOMPARE(set.events.names.size(), events);
    QCOMPARE(set.events.flags.size(), 0);
    QCOMPARE(set.errors.names.size(), errors);
    QCOMPARE(set.errors.description.size(), errors);
}

void TestDictionaries::invariants_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::newRow("Tavrix") << ProtocolId::Tavrix;
    QTest::newRow("Norvik") << ProtocolId::Norvik;
    QTest::newRow("MetaRpc") << ProtocolId::MetaRpc;
    QTest::newRow("JsonRpc") << ProtocolId::JsonRpc;
}

// Checks the structural rules every set must keep, for each protocol row. Each command is in
// exactly one of reply and notReply, and appears at most once in notReply. Its name is non-empty.
// It has a description entry, which may be an empty string. It has a non-empty request type list.
// Its name list and minimum never exceed its type count, and the same rules apply to the reply
// side of answered commands.
void TestDictionaries::invariants()
{
    QFETCH(int, protocolId);
    const CommandDictionary &c = setOf(protocolId).commands;
    const QList<uint> commands = sortedKeys(c.names);
    QList<uint> answered;
    for (uint code : commands) {
        const bool isAnswered = c.reply.contains(code);
        // QVERIFY2 reports the offending code in hex when a command is in both or neither of reply
        // and notReply.
        QVERIFY2(isAnswered != c.notReply.contains(code), qPrintable(QString::number(code, 16)));
        QCOMPARE(c.notReply.count(code), isAnswered ? 0 : 1);
        QVERIFY(!c.names.value(code).isEmpty());
        QVERIFY(c.description.contains(code));
        // Even a command without request parameters carries a non-empty type list; SET_LOCAL holds
        // {Invalid}.
        QVERIFY(!c.paramInTypes.value(code).isEmpty());
        // Names may be fewer than types, never more; the type list defines how many parameters
        // there are.
        QVERIFY(c.paramInNames.value(code).size() <= c.paramInTypes.value(code).size());
        QVERIFY(c.paramInMin.value(code) <= c.paramInTypes.value(code).size());
        if (isAnswered) {
            answered.append(code);
            QVERIFY(!c.reply.value(code).isEmpty());
            QVERIFY(!c.paramOutTypes.value(code).isEmpty());
            QVERIFY(c.paramOutNames.value(code).size() <= c.paramOutTypes.value(code).size());
            QVERIFY(c.paramOutMin.value(code) <= c.paramOutTypes.value(code).size());
        }
    }
    // Equal sorted key lists mean no table holds a code missing from names, and none lacks one.
    QCOMPARE(sortedKeys(c.description), commands);
    QCOMPARE(sortedKeys(c.paramInNames), commands);
    QCOMPARE(sortedKeys(c.paramInTypes), commands);
    QCOMPARE(sortedKeys(c.paramInMin), commands);
    QCOMPARE(sortedKeys(c.reply), answered);
    QCOMPARE(sortedKeys(c.paramOutNames), answered);
    QCOMPARE(sortedKeys(c.paramOutTypes), answered);
    QCOMPARE(sortedKeys(c.paramOutMin), answered);
    QCOMPARE(sortedKeys(c.properties), answered);
    // Together with the per-code checks above, this leaves no room for a notReply entry that is
    // not a command.
    QCOMPARE(answered.size() + c.notReply.size(), commands.size());
    QVERIFY(c.flags.isEmpty());

    const EventDictionary &e = setOf(protocolId).events;
    const QList<uint> events = sortedKeys(e.names);
    // Every set has at least one event, so this part of the test is never vacuous.
    QVERIFY(!events.isEmpty());
    QCOMPARE(sortedKeys(e.description), events);
    QCOMPARE(sortedKeys(e.paramNames), events);
    QCOMPARE(sortedKeys(e.paramTypes), events);
    QCOMPARE(sortedKeys(e.paramMin), events);
    QCOMPARE(sortedKeys(e.properties), events);
    QVERIFY(e.flags.isEmpty());
    for (uint code : events) {
        QVERIFY(!e.names.value(code).isEmpty());
        QVERIFY(e.paramNames.value(code).size() <= e.paramTypes.value(code).size());
        QVERIFY(e.paramMin.value(code) <= e.paramTypes.value(code).size());
    }

    const ErrorDictionary &r = setOf(protocolId).errors;
    // Error names and descriptions must cover the same codes. For JsonRpc both are empty, so the
    // loop below runs zero times.
    QCOMPARE(sortedKeys(r.description), sortedKeys(r.names));
    for (const QString &name : r.names)
        QVERIFY(!name.isEmpty());
}

// The whole content of each set, pinned after it was checked row by row against
// the protocol documents. A change of any character changes the fingerprint.
void TestDictionaries::fingerprints_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Tavrix") << ProtocolId::Tavrix
                            << QByteArray("22425ae092629f85a3bf88f926bf03e967f7241550c8d78b56a22b475b5e0bcb");
    QTest::newRow("Norvik") << ProtocolId::Norvik
                            << QByteArray("940d606b6e3118a8d0d34254eedfcdbcd220aebbda4d4bb7a90f6f78c882d8a9");
    QTest::newRow("MetaRpc") << ProtocolId::MetaRpc
                             << QByteArray("aeef29ef94741cd098e0625ee68eb4b71105a6a1f675560b90f8a81c0db6732d");
    QTest::newRow("JsonRpc") << ProtocolId::JsonRpc
                             << QByteArray("dc8bfee5179204ff977270f6d97ccc0edea68dd7248569d79ad9935068c3f541");
}

// Any change to any table, even a deliberate one, needs the pinned digest for that protocol
// updated to the new output of fingerprint.
void TestDictionaries::fingerprints()
{
    QFETCH(int, protocolId);
    QFETCH(QByteArray, expected);
    QCOMPARE(fingerprint(setOf(protocolId)), expected);
}

// Request side of whole command rows, chosen where a slip is easy: odd
// minimums, names shorter than types, the high code of SET_TDTIME.
void TestDictionaries::commandRequestRows_data()
{
    // For an unanswered command, the reply column is an empty string. The rows cover several edge
    // cases: SET_CONFIG and DAT_SERV have no names but two or three types that are all required;
    // GET_POWER has one type with a minimum of 0; SET_DATE has two types with only the first
    // required.
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("paramInNames");
    QTest::addColumn<Types>("paramInTypes");
    QTest::addColumn<int>("paramInMin");

    // none is the dictionary form of "no request parameters": one Invalid entry, not an empty
    // list.
    const Types none { QVariant::Invalid };
    const Types uint1 { QVariant::UInt };
    QTest::newRow("SET_LOCAL") << ProtocolId::Tavrix << 0x1000u << "SET_LOCAL" << QString()
                               << QString::fromUtf8("переход в локальный режим") << names("") << none << 0;
    QTest::newRow("SET_PHASE") << ProtocolId::Tavrix << 0x1001u << "SET_PHASE" << QString()
                               << QString::fromUtf8("установка фазы") << names("phase number") << uint1 << 1;
    QTest::newRow("SET_CONFIG") << ProtocolId::Tavrix << 0x1009u << "SET_CONFIG" << QString()
                                << QString::fromUtf8("запись блока конфигурации или firmware") << names("")
                                << Types { QVariant::UInt, QVariant::UInt, QVariant::ByteArray } << 3;
    // The code of SET_TDTIME is 0x1010 plus 0x10001000... more precisely, 0x1010 with 0x10000000
    // added, so a lookup under 0x1010 must not find it.
    QTest::newRow("SET_TDTIME") << ProtocolId::Tavrix << 0x10001010u << "SET_TDTIME" << QString()
                                << QString::fromUtf8("установка периода статистики детекторов транспорта")
                                << names("period statistics") << uint1 << 1;
    QTest::newRow("SET_PASSKY") << ProtocolId::Tavrix << 0x1014u << "SET_PASSKY" << QString()
                                << QString::fromUtf8("модификация базы ключей доступа")
                                << names("тип устройства|режим|ID ключа")
                                << Types { QVariant::UInt, QVariant::UInt, QVariant::ByteArray } << 2;
    QTest::newRow("SET_DATE") << ProtocolId::Tavrix << 0x1007u << "SET_DATE" << QString()
                              << QString::fromUtf8("установка даты") << names("")
                              << Types { QVariant::Date, QVariant::Time } << 1;
    QTest::newRow("GET_STAT") << ProtocolId::Tavrix << 0x1100u << "GET_STAT"
                              << "STAT" << QString::fromUtf8("запрос статуса контроллера") << names("") << none << 0;
    QTest::newRow("GET_POWER") << ProtocolId::Tavrix << 0x1110u << "GET_POWER"
                               << "POWER"
                               << QString::fromUtf8("Чтение параметров силового питания и потребления электроэнергии")
                               << names("число тарифов") << uint1 << 0;
    QTest::newRow("DAT_SERV") << ProtocolId::Tavrix << 0x1300u << "DAT_SERV"
                              << "SERV" << QString::fromUtf8("передача блока данных (команд) устройству") << names("")
                              << Types { QVariant::UInt, QVariant::ByteArray } << 2;
    QTest::newRow("Norvik SET_DPROG") << ProtocolId::Norvik << 0x1004u << "SET_DPROG" << QString()
                                      << QString::fromUtf8("загрузить динамическую программу в контроллер")
                                      << names("контроллер|таймау|контентт")
                                      << Types { QVariant::UInt, QVariant::UInt, QVariant::ByteArray } << 3;
    QTest::newRow("Norvik GET_CONFIG_SIZE")
        << ProtocolId::Norvik << 0x1105u << "GET_CONFIG_SIZE"
        << "CONFIG_SIZE" << QString::fromUtf8("получить размер конфигурации, закодированной в base64") << names("")
        << none << 0;
    QTest::newRow("MetaRpc SET_EVENT") << ProtocolId::MetaRpc << 0x1105u << "SET_EVENT" << QString()
                                       << QString::fromUtf8("установить маску событий") << names("маска") << uint1 << 1;
    QTest::newRow("MetaRpc SIGDISCONNECT")
        << ProtocolId::MetaRpc << 0x1104u << "SIGDISCONNECT"
        << "SIGDISCONNECTRES" << QString() << names("") << Types { QVariant::ByteArray } << 1;
    QTest::newRow("JsonRpc INVOKE") << ProtocolId::JsonRpc << 0x0000u << "INVOKE"
                                    << "ANSWER" << QString() << names("json data") << Types { QVariant::ByteArray }
                                    << 1;
}

// Reads back one request-side row and compares every table by value. The contains check ties the
// presence of a reply entry to a non-empty expected reply keyword.
void TestDictionaries::commandRequestRows()
{
    QFETCH(int, protocolId);
    QFETCH(uint, code);
    QFETCH(QString, keyword);
    QFETCH(QString, reply);
    QFETCH(QString, description);
    QFETCH(QStringList, paramInNames);
    QFETCH(Types, paramInTypes);
    QFETCH(int, paramInMin);
    const CommandDictionary &c = setOf(protocolId).commands;
    QCOMPARE(c.names.value(code), keyword);
    QCOMPARE(c.reply.value(code), reply);
    QCOMPARE(c.reply.contains(code), !reply.isEmpty());
    QCOMPARE(c.description.value(code), description);
    QCOMPARE(c.paramInNames.value(code), paramInNames);
    QCOMPARE(c.paramInTypes.value(code), paramInTypes);
    QCOMPARE(c.paramInMin.value(code), paramInMin);
}

// GET_STAT has 18 names, 18 UInt types and 18 property entries, some of which are digit strings
// kept as written. GET_SENS has 10 names but 12 types, and nine properties: eight single spaces,
// then upsFlags. Rows without properties hold a single empty QByteArray.
void TestDictionaries::commandReplyRows_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QStringList>("paramOutNames");
    QTest::addColumn<Types>("paramOutTypes");
    QTest::addColumn<int>("paramOutMin");
    QTest::addColumn<Properties>("properties");

    QTest::newRow("GET_STAT") << ProtocolId::Tavrix << 0x1100u
                              << names("флаги аварии|флаги ошибок|устройства/исправность|устройства/состав|"
                                       "флаги питания|источник управления|алгоритм|программа|счетчик программы|"
                                       "фаза|длит. фазы|счетчик фазы|счетчик переходного периода|режим|"
                                       "флаг тестового режима|значение ошибки синхронизации|"
                                       "флаги загрузки динамических параметров|счётчик цикла")
                              << repeated(QVariant::UInt, 18) << 15
                              << QByteArray("damageFlags|errorFlags|unitGoodFlags|unitFlags|powerFlags|controlSource|"
                                            "controlAlgorithm|currentProgram|9|currentPhase|phaseLength|12|"
                                            "transitionFlag|keyRegime|testModeFlag|5|6|7")
                                     .split('|');
    QTest::newRow("GET_REFER") << ProtocolId::Tavrix << 0x1101u << names("")
                               << Types { QVariant::String, QVariant::UInt, QVariant::String, QVariant::String } << 2
                               << Properties { QByteArray() };
    // Splitting " | | | | | | | |upsFlags" on its 8 separators gives 9 parts: eight " " entries
    // and "upsFlags".
    QTest::newRow("GET_SENS") << ProtocolId::Tavrix << 0x1103u
                              << names("датчики вскрытия|Uпит1 мВ|Uпит2 мВ|температура K|батарея мВ|общий ток мА|"
                                       "напр. сети В|АРУ приемника|флаги системы питания|заряд АКБ %")
                              << repeated(QVariant::UInt, 12) << 9 << QByteArray(" | | | | | | | |upsFlags").split('|');
    QTest::newRow("GET_DATE") << ProtocolId::Tavrix << 0x1106u << names("") << Types { QVariant::Date } << 1
                              << Properties { QByteArray() };
    QTest::newRow("GET_VPU") << ProtocolId::Tavrix << 0x110Cu << names("флаг блокировки|флаги состояния")
                             << repeated(QVariant::UInt, 2) << 2 << Properties { "ecuLock", "ecuStatus" };
    QTest::newRow("GET_PASSDB") << ProtocolId::Tavrix << 0x110Eu
                                << names("тип устройства|количество ключей доступа в базе|свободно записей в базе|"
                                         "блок данных базы ключей")
                                << repeated(QVariant::UInt, 3) + Types { QVariant::ByteArray } << 4
                                << Properties { QByteArray() };
    QTest::newRow("GET_POWER") << ProtocolId::Tavrix << 0x1110u
                               << names("флаги состояния системы питания|Заряд АКБ,%|Напряжение первичной сети|"
                                        "время работы от АКБ|потребляемая мощность|"
                                        "максимальная потребляемая мощность|тариф 1|тариф 2|тариф 3|тариф 4")
                               << repeated(QVariant::UInt, 6) + repeated(QVariant::String, 4) << 7
                               << Properties { QByteArray() };
    QTest::newRow("Norvik GET_STATE") << ProtocolId::Norvik << 0x1100u
                                      << names("источник управления зоны|активная стратегия|состояние районов")
                                      << Types { QVariant::UInt, QVariant::UInt, QVariant::String } << 2
                                      << Properties { "controlSource", "strategy", "areasState" };
    QTest::newRow("MetaRpc GETINFO") << ProtocolId::MetaRpc << 0x1100u << names("") << Types { QVariant::ByteArray }
                                     << 1 << Properties { QByteArray() };
    QTest::newRow("JsonRpc INVOKE") << ProtocolId::JsonRpc << 0x0000u << names("json data")
                                    << Types { QVariant::ByteArray } << 1 << Properties { QByteArray() };
}

// Reads back one reply-side row. QHash::value gives empty defaults for a missing code, so the
// expected lists are never empty here; an absent row would fail.
void TestDictionaries::commandReplyRows()
{
    QFETCH(int, protocolId);
    QFETCH(uint, code);
    QFETCH(QStringList, paramOutNames);
    QFETCH(Types, paramOutTypes);
    QFETCH(int, paramOutMin);
    QFETCH(Properties, properties);
    const CommandDictionary &c = setOf(protocolId).commands;
    QCOMPARE(c.paramOutNames.value(code), paramOutNames);
    QCOMPARE(c.paramOutTypes.value(code), paramOutTypes);
    QCOMPARE(c.paramOutMin.value(code), paramOutMin);
    QCOMPARE(c.properties.value(code), properties);
}

// The rows include several cases: power-on has three types but a minimum of 0; state has " " as
// its first property; recovery attempt has an empty description; the Norvik row uses the same text
// for name and description; JsonRpc's only event is named EVENT.
void TestDictionaries::eventRows_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("paramNames");
    QTest::addColumn<Types>("paramTypes");
    QTest::addColumn<int>("paramMin");
    QTest::addColumn<Properties>("properties");

    QTest::newRow("power-on") << ProtocolId::Tavrix << 0x0000u << QString::fromUtf8("Включение")
                              << QString::fromUtf8("инициализация контроллера после включения ,сброса или по какой – "
                                                   "либо другой причине")
                              << names("номер конфигурационного файла|причина сброса|флаг тестового режима")
                              << repeated(QVariant::UInt, 3) << 0 << Properties { QByteArray() };
    QTest::newRow("failure") << ProtocolId::Tavrix << 0x0001u << QString::fromUtf8("Авария")
                             << QString::fromUtf8("возникновение неисправности не позволяющей продолжить работу "
                                                  "(ситуации «контроль красного», «контроль зелёного», фатальные "
                                                  "замыкания в кабелях и отказы оборудования)")
                             << names("код аварии|параметр 1|параметр 2|параметр 3") << repeated(QVariant::UInt, 4) << 1
                             << Properties { QByteArray() };
    QTest::newRow("state") << ProtocolId::Tavrix << 0x0003u << QString::fromUtf8("Состояние")
                           << QString::fromUtf8("изменение состояния контроллера")
                           << names("номер параметра/вскрытие ДК|источник управления|алгоритм управления|"
                                    "номер программы|режим управления ключами")
                           << repeated(QVariant::UInt, 5) << 5
                           << Properties { " ", "controlSource", "controlAlgorithm", "currentProgram", "keyRegime" };
    QTest::newRow("phase") << ProtocolId::Tavrix << 0x0004u << QString::fromUtf8("Фаза")
                           << QString::fromUtf8("смена фазы")
                           << names("номер фазы|длительность фазы|флаг переходного периода|счётчик цикла")
                           << repeated(QVariant::UInt, 4) << 3
                           << Properties { "currentPhase", "phaseLength", "transitionFlag" };
    QTest::newRow("recovery attempt") << ProtocolId::Tavrix << 0x000Bu << QString::fromUtf8("Попытка восстановления")
                                      << QString() << names("код действия|параметр 1|параметр 2|параметр 3")
                                      << repeated(QVariant::UInt, 4) << 1 << Properties { QByteArray() };
    QTest::newRow("out of tolerance") << ProtocolId::Tavrix << 0x000Eu << QString::fromUtf8("Параметр вне допуска")
                                      << QString::fromUtf8("контролируемый параметр вне допуска")
                                      << names("тип параметра|состояние|значение|отклонение от номинала")
                                      << repeated(QVariant::UInt, 3) + Types { QVariant::Int } << 4
                                      << Properties { QByteArray() };
    QTest::newRow("traffic flow") << ProtocolId::Tavrix << 0x000Fu << QString::fromUtf8("Данные о транспортном потоке")
                                  << QString::fromUtf8("передаются данные о плотности транспортного потока по "
                                                       "направлениям")
                                  << names("номер направления|тип статистики|счётчик цикла|время накопления|данные")
                                  << repeated(QVariant::UInt, 4) + Types { QVariant::ByteArray } << 5
                                  << Properties { QByteArray() };
    const QString areaState = QString::fromUtf8("изменение текущего состояния района");
    QTest::newRow("Norvik area state") << ProtocolId::Norvik << 0x0003u << areaState << areaState
                                       << names("номер района|номер состояния|номер предопределённого состояния")
                                       << repeated(QVariant::UInt, 3) << 3
                                       << Properties { "areaId", "areaState", "areaSpecialState" };
    QTest::newRow("MetaRpc signals") << ProtocolId::MetaRpc << 0x0001u << QString::fromUtf8("сигналы")
                                     << QString::fromUtf8("сигналы") << names("data") << Types { QVariant::ByteArray }
                                     << 1 << Properties { QByteArray() };
    QTest::newRow("JsonRpc event") << ProtocolId::JsonRpc << 0x0000u << "EVENT" << QString() << names("json data")
                                   << Types { QVariant::ByteArray } << 1 << Properties { QByteArray() };
}

// Compares every event table by value. A missing description and an empty one both read as
// QString(), so controllerEvents checks separately that code 0x000B is present.
void TestDictionaries::eventRows()
{
    QFETCH(int, protocolId);
    QFETCH(uint, code);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QStringList, paramNames);
    QFETCH(Types, paramTypes);
    QFETCH(int, paramMin);
    QFETCH(Properties, properties);
    const EventDictionary &e = setOf(protocolId).events;
    QCOMPARE(e.names.value(code), name);
    QCOMPARE(e.description.value(code), description);
    QCOMPARE(e.paramNames.value(code), paramNames);
    QCOMPARE(e.paramTypes.value(code), paramTypes);
    QCOMPARE(e.paramMin.value(code), paramMin);
    QCOMPARE(e.properties.value(code), properties);
}

// Norvik and MetaRpc each have two codes named INVALID_PARAM with different descriptions. The
// Tavrix name ">NOT_EXEC 255" includes a space and a number. The two MetaRpc '>' errors have empty
// descriptions.
void TestDictionaries::errorRows_data()
{
    QTest::addColumn<int>("protocolId");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("OK") << ProtocolId::Tavrix << 0x0000u << "OK" << QString::fromUtf8("команда выполнена успешно");
    QTest::newRow("NO_RIGHTS") << ProtocolId::Tavrix << 0x0011u << "NO_RIGHTS"
                               << QString::fromUtf8("Недостаточно прав для выполнения команды");
    QTest::newRow(">O.K.") << ProtocolId::Tavrix << 0x1200u << ">O.K."
                           << QString::fromUtf8("команда выполнена успешно");
    QTest::newRow(">UNINDENT") << ProtocolId::Tavrix << 0x1203u << ">UNINDENT"
                               << QString::fromUtf8("ключевое слово не распознано");
    QTest::newRow(">NOT_EXEC 255") << ProtocolId::Tavrix << 0x120Du << ">NOT_EXEC 255"
                                   << QString::fromUtf8("ЦП не отвечает (время ожидания истекло)");
    QTest::newRow("Norvik INVALID_PARAM 2") << ProtocolId::Norvik << 0x0002u << "INVALID_PARAM"
                                            << QString::fromUtf8("Устройство вернуло неверный блок параметров");
    QTest::newRow("Norvik INVALID_PARAM 8")
        << ProtocolId::Norvik << 0x0008u << "INVALID_PARAM" << QString::fromUtf8("Неверный блок параметров");
    QTest::newRow("Norvik >OK") << ProtocolId::Norvik << 0x1200u << ">OK"
                                << QString::fromUtf8("команда завершилась успешно");
    QTest::newRow("Norvik >NULL_STATE")
        << ProtocolId::Norvik << 0x1205u << ">NULL_STATE"
        << QString::fromUtf8("нулевое состояние. Означает ошибку в конфигурации, когда службе по каким-либо "
                             "причинам не удалось найти состояние для района по заданному идентификатору");
    QTest::newRow("MetaRpc INVALID_PARAM 1") << ProtocolId::MetaRpc << 0x0001u << "INVALID_PARAM"
                                             << QString::fromUtf8("Устройство вернуло неверный блок параметров");
    QTest::newRow("MetaRpc INVALID_PARAM 4")
        << ProtocolId::MetaRpc << 0x0004u << "INVALID_PARAM" << QString::fromUtf8("Неверный блок параметров");
    QTest::newRow("MetaRpc >INVALID_CMD_NUMBER")
        << ProtocolId::MetaRpc << 0x120Au << ">INVALID_CMD_NUMBER" << QString();
    QTest::newRow("MetaRpc >INVALID_START_CHAR")
        << ProtocolId::MetaRpc << 0x120Bu << ">INVALID_START_CHAR" << QString();
}

// The final contains check tells a stored empty description apart from an absent code, which
// QHash::value alone cannot do.
void TestDictionaries::errorRows()
{
    QFETCH(int, protocolId);
    QFETCH(uint, code);
    QFETCH(QString, name);
    QFETCH(QString, description);
    const ErrorDictionary &r = setOf(protocolId).errors;
    QCOMPARE(r.names.value(code), name);
    QCOMPARE(r.description.value(code), description);
    QVERIFY(r.description.contains(code));
}

// An empty source string becomes a one-element list in each table type: {Invalid} for types, {""}
// for names, and {QByteArray()} for properties. The -1 default on paramInMin makes a missing key
// differ from a stored 0.
void TestDictionaries::emptySourceStringGivesOneElementList()
{
    const uint setLocal = commandCode(setOf(ProtocolId::Tavrix), "SET_LOCAL");
    QCOMPARE(setLocal, 0x1000u);
    QCOMPARE(Command::paramInTypes().value(setLocal), Types { QVariant::Invalid });
    QCOMPARE(Command::paramInNames().value(setLocal), QStringList { QString() });
    QCOMPARE(Command::paramInMin().value(setLocal, -1), 0);
    QCOMPARE(Command::properties().value(0x1101), Properties { QByteArray() }); // GET_REFER
}

// For an unanswered command, every reply-side lookup falls back to an empty or zero default, while
// the code stays listed in notReply.
void TestDictionaries::unansweredCommandHasNoReplySide()
{
    const uint setPhase = commandCode(setOf(ProtocolId::Tavrix), "SET_PHASE");
    QVERIFY(Command::notReply().contains(setPhase));
    QVERIFY(!Command::paramOutTypes().contains(setPhase));
    QVERIFY(Command::paramOutTypes().value(setPhase).isEmpty());
    QVERIFY(Command::paramOutNames().value(setPhase).isEmpty());
    QCOMPARE(Command::paramOutMin().value(setPhase), 0);
    QVERIFY(Command::properties().value(setPhase).isEmpty());
    QVERIFY(Command::reply().value(setPhase).isEmpty());

    // Compared as a list, so order matters. 0x10001010 sits between 0x100F and 0x1011, in the
    // place of its low part, and 0x1301 comes last; the 22 entries match the Tavrix counts row.
    const QList<uint> expected { 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100A,
        0x100B, 0x100C, 0x100D, 0x100E, 0x100F, 0x10001010, 0x1011, 0x1012, 0x1013, 0x1014, 0x1301 };
    QCOMPARE(Command::notReply(), expected);
}

// Besides the tables being empty, QHash::value must give 0 for any code, including codes that
// exist in other tables.
void TestDictionaries::flagsAreEmpty()
{
    QVERIFY(Command::flags().isEmpty());
    QVERIFY(Event::flags().isEmpty());
    for (uint code : { 0x0000u, 0x0003u, 0x1001u, 0x1100u })
        QCOMPARE(Command::flags().value(code), 0u);
    QCOMPARE(Event::flags().value(0x0004), 0u);
}

// Every command table uses the full code 0x10001010 for SET_TDTIME, and none uses 0x1010, so a
// lookup with the wrong one of the two finds nothing.
void TestDictionaries::tdtimeCodeHasTheHighBit()
{
    QCOMPARE(Command::names().value(0x10001010), QStringLiteral("SET_TDTIME"));
    QVERIFY(!Command::names().contains(0x1010));
    QCOMPARE(commandCode(setOf(ProtocolId::Tavrix), "SET_TDTIME"), 0x10001010u);
    QVERIFY(Command::description().contains(0x10001010));
    QVERIFY(Command::paramInNames().contains(0x10001010));
    QVERIFY(Command::paramInTypes().contains(0x10001010));
    QVERIFY(Command::paramInMin().contains(0x10001010));
    QVERIFY(Command::notReply().contains(0x10001010));
    QVERIFY(!Command::notReply().contains(0x1010));
}

// A minimum below the type count means the trailing parameters are optional. A minimum equal to
// the type count means all of them are required.
void TestDictionaries::optionalParameters()
{
    // GET_STAT: 15 of 18 reply parameters are enough.
    const uint getStat = 0x1100;
    QCOMPARE(Command::paramOutTypes().value(getStat).size(), 18);
    QCOMPARE(Command::paramOutMin().value(getStat), 15); // a reply of 15, 16 or 17 parameters is complete

    // One declared but optional request parameter.
    for (uint code : { 0x1101u, 0x1110u }) { // GET_REFER, GET_POWER
        // Both commands declare one UInt request parameter with a minimum of 0; the -1 default
        // makes sure the 0 is actually stored.
        QCOMPARE(Command::paramInTypes().value(code), Types { QVariant::UInt });
        QCOMPARE(Command::paramInMin().value(code, -1), 0);
    }
    // Trailing optional request parameters.
    QCOMPARE(Command::paramInTypes().value(0x1011).size(), 2); // SET_VPU
    QCOMPARE(Command::paramInMin().value(0x1011), 1);
    QCOMPARE(Command::paramInTypes().value(0x1014).size(), 3); // SET_PASSKY
    QCOMPARE(Command::paramInMin().value(0x1014), 2);
}

// Property entries are matched to reply parameters by index. Entry 9 of GET_STAT, currentPhase,
// belongs to the tenth reply parameter, and the list may end before the type list does: GET_SENS
// has 9 properties for 12 types.
void TestDictionaries::propertiesArePositional()
{
    const Properties stat = Command::properties().value(0x1100);
    QCOMPARE(stat.size(), 18);
    QCOMPARE(stat.at(8), QByteArray("9")); // reply parameter 9
    QCOMPARE(stat.at(11), QByteArray("12"));
    QCOMPARE(stat.at(15), QByteArray("5"));
    QCOMPARE(stat.at(16), QByteArray("6"));
    QCOMPARE(stat.at(17), QByteArray("7"));
    QCOMPARE(stat.at(9), QByteArray("currentPhase"));

    const Properties sens = Command::properties().value(0x1103);
    QCOMPARE(sens.size(), 9);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(sens.at(i), QByteArray(" "));
    QCOMPARE(sens.at(8), QByteArray("upsFlags"));
    // Names may be fewer than types: the types are authoritative.
    QCOMPARE(Command::paramOutNames().value(0x1103).size(), 10);
    QCOMPARE(Command::paramOutTypes().value(0x1103).size(), 12);
}

// Only the Tavrix set is checked. Each reply keyword is the command name minus its four-character
// prefix, so GET_STAT gives STAT and DAT_SERV gives SERV; a reply on any other prefix fails the
// first check.
void TestDictionaries::replyKeywordsFollowTheCommandKeywords()
{
    const QHash<uint, QString> &replies = Command::reply();
    for (auto it = replies.begin(); it != replies.end(); ++it) {
        const QString name = Command::names().value(it.key());
        QVERIFY(name.startsWith(QLatin1String("GET_")) || name.startsWith(QLatin1String("DAT_")));
        QCOMPARE(it.value(), name.mid(4));
    }
}

// Tavrix event codes run from 0x0000 to 0x000F, and 0x000B has an empty description but is
// present. Power-on declares three types with none required. Only 0x000E carries a signed
// parameter.
void TestDictionaries::controllerEvents()
{
    QCOMPARE(sortedKeys(Event::names()).first(), 0x0000u);
    QCOMPARE(sortedKeys(Event::names()).last(), 0x000Fu);
    QVERIFY(Event::description().contains(0x000B));
    QVERIFY(Event::description().value(0x000B).isEmpty());
    QCOMPARE(Event::paramTypes().value(0x0000).size(), 3);
    QCOMPARE(Event::paramMin().value(0x0000, -1), 0);

    QList<uint> signedEvents;
    QList<uint> updatingEvents;
    for (uint code : sortedKeys(Event::names())) {
        if (Event::paramTypes().value(code).contains(QVariant::Int))
            signedEvents.append(code);
        const Properties properties = Event::properties().value(code);
        // Properties are trimmed before testing, so blank " " entries do not count; only 0x0003
        // and 0x0004 have a real property name.
        if (std::any_of(
                properties.begin(), properties.end(), [](const QByteArray &p) { return !p.trimmed().isEmpty(); }))
            updatingEvents.append(code);
    }
    QCOMPARE(signedEvents, QList<uint> { 0x000E });
    QCOMPARE(updatingEvents, (QList<uint> { 0x0003, 0x0004 }));
    QCOMPARE(Event::properties().value(0x0003).first(), QByteArray(" "));
}

// The Tavrix error table has gaps at codes 1 to 4 and 0x10, where every lookup gives empty
// strings. Codes 0x0000 and 0x1200 share one description.
void TestDictionaries::controllerErrors()
{
    QCOMPARE(Error::names().size(), 27);
    for (uint code : { 0x0001u, 0x0002u, 0x0003u, 0x0004u, 0x0010u }) {
        QVERIFY(!Error::names().contains(code));
        QVERIFY(Error::names().value(code).isEmpty());
        QVERIFY(Error::description().value(code).isEmpty());
    }
    QCOMPARE(Error::description().value(0x0000), Error::description().value(0x1200));
    QVERIFY(Error::names().values().contains(QStringLiteral(">UNINDENT")));
    // The stored spelling ">UNINDENT" is pinned as it stands; the other spelling must not appear.
    QVERIFY(!Error::names().values().contains(QStringLiteral(">UNIDENT")));
    // An absent code reads as an empty string, which does not start with '>', so this loop also
    // proves all 14 codes from 0x1200 to 0x120D exist.
    for (uint code = 0x1200; code <= 0x120D; ++code)
        QVERIFY(Error::names().value(code).startsWith(QLatin1Char('>')));
}

// QHash::keys(value) returns every code with that name, so exactly two Norvik errors are named
// INVALID_PARAM. GET_REFER and GET_DPROG share one description, and code 0x1200 is ">OK" here but
// ">O.K." in the Tavrix set.
void TestDictionaries::zoneControlSet()
{
    const DictionarySet &set = setOf(ProtocolId::Norvik);
    QCOMPARE(set.errors.names.keys(QStringLiteral("INVALID_PARAM")).size(), 2);
    QCOMPARE(set.commands.description.value(0x1101), set.commands.description.value(0x1102));
    QCOMPARE(set.commands.names.value(0x1101), QStringLiteral("GET_REFER"));
    QCOMPARE(set.commands.names.value(0x1102), QStringLiteral("GET_DPROG"));
    QCOMPARE(set.commands.paramOutTypes.value(0x1100).size(), 3);
    QCOMPARE(set.commands.paramOutMin.value(0x1100), 2);
    QCOMPARE(set.errors.names.value(0x1200), QStringLiteral(">OK"));
    QCOMPARE(Error::names().value(0x1200), QStringLiteral(">O.K."));
    QCOMPARE(set.commands.notReply, (QList<uint> { 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007 }));
    // Every Norvik event uses its name as its description.
    for (uint code : sortedKeys(set.events.names))
        QCOMPARE(set.events.description.value(code), set.events.names.value(code));
}

// MetaRpc has SET_EVENT as its only unanswered command. Its two INVALID_PARAM codes have different
// descriptions.
void TestDictionaries::metaRpcSet()
{
    const DictionarySet &set = setOf(ProtocolId::MetaRpc);
    QCOMPARE(set.commands.notReply, QList<uint> { 0x1105 });
    QCOMPARE(set.errors.names.keys(QStringLiteral("INVALID_PARAM")).size(), 2);
    QVERIFY(set.errors.description.value(0x0001) != set.errors.description.value(0x0004));
    // Only the one unanswered command, SET_EVENT, has a description and parameter names.
    for (uint code : sortedKeys(set.commands.reply)) {
        QVERIFY(set.commands.description.contains(code));
        QCOMPARE(set.commands.description.value(code), QString());
        QCOMPARE(set.commands.paramInNames.value(code), QStringList { QString() });
    }
    QCOMPARE(set.commands.description.value(0x1105), QString::fromUtf8("установить маску событий"));
    QCOMPARE(set.commands.paramInNames.value(0x1105), QStringList { QString::fromUtf8("маска") });
}

// The JsonRpc set has no errors at all, so any error lookup gives empty strings. It has exactly
// one command and one event, both under code 0x0000.
void TestDictionaries::jsonRpcSet()
{
    const DictionarySet &set = setOf(ProtocolId::JsonRpc);
    QVERIFY(set.errors.names.isEmpty());
    QVERIFY(set.errors.description.isEmpty());
    for (uint code : { 0x0000u, 0x0001u, 0x0005u, 0x1200u }) {
        QVERIFY(set.errors.names.value(code).isEmpty());
        QVERIFY(set.errors.description.value(code).isEmpty());
    }
    QVERIFY(set.commands.notReply.isEmpty());
    QCOMPARE(set.commands.names.keys(), QList<uint> { 0x0000 });
    QCOMPARE(set.events.names.keys(), QList<uint> { 0x0000 });
}

// Codes are only meaningful within one protocol: 0x1105 is an unanswered SET_EVENT in MetaRpc, an
// answered GET_CONFIG_SIZE in Norvik and GET_TDET in Tavrix, so lookups must go through the set
// for the protocol in use.
void TestDictionaries::sameCodeDiffersBetweenProtocols()
{
    QCOMPARE(setOf(ProtocolId::MetaRpc).commands.names.value(0x1105), QStringLiteral("SET_EVENT"));
    QCOMPARE(setOf(ProtocolId::Norvik).commands.names.value(0x1105), QStringLiteral("GET_CONFIG_SIZE"));
    QCOMPARE(setOf(ProtocolId::Tavrix).commands.names.value(0x1105), QStringLiteral("GET_TDET"));
    QVERIFY(setOf(ProtocolId::MetaRpc).commands.notReply.contains(0x1105));
    QVERIFY(setOf(ProtocolId::Norvik).commands.reply.contains(0x1105));
    QCOMPARE(setOf(ProtocolId::Tavrix).commands.names.value(0x1000), QStringLiteral("SET_LOCAL"));
    QCOMPARE(
        setOf(ProtocolId::Norvik).commands.description.value(0x1000), QString::fromUtf8("отключить управление зоной"));
    QCOMPARE(
        setOf(ProtocolId::Tavrix).commands.description.value(0x1000), QString::fromUtf8("переход в локальный режим"));
}

// Builds main without constructing a QApplication, since these tests only read static tables.
QTEST_APPLESS_MAIN(TestDictionaries)

#include "tst_dictionaries.moc"
