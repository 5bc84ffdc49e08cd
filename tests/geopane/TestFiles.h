#ifndef GEOPANE_TESTS_TESTFILES_H
#define GEOPANE_TESTS_TESTFILES_H

#include <QByteArray>
#include <QString>

namespace TestFiles {

/*! Returns the whole content of the file at \a path, or an empty array. */
QByteArray read(const QString &path);
/*! Writes \a content to \a path, creating its folder; false on failure. */
bool write(const QString &path, const QByteArray &content);

} // namespace TestFiles

#endif
