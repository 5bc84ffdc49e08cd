<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MapSetupDlg</name>
    <message>
        <source>Map parameters</source>
        <translation>Параметры карты</translation>
    </message>
    <message>
        <source>Tile servers:</source>
        <translation>Серверы тайлов:</translation>
    </message>
    <message>
        <source>current</source>
        <translation>текущий</translation>
    </message>
    <message>
        <source>name</source>
        <translation>имя</translation>
    </message>
    <message>
        <source>url template</source>
        <translation>шаблон адреса</translation>
    </message>
    <message>
        <source>cache folder</source>
        <translation>папка кэша</translation>
    </message>
    <message>
        <source>bing</source>
        <translation>bing</translation>
    </message>
    <message>
        <source>image extension</source>
        <translation>расширение изображений</translation>
    </message>
    <message>
        <source>Use antialiasing</source>
        <translation>Сглаживание</translation>
    </message>
    <message>
        <source>Append</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Append osm</source>
        <translation>Добавить osm</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Select directory</source>
        <translation>Выбор папки</translation>
    </message>
</context>
<context>
    <name>TileManager</name>
    <message>
        <source>No image for this zoom</source>
        <translation>Нет изображения для этого масштаба</translation>
    </message>
    <message>
        <source>No &apos;authenticationResultCode&apos; in result</source>
        <translation>В ответе нет &apos;authenticationResultCode&apos;</translation>
    </message>
    <message>
        <source>bing return empty resource set</source>
        <translation>bing вернул пустой набор ресурсов</translation>
    </message>
    <message>
        <source>bing not return any resouces</source>
        <translation>bing не вернул ни одного ресурса</translation>
    </message>
    <message>
        <source>No image url in bing info</source>
        <translation>В ответе bing нет адреса изображений</translation>
    </message>
    <message>
        <source>No subdomains for image url in bing info</source>
        <translation>В ответе bing нет поддоменов для адреса изображений</translation>
    </message>
    <message>
        <source>No bing logo url</source>
        <translation>В ответе bing нет адреса логотипа</translation>
    </message>
    <message>
        <source>Repeated keys in bing info</source>
        <translation>В ответе bing повторяются ключи</translation>
    </message>
</context>
<context>
    <name>TileViewPrivate</name>
    <message>
        <source>downloading ...</source>
        <translation>загрузка ...</translation>
    </message>
    <message>
        <source>network error %1
%2,%3</source>
        <translation>ошибка сети %1
%2,%3</translation>
    </message>
    <message>
        <source>Map settings</source>
        <translation>Настройки карты</translation>
    </message>
    <message>
        <source>Select background</source>
        <translation>Выбор подложки</translation>
    </message>
    <message>
        <source>Change transparency</source>
        <translation>Прозрачность</translation>
    </message>
</context>
</TS>
