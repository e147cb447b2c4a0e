#pragma once

#include "forms/campos/camposservice.h"

#include <QWidget>

class QAction;
class QStandardItemModel;
class QTableView;

namespace qv::data {
class Connection;
}

namespace qv::campos {

// The editor of the user-defined fields, embedded by the configuration dialog on its page
// "Campos adicionales". Rows are written as soon as they are accepted, whatever the dialog's
// own outcome; a new row brings its column, a deleted one takes along the column it created.
class TCamposEditor : public QWidget
{
    Q_OBJECT

public:
    enum class State { Browse, Insert, Edit };
    enum Column { ColId, ColTabla, ColCampo, ColTipo, ColEtiqueta, ColClase, ColComponente,
                  ColDeshabilitado, ColValores, ColPropiedades, ColumnCount };

    explicit TCamposEditor(qv::data::Connection &db, QWidget *parent = nullptr);

    // Reads the rows again and leaves any insert or edit.
    void reload();
    // Fills the choices of the table column.
    void fillTableChoices();

    State state() const { return m_state; }
    QStandardItemModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }
    const QStringList &tableChoices() const { return m_tables; }

    void DataSetInsert1Execute();
    void DataSetEdit1Execute();
    void DataSetDelete1Execute();
    void DataSetPost1Execute();
    void DataSetCancel1Execute();

private:
    QAction *addAction(const QString &name, const QString &caption, void (TCamposEditor::*slot)());
    void setState(State state, int row);
    void updateActions();
    CampoRow rowAt(int row) const;
    qlonglong idAt(int row) const;
    int currentRow() const;
    void inform(const QString &text);

    CamposService m_service;
    QStandardItemModel *m_model;
    QTableView *m_grid;
    QStringList m_tables;
    State m_state = State::Browse;
    int m_editRow = -1;
    QAction *m_insert = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_post = nullptr;
    QAction *m_cancel = nullptr;
};

} // namespace qv::campos
