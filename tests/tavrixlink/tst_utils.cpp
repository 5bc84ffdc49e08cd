/*
 * Tests the Zira free functions: getParams, which decodes a binary parameter block by a list of
 * QVariant types; conversions between QDate, QTime or QDateTime and a day count as a double
 * measured from 1899-12-30; and getParam, which parses a value from text, either picking its own
 * kind or reading a given type and moving the text position past it. init turns diagnostics on
 * before each test and cleanup turns them off, so MessageCapture sees the length and type messages
 * getParams prints. Exact-size heap copies make any read past a buffer show under the address
 * sanitizer, and compareExactly checks type and nullness as well as value.
 */
#include <TavrixLink/Diagnostics.h>
#include <TavrixLink/Utils.h>

#include "../common/MessageCapture.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <limits>

// Registers QVariant::Type with the meta-type system so it can serve as a table column and a
// QFETCH type.
Q_DECLARE_METATYPE(QVariant::Type)

namespace {

using Types = QList<QVariant::Type>;

// Each int is cut to a char, so values 0 to 0xFF become those raw bytes.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// Four bytes, least significant first: le32(1) is 01 00 00 00.
QByteArray le32(quint32 value)
{
    QByteArray result(4, Qt::Uninitialized);
    qToLittleEndian(value, result.data());
    return result;
}

// Copies the double's bit pattern into an integer, then stores it least significant byte first,
// the layout the block readers expect.
QByteArray leDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray result(8, Qt::Uninitialized);
    qToLittleEndian(bits, result.data());
    return result;
}

// A valid but null UInt, which getParam returns for a placeholder such as "7*".
QVariant nullUInt()
{
    return QVariant(QVariant::UInt);
}

// Expected diagnostic: a fixed source tag, the given number, then the text, which carries its own
// closing parenthesis.
QString utilsDiagnostic(int line, const QString &text)
{
    return QStringLiteral("..\\TavrixLink\\Utils ( %1 %2").arg(line).arg(text);
}

// QVariant's operator== takes a null UInt for 0 and converts between number
// types; the readers' results must match in type and nullness as well.
void compareExactly(const QVariant &actual, const QVariant &expected)
{
    QCOMPARE(actual.isValid(), expected.isValid());
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual, expected);
}

// Day 0 of the double scale; a whole part n stands for epoch.addDays(n).
const QDate epoch(1899, 12, 30);

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    void init() { Tavrix::setDiagnosticsEnabled(true); }
    void cleanup() { Tavrix::setDiagnosticsEnabled(false); }

    void getParams_data();
    void getParams();
    void getParamsNeverReadsPastTheBlock();
    void doubleToDateTime_data();
    void doubleToDateTime();
    void toDouble_data();
    void toDouble();
    void getParamSelfDescribing_data();
    void getParamSelfDescribing();
    void getParamTyped_data();
    void getParamTyped();
};

