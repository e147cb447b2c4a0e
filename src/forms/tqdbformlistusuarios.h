#pragma once

#include "forms/base/tqdbformlist.h"

namespace qv::data {
class Query;
}

// The users list. Its grid never reads the stored password hashes: only the record being
// edited holds USUARIOS.Clave, and no control shows it.
class TQDBFormListUsuarios : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListUsuarios(QWidget *parent = nullptr);

    qv::data::Query *QueryGrupos = nullptr;   // the groups a user may belong to
    qv::data::DataSource *DataSourceGrupos = nullptr;

    // Reads the groups again; a failure is shown and leaves the list as it was.
    void OpenGrupos();

protected:
    void FormShow() override;

private:
    void setColumnCaptions();
};
