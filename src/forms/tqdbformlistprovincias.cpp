/*
 * Configures the shared list form for the table PROVINCIAS, whose rows are identified by two
 * columns. The constructor names both key parts, adds the country's name as a looked-up column and
 * extends the after-open handler to set the pair as the primary key. TQDBFormProvincias is the
 * editor.
 */
#include "forms/tqdbformlistprovincias.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/query.h"
#include "forms/tqdbformprovincias.h"
#include "platform/data/clientdataset.h"

#include <QAction>

TQDBFormListProvincias::TQDBFormListProvincias(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListProvincias"));
    setWindowTitle(QStringLiteral("Provincias"));
    sTabla = QStringLiteral("PROVINCIAS");
    sClave = QStringLiteral("ID_PROVINCIAS");
    sClave2 = QStringLiteral("ID_PAISES");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("provincia"));
    sActionNameCaller = QStringLiteral("ActionListProvincias");
    pDataSetToUpdate = qv::forms::dm().QueryProvincias;
    DataSetCopy->setVisible(false);
    setRecordSql(QStringLiteral("SELECT * FROM PROVINCIAS"));
    qv::forms::showLookupNames(*this, {{QStringLiteral("NombrePais"), QStringLiteral("ID_PAISES"), QStringLiteral("PAISES")}});
    // Both columns find the row: by the code alone a change would reach the same code in
    // every country.
    auto opened = ClientDataSetMaster->onAfterOpen;
    // The key is set again at each opening, after the earlier handler has run. The two names match
    // sClave and sClave2, so a change to the key has to be made in both places.
    ClientDataSetMaster->onAfterOpen = [this, opened](qv::data::DataSet &set) {
        if (opened)
            opened(set);
        SetPrimaryKeys(QStringLiteral("ID_PROVINCIAS;ID_PAISES"));
    };
    pFormEdit = new TQDBFormProvincias(this);
    SetDataSources();
    // NombrePais is the column named in showLookupNames() above; the two spellings must agree for
    // the caption to find it.
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_PROVINCIAS"), QStringLiteral("Código")},
                                         {QStringLiteral("ID_PAISES"), QStringLiteral("Código país")},
                                         {QStringLiteral("NombrePais"), QStringLiteral("País")}});
}
