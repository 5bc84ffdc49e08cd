#ifndef GEOPANE_MAPSETUPDLG_P_H
#define GEOPANE_MAPSETUPDLG_P_H

#include "TileServer_p.h"

#include <geopane/geopane_export.h>

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QRadioButton;
class QTableWidget;

/*!
    \internal
    The dialog in which the user edits a map view's tile servers and its
    antialiasing. It shows the list on construction and writes it back only
    in accept(); afterwards currentServer() and antialiasing() give the
    choices made.
*/
class GEOPANE_EXPORT MapSetupDlg : public QDialog
{
    Q_OBJECT

public:
    /*! Table columns. */
    enum Column { CurrentColumn, NameColumn, UrlColumn, FolderColumn, BingColumn, ExtColumn, ColumnCount };

    /*!
        Creates the dialog over \a servers, of which \a current is the current
        one (the first if null), with the antialiasing flag \a antialiasing.
    */
    MapSetupDlg(std::vector<std::unique_ptr<TileServer>> *servers, TileServer *current, bool antialiasing,
        QWidget *parent = nullptr);
    ~MapSetupDlg() override;

    /*! Returns the record chosen as current, or null. */
    TileServer *currentServer() const;
    /*! Returns whether antialiasing is chosen. */
    bool antialiasing() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

public Q_SLOTS:
    void accept() override;

private Q_SLOTS:
    void changeCacheDir();
    void addRow();
    void addOsmRow();
    void removeRow();

private:
    void buildLayout();
    void appendRow(const TileServer &server, bool current);
    QRadioButton *currentButton(int row) const;
    QString cellText(int row, int column) const;
    QString folderOf(int row) const;
    TileServer *recordForRow(int row);

    std::vector<std::unique_ptr<TileServer>> *const servers;
    TileServer *current;
    bool antialiasingOn;
    QTableWidget *table = nullptr;
    QCheckBox *antialiasingBox = nullptr;
    class QButtonGroup *currentGroup = nullptr;
};

#endif
