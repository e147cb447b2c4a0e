#pragma once

#include "forms/base/tqdbformlist.h"

namespace qv::data {
class Query;
}

// The user-groups list. The rights rows of a group travel with it as the nested dataset
// "QueryDetalles" of the record being edited.
class TQDBFormListGrupos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListGrupos(QWidget *parent = nullptr);

    qv::data::Query *QueryDetalles = nullptr;
    qv::data::DataSource *DataSourceDetalles = nullptr;

    void ClientDataSetMasterAfterOpen(qv::data::DataSet &DataSet);
    // Why the group may not be deleted (empty when it may): it is the administrators' group
    // "01", or users belong to it.
    static QString DeletionRefusal(const QString &group);

protected:
    void FormShow() override;
};
