/*
 * Draws boolean cells of item views and lets the user toggle them. Editable cells are drawn as a
 * style check box or radio button that holds the cell's Qt::EditRole value, and non-editable cells
 * as a red mark. editorEvent flips the value in the model directly on a double click or Space.
 * createEditor, setEditorData and setModelData pass the same boolean through a QCheckBox editor,
 * and createEditor gives none when the delegate is read-only.
 */
#include "CheckBoxDelegate_p.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Largest side of the drawn box within a cell.
constexpr int MaxBoxSide = 30;

// The box is a square whose side is the shorter side of the cell, capped at MaxBoxSide, placed at
// the cell's centre. For example, a 100x20 cell gets a 20x20 box and a 200x80 cell gets a 30x30
// box.
QRect centredBox(const QRect &cell)
{
    const int side = qMin(qMin(cell.width(), cell.height()), MaxBoxSide);
    QRect box(0, 0, side, side);
    box.moveCenter(cell.center());
    return box;
}

} // namespace

CheckBoxDelegate::CheckBoxDelegate(QObject *parent, bool radioLook, bool readOnly)
    : QItemDelegate(parent)
    , radioLook(radioLook)
    , readOnly(readOnly)
{
}

// A read-only delegate leaves out State_Enabled, so the style draws its boxes greyed while they
// still show the value. The view's selection is carried over so that the box matches the selected
// row.
void CheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!(index.flags() & Qt::ItemIsEditable)) {
        paintNotEditable(painter, option);
        return;
    }
    QStyleOptionButton button;
    button.rect = centredBox(option.rect);
    button.state = index.data(Qt::EditRole).toBool() ? QStyle::State_On : QStyle::State_Off;
    if (!readOnly)
        button.state |= QStyle::State_Enabled;
    if (option.state & QStyle::State_Selected)
        button.state |= QStyle::State_Selected;
    QApplication::style()->drawControl(radioLook ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &button, painter);
}

// The mark takes the size of the style's own check or radio indicator, centred in the cell. It is
// drawn at 0.8 opacity with corners rounded at 30 percent of its size. save() and restore() keep
// these painter settings from leaking into the next cells.
void CheckBoxDelegate::paintNotEditable(QPainter *painter, const QStyleOptionViewItem &option) const
{
    QStyleOptionButton button;
    button.rect = option.rect;
    QRect indicator = QApplication::style()->subElementRect(
        radioLook ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &button);
    indicator.moveCenter(option.rect.center());
    painter->save();
    painter->setOpacity(0.8);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::red);
    painter->setBrush(Qt::red);
    painter->drawRoundedRect(indicator, 30, 30, Qt::RelativeSize);
    painter->restore();
}

QWidget *CheckBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // An editor would let the user change a value that must stay as it is.
    if (readOnly)
        return nullptr;
    auto *editor = new QCheckBox(parent);
    editor->setAutoFillBackground(false);
    return editor;
}

void CheckBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The cast returns null for editors of any other type, which are then left untouched.
    if (auto *box = qobject_cast<QCheckBox *>(editor))
        box->setChecked(index.data(Qt::EditRole).toBool());
}

void CheckBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QCheckBox *>(editor))
        model->setData(index, box->isChecked(), Qt::EditRole);
}

// Returning true consumes the event. A single click is not a key press, so it returns false and
// passes on to the view without toggling.
bool CheckBoxDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &, const QModelIndex &index)
{
    if (readOnly || !(index.flags() & Qt::ItemIsEditable))
        return false;
    const bool toggles = event->type() == QEvent::MouseButtonDblClick
        || (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space);
    if (toggles) {
        // The new value is the negation of the stored one, written with the same role that paint
        // reads.
        model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
        return true;
    }
    // Other keys must not open an editor over the cell.
    return event->type() == QEvent::KeyPress;
}
