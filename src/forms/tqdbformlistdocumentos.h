#pragma once

#include "forms/base/tqdbformlist.h"

// The attached documents (table BINARIOS): over every attachment from the main window, or, set
// to one record with setOwnerRecord(), inside that record's editor.
class TQDBFormListDocumentos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListDocumentos(QWidget *parent = nullptr);

    // The owning table and key while embedded in an editor; empty otherwise.
    QString sID_TABLA;
    QString sID_CLAVE;

    // Shows only the attachments of that record (values bound, never pasted) and gives new ones
    // to it; re-reads the list.
    void setOwnerRecord(const QString &table, const QString &key);

    // "Guardar": every listed attachment into a chosen folder, each under its blob name.
    QAction *ActionGuardar = nullptr;
    void ActionGuardarExecute();

protected:
    void FormShow() override;
};
