/*
 * Builds three data sets in the constructor, each in the same order: object name, field
 * definitions, createDataSet(), then a row where one is wanted. Values are set between append()
 * and post(), so the header and the configuration are left with a posted row and not one still
 * being edited.
 */
#include "support/documentdatasets.h"

#include <QList>
#include <QPair>

using qv::data::FieldType;

namespace qv::test {

DocumentDataSets::DocumentDataSets()
{
    header.setObjectName(QStringLiteral("ClientDataSetMaster"));
    for (const char *b : {"SinIVA", "ConIRPF", "ConRE"})
        header.addFieldDef({QString::fromLatin1(b), FieldType::Boolean});
    for (const char *f : {"Descuento", "IRPF", "TotalIRPF", "TotalDescuento", "OtrasCantidades", "TOTAL"})
        header.addFieldDef({QString::fromLatin1(f), FieldType::Float});
    // Makes 15 numbered fields, one group for each of three rates: n = 2 gives BaseImponible2,
    // IVA2, RE2, TotalIVA2 and TotalRE2.
    for (int n = 1; n <= 3; ++n) {
        for (const char *f : {"BaseImponible", "IVA", "RE", "TotalIVA", "TotalRE"})
            header.addFieldDef({QString::fromLatin1(f) + QString::number(n), FieldType::Float});
    }
    header.createDataSet();
    header.append();
    header.setValue(QStringLiteral("SinIVA"), false);
    header.setValue(QStringLiteral("ConIRPF"), false);
    header.setValue(QStringLiteral("ConRE"), false);
    header.post();

    lines.setObjectName(QStringLiteral("ClientDataSetDetalles"));
    for (const char *f : {"Cantidad", "Precio", "Descuento", "IVA", "Importe"})
        lines.addFieldDef({QString::fromLatin1(f), FieldType::Float});
    lines.addFieldDef({QStringLiteral("Clase"), FieldType::String, 20});
    lines.createDataSet();

    config.setObjectName(QStringLiteral("QueryConfiguracion"));
    // This list both defines the fields and fills them, so a rate added here needs no other change
    // in this constructor.
    const QList<QPair<const char *, double>> rates = {{"IVAGeneral", 21}, {"IVAReducido", 10}, {"IVASuperReducido", 4},
                                                      {"REGeneral", 5.2}, {"REReducido", 1.4}, {"RESuperReducido", 0.5}};
    for (const auto &r : rates)
        config.addFieldDef({QString::fromLatin1(r.first), FieldType::Float});
    config.createDataSet();
    config.append();
    for (const auto &r : rates)
        config.setValue(QString::fromLatin1(r.first), r.second);
    config.post();
}

} // namespace qv::test
