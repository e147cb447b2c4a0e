#pragma once

#include "forms/base/tqdbform.h"

#include <functional>

class QAction;
class QTableView;

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data
namespace qv::forms {
class DataSetTableModel;
}

// The user-group editor: code, name and the group's rights, one row per governed action or
// ribbon tab, switched on and off in the rights grid.
class TQDBFormGrupos : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormGrupos(QWidget *owner);

    qv::data::DataSource *DataSourceMaster = nullptr;
    qv::data::DataSource *DataSourceDetalles = nullptr;   // the rights rows of the group
    QTableView *cxGridDetalles = nullptr;
    QAction *ActionPermitirTodo = nullptr;
    QAction *ActionInvertirValores = nullptr;

    // Adds an off row for every governed action and tab that has none, in catalogue order.
    void CompletarPermisos();
    void ActionPermitirTodoExecute();
    void ActionInvertirValoresExecute();

protected:
    void FormShow() override;

private:
    void createFields();
    void createRightsGrid();
    // Walks every rights row from the first to the last.
    void setPermitir(const std::function<bool(bool)> &next);
    // Changes the rights rows with the grid quiet; a refused change is undone and reported.
    void changeRights(const std::function<void(qv::data::DataSet &)> &change);

    qv::forms::DataSetTableModel *m_rightsModel = nullptr;
};