void TestUtils::getParams_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<Types>("types");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("diagnostic");

    // The single message for any value cut off by the end of the block.
    const QString tooShort = utilsDiagnostic(321, QStringLiteral("): Invalid parameter length"));

    // The first int reads 1; the two bytes left cannot hold the second, so decoding stops, keeps
    // the 1 and reports the short block.
    QTest::newRow("second int does not fit")
        << le32(1) + bytes({2, 0}) << Types{QVariant::Int, QVariant::Int} << QVariantList{1} << tooShort;
    // A String runs up to its zero byte ("AB"), then the UInt reads the next four bytes as 5.
    QTest::newRow("string then uint") << bytes({0x41, 0x42, 0x00, 0x05, 0x00, 0x00, 0x00})
                                      << Types{QVariant::String, QVariant::UInt}
                                      << QVariantList{QStringLiteral("AB"), 5u} << QString();
    // A ByteArray takes every remaining byte, so the Int after it finds nothing and is skipped
    // without a message.
    QTest::newRow("byte array takes the rest")
        << bytes({1, 2, 3, 4, 5}) << Types{QVariant::ByteArray, QVariant::Int}
        << QVariantList{bytes({1, 2, 3, 4, 5})} << QString();
    // Double is no supported block type: the result is empty and a different message names the
    // type.
    QTest::newRow("double is unknown") << leDouble(1.5) << Types{QVariant::Double}
                                       << QVariantList{}
                                       << utilsDiagnostic(316, QStringLiteral("):Unknown parametr type: double"));
    // Int reads the bit pattern as signed and UInt as unsigned.
    QTest::newRow("negative int and uint")
        << le32(quint32(-7)) + le32(0xFFFFFFFFu) << Types{QVariant::Int, QVariant::UInt}
        << QVariantList{-7, 0xFFFFFFFFu} << QString();
    // Strings are read in the cp1251 code page, so these six bytes must come out as the expected
    // Cyrillic word.
    QTest::newRow("cp1251 text") << bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x00}) << Types{QVariant::String}
                                 << QVariantList{QStringLiteral("Привет")} << QString();
    // A string without its terminating zero counts as cut off.
    QTest::newRow("string without its zero")
        << bytes({0x41, 0x42}) << Types{QVariant::String} << QVariantList{} << tooShort;
    // A Date keeps only a double's whole part (45000.75 gives epoch + 45000 days) and a Time only
    // its fraction (0.5 gives 12:00).
    QTest::newRow("date and time")
        << leDouble(45000.75) + leDouble(0.5) << Types{QVariant::Date, QVariant::Time}
        << QVariantList{epoch.addDays(45000), QTime(12, 0)} << QString();
    // 0.999999995 of a day is 86399999.568 ms, which rounds to 86400000 and wraps to 00:00.
    QTest::newRow("time a hair before midnight wraps")
        << leDouble(1.999999995) << Types{QVariant::Time} << QVariantList{QTime(0, 0)} << QString();
    // A Date needs eight bytes; only four remain after the int.
    QTest::newRow("date does not fit")
        << le32(3) + bytes({0, 0, 0, 0}) << Types{QVariant::Int, QVariant::Date} << QVariantList{3} << tooShort;
    // Bytes left after the last type are ignored, and a block ending exactly between values stops
    // without a message.
    QTest::newRow("bytes after the last type are ignored")
        << le32(9) + bytes({1, 2, 3}) << Types{QVariant::UInt} << QVariantList{9u} << QString();
    QTest::newRow("block ends before the types")
        << le32(9) << Types{QVariant::UInt, QVariant::UInt, QVariant::String} << QVariantList{9u} << QString();
    // No types or an empty block both give an empty list and no message.
    QTest::newRow("no types") << le32(9) << Types{} << QVariantList{} << QString();
    QTest::newRow("empty block") << QByteArray() << Types{QVariant::Int} << QVariantList{} << QString();
    // A lone zero byte gives an empty string.
    QTest::newRow("empty string") << bytes({0}) << Types{QVariant::String} << QVariantList{QStringLiteral("")} << QString();
}

