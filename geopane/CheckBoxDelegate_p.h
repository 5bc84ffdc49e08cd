#ifndef GEOPANE_CHECKBOXDELEGATE_P_H
#define GEOPANE_CHECKBOXDELEGATE_P_H

#include <geopane/geopane_export.h>

#include <QItemDelegate>

/*!
    \internal
    \class CheckBoxDelegate
    Draws a boolean cell (its Qt::EditRole data) as a check box or radio
    button and toggles it by double click or Space, never by a single click.
    A cell that is not editable is drawn as a red mark.
*/
class GEOPANE_EXPORT CheckBoxDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    /*!
        Creates a delegate as a child of \a parent that draws radio buttons
        if \a radioLook is set, and never changes a value if \a readOnly is set.
    */
    CheckBoxDelegate(QObject *parent, bool radioLook, bool readOnly);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    void paintNotEditable(QPainter *painter, const QStyleOptionViewItem &option) const;

    const bool radioLook;
    const bool readOnly;
};

#endif
