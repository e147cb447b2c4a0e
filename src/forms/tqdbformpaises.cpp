/*
 * Edits the code and name of one country. FormShow() adds a default language to a new record, and
 * FormCloseQuery() hands the close to the base only after the key check.
 */
#include "forms/tqdbformpaises.h"

#include "forms/editorkit.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"

TQDBFormPaises::TQDBFormPaises(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("QDBFormPaises"));
    qv::forms::addMasterSource(*this);
    qv::ui::LayoutGroup *page = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupGeneral"), QStringLiteral("Datos generales"));
    qv::forms::addEdit(*this, QStringLiteral("ID_PAISES"), QStringLiteral("Código:"), page);
    qv::forms::addEdit(*this, QStringLiteral("Nombre"), QStringLiteral("Nombre:"), page);
    qv::forms::addCloseButtons(*this);
}

void TQDBFormPaises::FormShow()
{
    TQDBForm::FormShow();
    qv::data::DataSet *record = dataSourceMaster()->dataSet();
    // Tag() is 1 for a new record; an existing country keeps its language.
    if (Tag() == 1 && record && record->isActive()) {
        record->edit();
        record->setValue(QStringLiteral("ID_IDIOMAS"), QStringLiteral("ES"));
    }
}

void TQDBFormPaises::FormCloseQuery(bool &canClose)
{
    // When the code is missing the base is not called, so it cannot go on to save a country
    // without a key.
    if (qv::forms::keyFieldsFilled(*this, {QStringLiteral("ID_PAISES")}, canClose))
        TQDBForm::FormCloseQuery(canClose);
}