void TestUtils::getParams()
{
    QFETCH(QByteArray, block);
    QFETCH(Types, types);
    QFETCH(QVariantList, values);
    QFETCH(QString, diagnostic);

    MessageCapture capture;
    // getParams takes a raw pointer and a length, not the QByteArray.
    const QVariantList decoded =
        Zira::getParams(reinterpret_cast<const uchar *>(block.constData()), block.size(), types);
    QCOMPARE(decoded.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        compareExactly(decoded.at(i), values.at(i));
    QCOMPARE(capture.messages(), diagnostic.isEmpty() ? QStringList() : QStringList{diagnostic});
}

void TestUtils::getParamsNeverReadsPastTheBlock()
{
    Tavrix::setDiagnosticsEnabled(false);
    // Every prefix of a block is decoded from a buffer of exactly that size, so
    // that a read past its end shows under the address sanitizer.
    const QByteArray block = le32(1) + bytes({'a', 'b', 0}) + leDouble(2.5) + le32(4) + bytes({7, 8});
    const Types types{QVariant::Int, QVariant::String, QVariant::Date, QVariant::UInt, QVariant::ByteArray};
    // Decodes every prefix length from 0 to the whole block, checking only that no more values
    // come back than there are types.
    for (int size = 0; size <= block.size(); ++size) {
        std::unique_ptr<uchar[]> exact(new uchar[size_t(qMax(size, 1))]);
        std::memcpy(exact.get(), block.constData(), size_t(size));
        const QVariantList decoded = Zira::getParams(exact.get(), size, types);
        QVERIFY(decoded.size() <= types.size());
    }
    // The whole block yields all five values, and a negative length yields none.
    QCOMPARE(Zira::getParams(reinterpret_cast<const uchar *>(block.constData()), block.size(), types).size(), 5);
    QCOMPARE(Zira::getParams(reinterpret_cast<const uchar *>(block.constData()), -1, types).size(), 0);
}

void TestUtils::doubleToDateTime_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    QTest::newRow("0.5") << 0.5 << QDate(1899, 12, 30) << QTime(12, 0);
    QTest::newRow("-1.5") << -1.5 << QDate(1899, 12, 29) << QTime(12, 0, 0, 1);
    QTest::newRow("-0.25") << -0.25 << QDate(1899, 12, 30) << QTime(18, 0, 0, 1);
    // The fraction rounds up to a whole day, so the date moves to 31 December and the time becomes
    // 00:00.
    QTest::newRow("fraction rounds to a whole day") << 1.999999995 << QDate(1899, 12, 31) << QTime(0, 0);
    QTest::newRow("1.25") << 1.25 << QDate(1899, 12, 31) << QTime(6, 0);
    // Epoch + 45063 days is 2023-05-17, and the fraction .5 is noon.
    QTest::newRow("a working day") << 45063.5 << QDate(2023, 5, 17) << QTime(12, 0);
    // NaN and infinity give an invalid date and time; 1e300 gives an invalid date but a valid
    // midnight.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QDate() << QTime();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QDate() << QTime();
    QTest::newRow("beyond every calendar") << 1e300 << QDate() << QTime(0, 0);
}

void TestUtils::doubleToDateTime()
{
    QFETCH(double, value);
    QFETCH(QDate, date);
    QFETCH(QTime, time);

    QCOMPARE(Zira::doubleToDate(value), date);
    QCOMPARE(Zira::doubleToTime(value), time);
    const QDateTime dateTime = Zira::doubleToDateTime(value);
    // doubleToDateTime uses local time even for invalid input; date and time are compared only
    // when both are valid.
    QCOMPARE(dateTime.timeSpec(), Qt::LocalTime);
    if (date.isValid() && time.isValid()) {
        QCOMPARE(dateTime.date(), date);
        QCOMPARE(dateTime.time(), time);
    }
}

void TestUtils::toDouble_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<double>("value");

    // The reverse direction: the date part plus the time part must add up to the same double as
    // the whole QDateTime.
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("31 December 1899 06:00") << QDateTime(QDate(1899, 12, 31), QTime(6, 0)) << 1.25;
    QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 29), QTime(12, 0)) << -0.5;
    QTest::newRow("2023-05-17 12:00") << QDateTime(QDate(2023, 5, 17), QTime(12, 0)) << 45063.5;
}

void TestUtils::toDouble()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(double, value);

    QCOMPARE(Zira::dateTimeToDouble(dateTime), value);
    QCOMPARE(Zira::dateToDouble(dateTime.date()) + Zira::timeToDouble(dateTime.time()), value);
    // The round trip back to date and time is checked only for non-negative values.
    if (value >= 0) {
        QCOMPARE(Zira::doubleToDate(value), dateTime.date());
        QCOMPARE(Zira::doubleToTime(value), dateTime.time());
    }
}

