#pragma once

#include <QString>

namespace qv::data {
class DataSet;
}

// Checks of a sales document before it is issued; each puts the dataset's cursor back.
namespace verifactu {

// The first required field left empty as "<column> es obligatorio", searching every row and its
// nested rows; sObligatorios holds one "TABLE.Field" per line, compared without regard to case.
QString CamposObligatoriosVacios(qv::data::DataSet &pDS, const QString &sObligatorios);
// More than three distinct rates among goods and services lines.
bool MasDeTresTipos(qv::data::DataSet &pDSD);
// A line of another kind than goods or services (disbursement, fee) carries a rate.
bool HayCargosConImpuesto(qv::data::DataSet &pDSD);
// Any line carries a rate.
bool HayConceptosConImpuesto(qv::data::DataSet &pDSD);

} // namespace verifactu
