// The protocol dictionaries as the protocol documents give them: one row per
// code, in the order of the documents, every text exactly as it stands there
// (misspellings included). Dictionaries.cpp turns the rows into the tables.
// Rows: CommandRow {code, keyword, reply keyword or nullptr, description,
// paramInNames, paramInTypes, paramInMin}; ReplyRow {code, paramOutNames,
// paramOutTypes, paramOutMin, properties}; ErrorRow {code, keyword,
// description}; EventRow {code, name, description, paramNames, paramTypes,
// paramMin, properties}.

#include "DictionaryData_p.h"

namespace Tavrix {

// clang-format off
// "Tavrix": the traffic light controllers.
constexpr CommandRow tavrixCommands[] = {
    {0x1000, "SET_LOCAL", nullptr, "переход в локальный режим", "", "", 0},
    {0x1001, "SET_PHASE", nullptr, "установка фазы", "phase number", "uint", 1},
    {0x1002, "SET_PROG", nullptr, "установка программы", "", "uint|QTime", 1},
    {0x1003, "SET_GROUP", nullptr, "установка группы", "", "uint|uint", 2},
    {0x1004, "SET_YF", nullptr, "установка режима ЖМ", "", "", 0},
    {0x1005, "SET_OS", nullptr, "установка режима ОС", "", "", 0},
    {0x1006, "SET_START", nullptr, "рестарт контроллера", "", "", 0},
    {0x1007, "SET_DATE", nullptr, "установка даты", "", "QDate|QTime", 1},
    {0x1008, "SET_TIME", nullptr, "установка времени", "", "QTime", 1},
    {0x1009, "SET_CONFIG", nullptr, "запись блока конфигурации или firmware", "", "uint|uint|QByteArray", 3},
    {0x100A, "SET_VERB", nullptr, "управление сообщениями", "", "uint", 1},
    {0x100B, "SET_EVENT", nullptr, "управление автоматическим отчетом о событиях", "event mask", "uint", 1},
    {0x100C, "SET_TOUT", nullptr, "установка времени действия команд", "period of inactivity", "uint", 1},
    {0x100D, "SET_DPROG", nullptr, "перезапись динамической программы", "", "uint|QByteArray", 2},
    {0x100E, "SET_DDMAP", nullptr, "перезапись динамической суточной карты", "", "QByteArray", 1},
    {0x100F, "SET_DSDY", nullptr, "перезапись динамического массива особых дней года", "", "QByteArray", 1},
    {0x10001010, "SET_TDTIME", nullptr, "установка периода статистики детекторов транспорта", "period statistics", "uint", 1},
    {0x1011, "SET_VPU", nullptr, "динамическое управление активностью ВПУ", "", "uint|uint", 1},
    {0x1012, "SET_EVTCFG", nullptr, "конфигурирование отчета о событиях", "номер события|блок данных", "uint|QByteArray", 2},
    {0x1013, "SET_QUERY", nullptr, "реакция на запрос", "тип источника|код запроса|параметр запроса", "uint|uint|uint", 3},
    {0x1014, "SET_PASSKY", nullptr, "модификация базы ключей доступа", "тип устройства|режим|ID ключа", "uint|uint|QByteArray", 2},
    {0x1301, "DAT_TRANSF", nullptr, "передача блока данных устройству с отложенным ответом", "", "uint|QByteArray", 2},
    {0x1100, "GET_STAT", "STAT", "запрос статуса контроллера", "", "", 0},
    {0x1101, "GET_REFER", "REFER", "запрос привязки конфигурации", "", "uint", 0},
    {0x1102, "GET_GROUP", "GROUP", "запрос состояния группы", "", "uint", 1},
    {0x1103, "GET_SENS", "SENS", "запрос параметров ДК", "", "", 0},
    {0x1104, "GET_SWITCH", "SWITCH", "запрос состояния ключа", "", "uint", 1},
    {0x1105, "GET_TDET", "TDET", "запрос состояния детектора транспорта", "номер детектора", "uint", 1},
    {0x1106, "GET_DATE", "DATE", "считать календарь", "", "", 0},
    {0x1107, "GET_JRNL", "JRNL", "получить журнал", "номер блока", "uint", 1},
    {0x1108, "GET_CONFIG", "CONFIG", "чтение блока конфигурации", "область|адрес блока", "uint|uint", 2},
    {0x1109, "GET_TWP", "TWP", "запрос состояния пульта пешехода", "", "uint|uint", 2},
    {0x110A, "GET_DEVICE", "DEVICE", "чтение ID и флага обслуживания устройства", "", "uint|uint", 2},
    {0x110B, "GET_CLIST", "CLIST", "запрос списка параметров конфигурации", "", "uint", 1},
    {0x110C, "GET_VPU", "VPU", "запрос параметров ВПУ", "", "", 0},
    {0x110D, "GET_QUERY", "QUERY", "проверка состояния запросов", "тип источника", "uint", 1},
    {0x110E, "GET_PASSDB", "PASSDB", "чтение параметров локальной базы ключей доступа", "тип устройства", "uint", 1},
    {0x110F, "GET_PASSKY", "PASSKY", "чтение ключа доступа из базы ключей", "тип устройства|режим", "uint|uint", 2},
    {0x1110, "GET_POWER", "POWER", "Чтение параметров силового питания и потребления электроэнергии", "число тарифов", "uint", 0},
    {0x1300, "DAT_SERV", "SERV", "передача блока данных (команд) устройству", "", "uint|QByteArray", 2},
};
// One row per answered Tavrix command, paired with its CommandRow by code and not by position, so
// buildCommands gives output tables exactly to the commands that carry a reply keyword. The
// minimum counts leading parameters that must be present: GET_STAT's reply (0x1100) lists 18 types
// and a minimum of 15, so its first 15 values are required. Property slots line up with parameter
// positions. A slot holding only a space names no property: in the list for 0x1103, eight blank
// slots come first and upsFlags takes the ninth, the position of the power-system flags.
constexpr ReplyRow tavrixReplies[] = {
    {0x1100, "флаги аварии|флаги ошибок|устройства/исправность|устройства/состав|флаги питания|источник управления|алгоритм|программа|счетчик программы|фаза|длит. фазы|счетчик фазы|счетчик переходного периода|режим|флаг тестового режима|значение ошибки синхронизации|флаги загрузки динамических параметров|счётчик цикла", "uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint", 15, "damageFlags|errorFlags|unitGoodFlags|unitFlags|powerFlags|controlSource|controlAlgorithm|currentProgram|9|currentPhase|phaseLength|12|transitionFlag|keyRegime|testModeFlag|5|6|7"},
    {0x1101, "", "QString|uint|QString|QString", 2, ""},
    {0x1102, "", "uint|uint", 2, ""},
    {0x1103, "датчики вскрытия|Uпит1 мВ|Uпит2 мВ|температура K|батарея мВ|общий ток мА|напр. сети В|АРУ приемника|флаги системы питания|заряд АКБ %", "uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint", 9, " | | | | | | | |upsFlags"},
    {0x1104, "", "uint|uint|uint|uint|uint|uint|uint|uint|uint|uint|uint", 11, ""},
    {0x1105, "номер детектора|занятость|ср.скорость|машин всего|тип 1|тип 2|тип 3|тип 4|тип 5", "uint|uint|uint|uint|uint|uint|uint|uint|uint", 4, ""},
    {0x1106, "", "QDate", 1, ""},
    {0x1107, "номер блока|данные", "uint|QByteArray", 2, ""},
    {0x1108, "область|адрес блока|данные", "uint|uint|QByteArray", 3, ""},
    {0x1109, "", "uint|uint", 2, ""},
    {0x110A, "", "QString|uint", 2, ""},
    {0x110B, "", "uint|QByteArray", 2, ""},
    {0x110C, "флаг блокировки|флаги состояния", "uint|uint", 2, "ecuLock|ecuStatus"},
    {0x110D, "тип источника|код запроса|параметр запроса", "uint|uint|uint", 3, ""},
    {0x110E, "тип устройства|количество ключей доступа в базе|свободно записей в базе|блок данных базы ключей", "uint|uint|uint|QByteArray", 4, ""},
    {0x110F, "тип устройства|статус|осталось несчитанных ключей в базе|код ключа", "uint|uint|uint|QByteArray", 4, ""},
    {0x1110, "флаги состояния системы питания|Заряд АКБ,%|Напряжение первичной сети|время работы от АКБ|потребляемая мощность|максимальная потребляемая мощность|тариф 1|тариф 2|тариф 3|тариф 4", "uint|uint|uint|uint|uint|uint|QString|QString|QString|QString", 7, ""},
    {0x1300, "", "uint|QByteArray", 2, ""},
};
// Codes split into a low group and a group from 0x1200 whose keywords begin with '>'. The NOT_EXEC
// keywords carry their number inside the text, so ">NOT_EXEC 1" through ">NOT_EXEC 255" are six
// distinct keywords that codeOfKeyword has to match exactly, space and digits included. OK at
// 0x0000 and ">O.K." at 0x1200 share a description but stay separate codes. Codes absent from the
// table, such as 0x0010, read as an empty name and description through value().
constexpr ErrorRow tavrixErrors[] = {
    {0x0000, "OK", "команда выполнена успешно"},
    {0x0005, "INVALID_COMMAND", "Неверная команда"},
    {0x0006, "INVALID_DEVICE_TYPE", "Неверный тип устройства"},
    {0x0007, "INVALID_DEVICE_ID", "Неверный идентификатор устройства"},
    {0x0008, "INVALID_PARAM", "Неверный блок параметров"},
    {0x0009, "INVALID_MSG", "Неверные данные от сервера"},
    {0x000A, "SRV_DISCONNECT", "Отключение сервера"},
    {0x000B, "CONNECTION_ERROR", "Потеря связи с сервером"},
    {0x000C, "QUEUE_OVERFLOW", "Переполнена очередь команд"},
    {0x000D, "NOTREPLY", "Устройство ни разу не ответило"},
    {0x000E, "TRY_END", "Исчерпаны попытки выполнить команду"},
    {0x000F, "SRV_INACTIVE", "Сервер неактивен"},
    {0x0011, "NO_RIGHTS", "Недостаточно прав для выполнения команды"},
    {0x1200, ">O.K.", "команда выполнена успешно"},
    {0x1201, ">OFF_LINE", "не обслуживается ДК"},
    {0x1202, ">BAD_CHECK", "ошибка контрольной суммы"},
    {0x1203, ">UNINDENT", "ключевое слово не распознано"},
    {0x1204, ">BROKEN", "обрыв сообщения по тайм-ауту"},
    {0x1205, ">TOO_LONG", "превышение длины сообщения"},
    {0x1206, ">BAD_DATA", "ошибка в строке данных"},
    {0x1207, ">BAD_PARAM", "не найден или неверный параметр"},
    {0x1208, ">NOT_EXEC 1", "нет приоритета для выполнения"},
    {0x1209, ">NOT_EXEC 2", "неверные параметры"},
    {0x120A, ">NOT_EXEC 3", "неверная команда"},
    {0x120B, ">NOT_EXEC 4", "выполнение невозможно"},
    {0x120C, ">NOT_EXEC 5", "внутренняя ошибка передачи (переполнение буфера)"},
    {0x120D, ">NOT_EXEC 255", "ЦП не отвечает (время ожидания истекло)"},
};
// Here the name field holds a short Russian name, not a keyword, and 0x000B has an empty
// description. Most events map no properties. For 0x0003 the leading space leaves the first
// parameter unmapped and sends the next four to controlSource, controlAlgorithm, currentProgram
// and keyRegime. For 0x0004 three names cover the first three of four parameters, so the cycle
// counter updates nothing. The last type of 0x000E is "int", which typeList turns into a signed
// Int, unlike every other numeric parameter in this table. A minimum of 0, as for 0x0000, makes
// every parameter optional.
constexpr EventRow tavrixEvents[] = {
    {0x0000, "Включение", "инициализация контроллера после включения ,сброса или по какой – либо другой причине", "номер конфигурационного файла|причина сброса|флаг тестового режима", "uint|uint|uint", 0, ""},
    {0x0001, "Авария", "возникновение неисправности не позволяющей продолжить работу (ситуации «контроль красного», «контроль зелёного», фатальные замыкания в кабелях и отказы оборудования)", "код аварии|параметр 1|параметр 2|параметр 3", "uint|uint|uint|uint", 1, ""},
    {0x0002, "Ошибка", "возникновение неисправности позволяющей продолжить работу(изменение нагрузки (сгорание ламп), не фатальные замыкания в кабелях и часть отказов оборудования информационного крейта)", "код ошибки|параметр 1|параметр 2|параметр 3", "uint|uint|uint|uint", 1, ""},
    {0x0003, "Состояние", "изменение состояния контроллера", "номер параметра/вскрытие ДК|источник управления|алгоритм управления|номер программы|режим управления ключами", "uint|uint|uint|uint|uint", 5, " |controlSource|controlAlgorithm|currentProgram|keyRegime"},
    {0x0004, "Фаза", "смена фазы", "номер фазы|длительность фазы|флаг переходного периода|счётчик цикла", "uint|uint|uint|uint", 3, "currentPhase|phaseLength|transitionFlag"},
    {0x0005, "Группа", "изменение состояния сигнальной группы", "номер группы|состояние группы|счётчик цикла", "uint|uint|uint", 2, ""},
    {0x0006, "Ключ", "изменение состояния ключа", "номер ключа|состояние ключа|цвет ключа", "uint|uint|uint", 3, ""},
    {0x0007, "Детектор", "Статистические данные с детектора транспорта", "номер детектора|занятость|ср.скорость|машин всего|машин типа 1|машин типа 2|машин типа 3|машин типа 4|машин типа 5", "uint|uint|uint|uint|uint|uint|uint|uint|uint", 4, ""},
    {0x0008, "ТВП", "нажатие на кнопку пешехода", "адрес кнопки", "uint", 1, ""},
    {0x0009, "Источник запросов", "сообщение от источника запросов", "тип источника|код|параметр", "uint|uint|uint", 3, ""},
    {0x000A, "Запись в журнал", "нерасшифрованная простая запись журнала, либо часть составной записи", "данные", "QByteArray", 1, ""},
    {0x000B, "Попытка восстановления", "", "код действия|параметр 1|параметр 2|параметр 3", "uint|uint|uint|uint", 1, ""},
    {0x000C, "Сообщение от устройства", "устройство передает блок данных (по собственной инициативе или данные – ответ на запрос)", "тип устройства|данные", "uint|QByteArray", 2, ""},
    {0x000D, "Ключ доступа", "предъявление ключа доступа", "тип устройства|статус ключа|данные", "uint|uint|QByteArray", 3, ""},
    {0x000E, "Параметр вне допуска", "контролируемый параметр вне допуска", "тип параметра|состояние|значение|отклонение от номинала", "uint|uint|uint|int", 4, ""},
    {0x000F, "Данные о транспортном потоке", "передаются данные о плотности транспортного потока по направлениям", "номер направления|тип статистики|счётчик цикла|время накопления|данные", "uint|uint|uint|uint|QByteArray", 5, ""},
};

// "Norvik": zone control.
constexpr CommandRow norvikCommands[] = {
    {0x1000, "SET_LOCAL", nullptr, "отключить управление зоной", "таймаут", "uint", 1},
    {0x1001, "SET_STRAT", nullptr, "установить стратегию", "стратегия|таймаут", "uint|uint", 2},
    {0x1002, "SET_ASTATE", nullptr, "установить состояние района управления", "район|состояние|таймаут", "uint|uint|uint", 3},
    {0x1003, "SET_APSTATE", nullptr, "установить предопределённое состояние района управления", "район|состояние|таймаут", "uint|uint|uint", 3},
    {0x1004, "SET_DPROG", nullptr, "загрузить динамическую программу в контроллер", "контроллер|таймау|контентт", "uint|uint|QByteArray", 3},
    {0x1005, "SET_DEFAULT", nullptr, "перевести зону в режим управления по-умолчанию", "", "", 0},
    {0x1006, "SET_ADEFAULT", nullptr, "перевести район в режим управления по-умолчанию", "район", "uint", 1},
    {0x1007, "SET_EVENT", nullptr, "установить маску событий", "маска", "uint", 1},
    {0x1100, "GET_STATE", "STATE", "получить состояние зоны", "", "", 0},
    {0x1101, "GET_REFER", "REFER", "получить содержимое активной динамической программы контроллера", "детальность", "uint", 1},
    {0x1102, "GET_DPROG", "DPROG", "получить содержимое активной динамической программы контроллера", "контроллер", "uint", 1},
    {0x1103, "GET_CONFIG", "CONFIG", "получить содержимое конфигурации", "позиция", "uint", 1},
    {0x1104, "GET_CONFIG_HASH", "CONFIG_HASH", "получить хэш конфигурации", "", "", 0},
    {0x1105, "GET_CONFIG_SIZE", "CONFIG_SIZE", "получить размер конфигурации, закодированной в base64", "", "", 0},
};
// GET_STATE's reply (0x1100) maps all three of its parameters to properties, the third being the
// QString areasState, yet only the first two are required. Every other Norvik reply maps no
// property. The replies from 0x1103 to 0x1105 each carry a single required value: configuration
// content, its hash and its size.
constexpr ReplyRow norvikReplies[] = {
    {0x1100, "источник управления зоны|активная стратегия|состояние районов", "uint|uint|QString", 2, "controlSource|strategy|areasState"},
    {0x1101, "тип|зона|имя", "QString|uint|QString", 2, ""},
    {0x1102, "контроллер|контент", "uint|QByteArray", 2, ""},
    {0x1103, "содержимое", "QByteArray", 1, ""},
    {0x1104, "хэш", "QByteArray", 1, ""},
    {0x1105, "размер", "uint", 1, ""},
};
// INVALID_PARAM stands under two codes here, 0x0002 and 0x0008, so codeOfKeyword with that keyword
// returns whichever of them the hash visits first, while a lookup by code stays unambiguous. The
// '>' group spells success ">OK", not ">O.K." as in the Tavrix table, so a keyword from one
// protocol need not be found in another protocol's table.
constexpr ErrorRow norvikErrors[] = {
    {0x0000, "OK", "команда выполнена успешно"},
    {0x0002, "INVALID_PARAM", "Устройство вернуло неверный блок параметров"},
    {0x0005, "INVALID_COMMAND", "Неверная команда"},
    {0x0006, "INVALID_DEVICE_TYPE", "Неверный тип устройства"},
    {0x0007, "INVALID_DEVICE_ID", "Неверный идентификатор устройства"},
    {0x0008, "INVALID_PARAM", "Неверный блок параметров"},
    {0x0009, "INVALID_MSG", "Неверные данные от сервера"},
    {0x000A, "SRV_DISCONNECT", "Отключение сервера"},
    {0x000B, "CONNECTION_ERROR", "Потеря связи с сервером"},
    {0x000C, "QUEUE_OVERFLOW", "Переполнена очередь команд"},
    {0x000D, "NOTREPLY", "Устройство ни разу не ответило"},
    {0x000E, "TRY_END", "Исчерпаны попытки выполнить команду"},
    {0x000F, "SRV_INACTIVE", "Сервер неактивен"},
    {0x0011, "NO_RIGHTS", "Недостаточно прав для выполнения команды"},
    {0x1200, ">OK", "команда завершилась успешно"},
    {0x1201, ">INV_STRAT", "неправильный номер стратегии"},
    {0x1202, ">NULL_STRAT", "задана нулевая стратегия. Означает ошибку в конфигурации, когда службе по каким-либо причинам не удалось найти стратегию по заданному идентификатору"},
    {0x1203, ">INV_AREA", "неправильный номер района"},
    {0x1204, ">INV_STATE", "неправильный номер состояния"},
    {0x1205, ">NULL_STATE", "нулевое состояние. Означает ошибку в конфигурации, когда службе по каким-либо причинам не удалось найти состояние для района по заданному идентификатору"},
    {0x1206, ">INV_PSTATE", "неправильный номер предопределённого состояния"},
    {0x1207, ">INV_CONT", "неправильный номер контроллера"},
    {0x1208, ">INV_DPROG", "неправильное содержание динамической программы"},
    {0x1209, ">UNIDENT", "неизвестная команда или неправильный формат команды"},
    {0x120A, ">ERR_METACALL", "ошибка метавызова"},
    {0x120B, ">INV_ARG_TYPE", "передан неправильный тип аргумента"},
    {0x120C, ">INV_ARG_COUNT", "передано неправильное число аргументов"},
    {0x120D, ">INV_CMD", "не найден соответствующий метод в корневом объекте"},
};
// Name and description carry the same text in every row. Events 0x0002 and 0x0003 both map their
// first parameter to areaId, ahead of the source or state properties that follow it. Every
// parameter of these four events is required, because each minimum equals its parameter count.
constexpr EventRow norvikEvents[] = {
    {0x0000, "изменение источника управления зоны", "изменение источника управления зоны", "источник управления", "uint", 1, "controlSource"},
    {0x0001, "изменение текущей стратегии", "изменение текущей стратегии", "номер стратегии", "uint", 1, "strategy"},
    {0x0002, "изменение источника управления района", "изменение источника управления района", "номер района|источник управления", "uint|uint", 2, "areaId|areaControlSource"},
    {0x0003, "изменение текущего состояния района", "изменение текущего состояния района", "номер района|номер состояния|номер предопределённого состояния", "uint|uint|uint", 3, "areaId|areaState|areaSpecialState"},
};

// "MetaRpc": remote calls on opaque byte blocks.
constexpr CommandRow metaRpcCommands[] = {
    {0x1105, "SET_EVENT", nullptr, "установить маску событий", "маска", "uint", 1},
    {0x1100, "GETINFO", "INFO", "", "", "", 0},
    {0x1101, "GETMETAINFO", "METAINFO", "", "", "", 0},
    {0x1102, "INVOKE", "ANSWER", "", "", "QByteArray", 1},
    {0x1103, "SIGCONNECT", "SIGCONNECTRES", "", "", "QByteArray", 1},
    {0x1104, "SIGDISCONNECT", "SIGDISCONNECTRES", "", "", "QByteArray", 1},
};
// Each of the five answered commands returns one required, unnamed QByteArray that maps to no
// property. Pairing is by code: the command table starts with 0x1105, the reply table with 0x1100.
// SET_EVENT has no reply keyword and no row here, so it is the only entry of notReply.
constexpr ReplyRow metaRpcReplies[] = {
    {0x1100, "", "QByteArray", 1, ""},
    {0x1101, "", "QByteArray", 1, ""},
    {0x1102, "", "QByteArray", 1, ""},
    {0x1103, "", "QByteArray", 1, ""},
    {0x1104, "", "QByteArray", 1, ""},
};
// The low codes are numbered differently from the other two protocols: INVALID_COMMAND is 0x0002
// here but 0x0005 for Tavrix and Norvik, and SRV_INACTIVE is 0x000B rather than 0x000F. A code
// therefore means something only together with its protocol's set. INVALID_PARAM again sits under
// two codes, 0x0001 and 0x0004. The last two rows have empty descriptions.
constexpr ErrorRow metaRpcErrors[] = {
    {0x0000, "OK", "команда выполнена успешно"},
    {0x0001, "INVALID_PARAM", "Устройство вернуло неверный блок параметров"},
    {0x0002, "INVALID_COMMAND", "Неверная команда"},
    {0x0003, "INVALID_DEVICE_ID", "Неверный идентификатор устройства"},
    {0x0004, "INVALID_PARAM", "Неверный блок параметров"},
    {0x0005, "INVALID_MSG", "Неверные данные от сервера"},
    {0x0006, "SRV_DISCONNECT", "Отключение сервера"},
    {0x0007, "CONNECTION_ERROR", "Потеря связи с сервером"},
    {0x0008, "QUEUE_OVERFLOW", "Переполнена очередь команд"},
    {0x0009, "NOTREPLY", "Устройство ни разу не ответило"},
    {0x000A, "TRY_END", "Исчерпаны попытки выполнить команду"},
    {0x000B, "SRV_INACTIVE", "Сервер неактивен"},
    {0x0011, "NO_RIGHTS", "Недостаточно прав для выполнения команды"},
    {0x1200, ">OK", "команда завершилась успешно"},
    {0x1209, ">UNIDENT", "неизвестная команда или неправильный формат команды"},
    {0x120A, ">INVALID_CMD_NUMBER", ""},
    {0x120B, ">INVALID_START_CHAR", ""},
};
// There is a single event, at code 1, with one required QByteArray named "data". A lookup of code
// 0 in this protocol reads as empty.
constexpr EventRow metaRpcEvents[] = {
    {0x0001, "сигналы", "сигналы", "data", "QByteArray", 1, ""},
};

// "JsonRpc": remote calls in JSON text; it has no errors.
constexpr CommandRow jsonRpcCommands[] = {
    {0x0000, "INVOKE", "ANSWER", "", "json data", "QByteArray", 1},
};
// The reply to INVOKE, at code 0, is one required QByteArray named "json data" that maps to no
// property; the dictionary keeps only its type, not its JSON structure.
constexpr ReplyRow jsonRpcReplies[] = {
    {0x0000, "json data", "QByteArray", 1, ""},
};
// The one event also sits at code 0, has the keyword-like name EVENT and an empty description, and
// carries one required QByteArray.
constexpr EventRow jsonRpcEvents[] = {
    {0x0000, "EVENT", "", "json data", "QByteArray", 1, ""},
};
// clang-format on

const ProtocolRows tavrixRows{tavrixCommands, tavrixReplies, tavrixErrors, tavrixEvents};
// Aggregate initialisation follows member declaration order, so each brace list must name its
// tables as commands, replies, errors, events, the members that buildSet reads by name.
const ProtocolRows norvikRows{norvikCommands, norvikReplies, norvikErrors, norvikEvents};
const ProtocolRows metaRpcRows{metaRpcCommands, metaRpcReplies, metaRpcErrors, metaRpcEvents};
// The errors member is initialised from empty braces, so buildErrors gets no rows, and every
// JsonRpc error name or description lookup reads as empty.
const ProtocolRows jsonRpcRows{jsonRpcCommands, jsonRpcReplies, {}, jsonRpcEvents};

} // namespace Tavrix