void TestUtils::getParamSelfDescribing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantList>("values"); // then one invalid value

    // Text that is no value (the keyword SET, commas) is skipped: 0x1F reads as unsigned 31, a
    // leading minus as a signed Int, bracketed hex as bytes and quoted text as a string.
    QTest::newRow("command line") << QByteArray("SET 0x1F, -5 [0aff] \"x y\"")
                                  << QVariantList{31u, -5, bytes({0x0A, 0xFF}), QStringLiteral("x y")};
    // A number followed by a star is a placeholder and reads as a null UInt.
    QTest::newRow("placeholder") << QByteArray("7*") << QVariantList{nullUInt()};
    QTest::newRow("placeholders in a row") << QByteArray("1* 2*, 3") << QVariantList{nullUInt(), nullUInt(), 3u};
    QTest::newRow("minus first in the text") << QByteArray("-5") << QVariantList{-5};
    QTest::newRow("plain number") << QByteArray("4097") << QVariantList{4097u};
    QTest::newRow("hexadecimal either case") << QByteArray("0XfF 0xAb") << QVariantList{255u, 0xABu};
    // 4294967297 is 2^32 + 1, so it wraps to 1.
    QTest::newRow("wraps at 32 bits") << QByteArray("4294967297") << QVariantList{1u};
    // Malformed values (0x without digits, an odd or unclosed byte string, an unterminated quote)
    // give an invalid value at once.
    QTest::newRow("0x without digits") << QByteArray("0x") << QVariantList{};
    QTest::newRow("0x and a letter") << QByteArray("0xg") << QVariantList{};
    QTest::newRow("empty byte string") << QByteArray("[]") << QVariantList{QByteArray()};
    QTest::newRow("odd byte string") << QByteArray("[ABC]") << QVariantList{};
    QTest::newRow("open byte string") << QByteArray("[0A") << QVariantList{};
    QTest::newRow("bracket at the end") << QByteArray("[") << QVariantList{};
    QTest::newRow("unterminated string") << QByteArray("\"abc") << QVariantList{};
    QTest::newRow("empty string") << QByteArray("\"\"") << QVariantList{QStringLiteral("")};
    QTest::newRow("nothing") << QByteArray("") << QVariantList{};
    QTest::newRow("no value") << QByteArray("SET_LOCAL ,;") << QVariantList{};
    // Bytes of 0x80 and above are skipped as non-digits, leaving only the 3.
    QTest::newRow("high bytes are no digits") << QByteArray("\xC0\xFF 3") << QVariantList{3u};
}

void TestUtils::getParamSelfDescribing()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantList, values);

    // An exact-size copy: a read past the terminating zero shows under ASan.
    std::unique_ptr<char[]> buffer(new char[size_t(text.size() + 1)]);
    // Copying size + 1 bytes takes QByteArray's terminating zero along, so getParam sees where the
    // text ends.
    std::memcpy(buffer.get(), text.constData(), size_t(text.size() + 1));
    const char *const end = buffer.get() + text.size();
    const char *pos = buffer.get();
    for (const QVariant &expected : values) {
        compareExactly(Zira::getParam(pos), expected);
        // pos must never step past the terminating zero.
        QVERIFY(pos <= end);
    }
    // Once the values run out getParam returns an invalid QVariant, and calling it again keeps
    // doing so.
    QVERIFY(!Zira::getParam(pos).isValid());
    QVERIFY(pos <= end);
    QVERIFY(!Zira::getParam(pos).isValid()); // and stays so
}

