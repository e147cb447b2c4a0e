/*
 * Shows a dataset's rows in a separate top-level grid window. The constructor has snapshot() copy
 * the field names and display texts into an item model, and the grid reads only that copy. The
 * window owns the grid and the grid owns the model, so they go together.
 */
#include "core/script/debugquerywindow.h"

#include "platform/data/dataset.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A copy of the rows, so the window shows what the script saw and never moves the dataset.
QStandardItemModel *snapshot(const qv::data::DataSet &dataSet, QObject *parent)
{
    auto *model = new QStandardItemModel(0, dataSet.fieldCount(), parent);
    model->setHorizontalHeaderLabels(dataSet.fieldNames());
    for (const auto &row : dataSet.rowSet().rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < dataSet.fieldCount(); ++c)
            items << new QStandardItem(qv::data::displayText(dataSet.field(c)->dataType(), row->values.value(c)));
        model->appendRow(items);
    }
    return model;
}

} // namespace

DebugQueryWindow::DebugQueryWindow(const qv::data::DataSet &dataSet, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormDebugQuery"));
    // Closing deletes the window, so it must be created with new and pointers to it end there.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(dataSet.objectName());
    auto *grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setModel(snapshot(dataSet, grid));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    resize(800, 500);
    // Runs after resize because rect() supplies the offset: 800 by 500 has its centre at (399,
    // 249).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
