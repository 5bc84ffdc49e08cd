/*
 * Edits a caller-owned list of tile servers as a table with one row per record, a radio button for
 * the current server, and an antialiasing switch. The constructor copies the records into the
 * table, and all edits stay in the table until accept. accept writes the rows back into the same
 * vector, drops records beyond the row count, and updates the current server and the antialiasing
 * flag. currentServer and antialiasing give those results once the dialog has closed.
 */
#include "MapSetupDlg_p.h"

#include "CheckBoxDelegate_p.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace {

// This dynamic property links each row's browse button to its folder label, so changeCacheDir can
// tell which row was clicked.
const char *const CellLabelProperty = "cell_label";
// The placeholders %1, %2 and %3 stand for the zoom level, the x coordinate and the y coordinate
// of a tile.
const QString OsmUrl = QStringLiteral("https://tile.openstreetmap.org/%1/%2/%3.png");

} // namespace

// servers must be non-null and must outlive the dialog, because accept writes into it. If no
// current server is given, the first record becomes current.
MapSetupDlg::MapSetupDlg(
    std::vector<std::unique_ptr<TileServer>> *servers, TileServer *current, bool antialiasing, QWidget *parent)
    : QDialog(parent)
    , servers(servers)
    , current(current)
    , antialiasingOn(antialiasing)
{
    buildLayout();
    if (!this->current && !servers->empty())
        this->current = servers->front().get();
    for (const auto &server : *servers)
        appendRow(*server, server.get() == this->current);
    table->resizeColumnsToContents();
    antialiasingBox->setChecked(antialiasing);
}

MapSetupDlg::~MapSetupDlg() = default;

void MapSetupDlg::buildLayout()
{
    setObjectName(QStringLiteral("MapSetupDlg"));
    setWindowTitle(tr("Map parameters"));
    resize(574, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *label = new QLabel(tr("Tile servers:"), this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("mapsTable"));
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalHeaderLabels(
        { tr("current"), tr("name"), tr("url template"), tr("cache folder"), tr("bing"), tr("image extension") });
    // The bing column shows a check box that can be toggled; it reads and writes the item's
    // EditRole boolean.
    table->setItemDelegateForColumn(BingColumn, new CheckBoxDelegate(table, false, false));
    layout->addWidget(table);
    // A QButtonGroup is exclusive by default, so checking one row's radio button unchecks the
    // others.
    currentGroup = new QButtonGroup(this);

    antialiasingBox = new QCheckBox(tr("Use antialiasing"), this);
    antialiasingBox->setObjectName(QStringLiteral("antialiasing"));
    layout->addWidget(antialiasingBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MapSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MapSetupDlg::reject);
    layout->addWidget(buttons);
    QMetaObject::connectSlotsByName(this);
}

void MapSetupDlg::appendRow(const TileServer &server, bool isCurrent)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto *radio = new QRadioButton;
    currentGroup->addButton(radio);
    radio->setChecked(isCurrent);
    table->setCellWidget(row, CurrentColumn, radio);
    table->setItem(row, NameColumn, new QTableWidgetItem(server.name));
    table->setItem(row, UrlColumn, new QTableWidgetItem(server.url));

    // The folder is kept in a label, not in an item. folderOf later finds that label with
    // findChild.
    auto *folderCell = new QWidget;
    auto *folderLayout = new QHBoxLayout(folderCell);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    auto *folder = new QLabel(server.dir, folderCell);
    auto *browse = new QToolButton(folderCell);
    browse->setText(QStringLiteral("..."));
    browse->setProperty(CellLabelProperty, QVariant::fromValue<QObject *>(folder));
    connect(browse, &QToolButton::clicked, this, &MapSetupDlg::changeCacheDir);
    folderLayout->addWidget(folder, 1);
    folderLayout->addWidget(browse);
    table->setCellWidget(row, FolderColumn, folderCell);

    auto *bing = new QTableWidgetItem;
    // The flag is stored as an EditRole boolean, not as text, because the check-box delegate reads
    // and writes that role.
    bing->setData(Qt::EditRole, server.bing);
    table->setItem(row, BingColumn, bing);
    table->setItem(row, ExtColumn, new QTableWidgetItem(server.ext));
}