void TestUtils::getParamTyped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant::Type>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("consumed");

    QTest::newRow("date with a two-digit year") << QByteArray("31.12.99") << QVariant::Date
                                                << QVariant(QDate(2099, 12, 31)) << 8;
    QTest::newRow("date before 2000") << QByteArray("1.2.1999") << QVariant::Date << QVariant(QDate(3999, 2, 1)) << 8;
    // Any non-digit text separates day, month and year: "5/6 of 2024" is 5 June 2024, and reading
    // stops after the year, before the "!".
    QTest::newRow("date with any separators") << QByteArray("d=5/6 of 2024!") << QVariant::Date
                                              << QVariant(QDate(2024, 6, 5)) << 13;
    // A missing year gives an invalid QVariant; a placeholder stops at the star after one
    // character; an impossible day gives a valid QVariant holding an invalid QDate.
    QTest::newRow("date missing its year") << QByteArray("31.12") << QVariant::Date << QVariant() << 5;
    QTest::newRow("date with a placeholder") << QByteArray("1*.2.3") << QVariant::Date << QVariant() << 1;
    QTest::newRow("impossible date") << QByteArray("31.2.2024") << QVariant::Date << QVariant(QDate()) << 9;
    // A time needs hours, minutes and seconds: "12:30" gives an invalid QVariant, and 25:00:00
    // gives a QVariant holding an invalid QTime.
    QTest::newRow("time") << QByteArray("12:30:15") << QVariant::Time << QVariant(QTime(12, 30, 15)) << 8;
    QTest::newRow("time without seconds") << QByteArray("12:30") << QVariant::Time << QVariant() << 5;
    QTest::newRow("impossible time") << QByteArray("25:00:00") << QVariant::Time << QVariant(QTime()) << 8;
    // Int skips non-digits and keeps a minus; UInt ignores the sign, so "-7" reads as 7;
    // 0xFFFFFFFF read as Int is -1.
    QTest::newRow("negative int") << QByteArray("x -7") << QVariant::Int << QVariant(-7) << 4;
    QTest::newRow("uint ignores the sign") << QByteArray("-7") << QVariant::UInt << QVariant(7u) << 2;
    QTest::newRow("int from hexadecimal") << QByteArray("0xFFFFFFFF") << QVariant::Int << QVariant(-1) << 10;
    // For "12*" the result is a null UInt and pos stops at the star, two characters in.
    QTest::newRow("uint placeholder") << QByteArray("12*") << QVariant::UInt << nullUInt() << 2;
    QTest::newRow("int without digits") << QByteArray("abc") << QVariant::Int << QVariant() << 3;
    // A String is read only between quotes: "a " is skipped and pos ends just after the closing
    // quote, seven characters in.
    QTest::newRow("quoted string") << QByteArray("a \"b c\" d") << QVariant::String
                                   << QVariant(QStringLiteral("b c")) << 7;
    QTest::newRow("string without quotes") << QByteArray("abc") << QVariant::String << QVariant() << 3;
    QTest::newRow("byte string after text") << QByteArray("x[0102]") << QVariant::ByteArray
                                            << QVariant(bytes({1, 2})) << 6;
    // A consumed count of -1 means only that pos stayed inside the buffer is checked.
    QTest::newRow("odd byte string") << QByteArray("[ABC]") << QVariant::ByteArray << QVariant() << -1;
    // Double is not read at all: the result is invalid and pos does not move.
    QTest::newRow("double is not read") << QByteArray("1.5") << QVariant::Double << QVariant() << 0;
}

void TestUtils::getParamTyped()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant::Type, type);
    QFETCH(QVariant, value);
    QFETCH(int, consumed);

    std::unique_ptr<char[]> buffer(new char[size_t(text.size() + 1)]);
    std::memcpy(buffer.get(), text.constData(), size_t(text.size() + 1));
    const char *pos = buffer.get();
    compareExactly(Zira::getParam(pos, type), value);
    // Whatever the type, pos must stay between the start of the buffer and its terminating zero.
    QVERIFY(pos >= buffer.get() && pos <= buffer.get() + text.size());
    if (consumed >= 0)
        QCOMPARE(int(pos - buffer.get()), consumed);
}

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
