#pragma once

#include "documents/tqdbformlistfacturacion.h"

class EstadoDelegate;
class TFormIngresos;

// Sales invoices: drafts issued with their final number and register record, credit notes and
// corrective invoices of issued invoices, printing and sending in three copy types.
class TQDBFormListIngresos : public TQDBFormListFacturacion
{
    Q_OBJECT
public:
    explicit TQDBFormListIngresos(QWidget *parent = nullptr);

    QAction *ActionAbonar = nullptr, *ActionRectificar = nullptr;

    void ActionAbonarUpdate();
    void ActionAbonarExecute();
    void ActionRectificarExecute();
    // Prints (or sends, bEnviar) the focused invoice as the copy sTipo ("" for the original).
    void Imprimir(const QString &sTipo, bool bEnviar);
    // A click on a cell: the register's explanation of a state other than "Aceptada".
    void cxGrid1ServerModeTableView1CellClick(const QModelIndex &index);

    TFormIngresos *editor() const;
    // The grid column whose states are drawn as pictures; -1 while the grid has no Estado column.
    int estadoColumn() const { return m_estadoColumn; }

protected:
    void printFocused() override { Imprimir(QString(), false); }
    void sendFocused() override { Imprimir(QString(), true); }

private:
    void addCopyMenus();
    void showEstadoAsImages();

    int m_estadoColumn = -1;
    EstadoDelegate *m_estadoDelegate = nullptr;
};