TileServer *MapSetupDlg::currentServer() const
{
    return current;
}

bool MapSetupDlg::antialiasing() const
{
    return antialiasingOn;
}

void MapSetupDlg::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(tr("Append"), this, &MapSetupDlg::addRow);
    menu.addAction(tr("Append osm"), this, &MapSetupDlg::addOsmRow);
    // selectedItems lists only item cells, so a selection made only of cell widgets offers no
    // Remove entry.
    if (!table->selectedItems().isEmpty())
        menu.addAction(tr("Remove"), this, &MapSetupDlg::removeRow);
    menu.exec(event->globalPos());
}

void MapSetupDlg::changeCacheDir()
{
    // When called directly there is no sender, and the method returns without doing anything.
    auto *label = qobject_cast<QLabel *>(sender() ? sender()->property(CellLabelProperty).value<QObject *>() : nullptr);
    if (!label)
        return;
    const QString folder
        = QFileDialog::getExistingDirectory(this, tr("Select directory"), label->text(), QFileDialog::ShowDirsOnly);
    // A cancelled file dialog returns a null string, and the label keeps its old folder.
    if (!folder.isNull())
        label->setText(folder);
}

void MapSetupDlg::addRow()
{
    appendRow(TileServer(), false);
}

void MapSetupDlg::addOsmRow()
{
    // A new osm row uses the system temporary folder as its cache and is never made current.
    appendRow(TileServer { QStringLiteral("osm"), OsmUrl, QStringLiteral("png"), QDir::tempPath(), false }, false);
}

void MapSetupDlg::removeRow()
{
    // The std::set sorts the rows and removes duplicates, since several selected cells can share a
    // row. Deleting from the highest row down keeps the lower indexes valid; for example, with
    // rows 1 and 3 selected, row 3 is removed first and then row 1.
    std::set<int> rows;
    for (const QTableWidgetItem *item : table->selectedItems())
        rows.insert(item->row());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        table->removeRow(*row);
}

QRadioButton *MapSetupDlg::currentButton(int row) const
{
    return qobject_cast<QRadioButton *>(table->cellWidget(row, CurrentColumn));
}

QString MapSetupDlg::cellText(int row, int column) const
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

QString MapSetupDlg::folderOf(int row) const
{
    const QWidget *cell = table->cellWidget(row, FolderColumn);
    const QLabel *label = cell ? cell->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

// Rows map to the records at their index; a named row past the list's end
// becomes a new record at the end, so that rows left unnamed in between
// leave no empty records behind.
// Row i edits record i. A named row past the list's end after unnamed ones
// gets empty records in between, so that rows and records keep corresponding.
TileServer *MapSetupDlg::recordForRow(int row)
{
    while (int(servers->size()) <= row)
        servers->push_back(std::make_unique<TileServer>());
    return (*servers)[size_t(row)].get();
}

void MapSetupDlg::accept()
{
    // Records beyond the table's row count are destroyed, so any pointers held to them become
    // invalid. For example, with three records and two rows left, the third record is deleted.
    const int rows = table->rowCount();
    while (int(servers->size()) > rows)
        servers->pop_back();
    // Current is reset before the loop. If the checked radio button sits on a row with an empty
    // name, no row sets it again and current stays null.
    current = nullptr;
    for (int row = 0; row < rows; ++row) {
        const QString name = cellText(row, NameColumn);
        if (name.isEmpty())
            continue;
        TileServer *record = recordForRow(row);
        record->name = name;
        if (currentButton(row) && currentButton(row)->isChecked())
            current = record;
        record->url = cellText(row, UrlColumn);
        record->dir = folderOf(row);
        const QTableWidgetItem *bing = table->item(row, BingColumn);
        // A missing bing item counts as false.
        record->bing = bing && bing->data(Qt::EditRole).toBool();
        record->ext = cellText(row, ExtColumn);
    }
    antialiasingOn = antialiasingBox->isChecked();
    QDialog::accept();
}
