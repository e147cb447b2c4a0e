/*
 * Builds the data and the template that report tests print, and runs outside programs for them.
 * Each constructor defines the fields, creates the tables, fills them and moves every cursor back
 * to the first row, so a report can start at once. The invoice template reaches InvoiceData
 * through the tables' object names and field names, so a name changed on one side must change on
 * the other. Totals are summed along with the rows, which gives tests a figure to compare with the
 * printed one.
 */
#include "reporttestdata.h"

#include "platform/data/fielddef.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace qv::test {

namespace {

// Field names must be Latin-1. The size matters for strings; dates and floats leave it at 0.
qv::data::FieldDef def(const char *name, qv::data::FieldType type, int size = 0)
{
    qv::data::FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

} // namespace

InvoiceData::InvoiceData(int lines)
{
    using qv::data::FieldType;
    // The template looks the table up by this name, as in [frxDBDataset1.Nombre].
    header.setObjectName(QStringLiteral("frxDBDataset1"));
    header.addFieldDef(def("ID_INGRESOS", FieldType::String, 50));
    header.addFieldDef(def("Nombre", FieldType::String, 100));
    header.addFieldDef(def("Fecha", FieldType::Date));
    header.addFieldDef(def("Total", FieldType::Float));
    header.addFieldDef(def("Url", FieldType::String, 255));
    // The fields have to be defined before the table is created, and rows can be appended only
    // after that.
    header.createDataSet();
    detail.setObjectName(QStringLiteral("frxDBDataset2"));
    detail.addFieldDef(def("Descripcion", FieldType::String, 255));
    detail.addFieldDef(def("Cantidad", FieldType::Float));
    detail.addFieldDef(def("Precio", FieldType::Float));
    detail.addFieldDef(def("Importe", FieldType::Float));
    detail.createDataSet();
    for (int i = 1; i <= lines; ++i) {
        // Steps of 0.25 are exact in binary, so the sums carry no rounding error. Two lines cost
        // 10.25 and 10.50, their amounts are 20.50 and 21.00, and total grows by 41.50.
        const double price = 10 + i * 0.25;
        detail.append();
        detail.setValue(QStringLiteral("Descripcion"), QStringLiteral("Artículo número %1").arg(i));
        detail.setValue(QStringLiteral("Cantidad"), 2.0);
        detail.setValue(QStringLiteral("Precio"), price);
        detail.setValue(QStringLiteral("Importe"), 2 * price);
        detail.post();
        total += 2 * price;
    }
    // The header row is written after the loop because it stores the finished total.
    header.append();
    header.setValue(QStringLiteral("ID_INGRESOS"), QStringLiteral("F2026-000123"));
    header.setValue(QStringLiteral("Nombre"), QStringLiteral("Ferretería Núñez, S.L."));
    header.setValue(QStringLiteral("Fecha"), QDate(2026, 3, 14));
    header.setValue(QStringLiteral("Total"), total);
    // Fixed text for the QR code: the amount inside it does not follow total.
    header.setValue(QStringLiteral("Url"),
                    QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=B12345678&numserie=F2026-000123&fecha=14-03-2026&importe=1234.56"));
    header.post();
    // Appending leaves each cursor on the last row, so without this a report would begin at the
    // end of the detail lines.
    header.first();
    detail.first();
}

namespace {

// Adds the text fields first and then the numbers, whatever order the caller has in mind. The
// temporary Latin-1 bytes live until the call ends, which is enough because def() copies them into
// a QString.
void addFields(qv::data::MemTable &table, const QStringList &texts, const QStringList &numbers)
{
    using qv::data::FieldType;
    for (const QString &name : texts)
        table.addFieldDef(def(name.toLatin1().constData(), FieldType::String, 255));
    for (const QString &name : numbers)
        table.addFieldDef(def(name.toLatin1().constData(), FieldType::Float));
}

} // namespace

SalesInvoiceData::SalesInvoiceData(int count)
{
    config.setObjectName(QStringLiteral("QueryConfiguracion"));
    addFields(config, {u"Nombre"_s, u"EtiquetaNIF"_s, u"NIF"_s, u"Direccion"_s, u"CodigoPostal"_s, u"Ciudad"_s,
                       u"Provincia"_s, u"Telefono"_s, u"Email"_s, u"EtiquetaIRPF"_s, u"RegistroMercantil"_s},
              {});
    config.createDataSet();
    config.append();
    config.setValue(QStringLiteral("Nombre"), QStringLiteral("Ferretería Núñez, S.L."));
    config.setValue(QStringLiteral("EtiquetaNIF"), QStringLiteral("NIF"));
    config.setValue(QStringLiteral("EtiquetaIRPF"), QStringLiteral("IRPF"));
    config.post();

    // Only the first of the three tax groups gets values below. The second and third, like the
    // surcharge and withholding fields, exist but stay unset, so a report meets empty fields as
    // well.
    addFields(header, {u"ID_INGRESOS"_s, u"Nombre"_s, u"NIF"_s, u"Direccion"_s, u"CodigoPostal"_s, u"Ciudad"_s,
                       u"Provincia"_s, u"Pais"_s, u"ID_FORMAS_PAGO"_s, u"FormaPago"_s, u"NumeroCuenta"_s,
                       u"Observaciones"_s},
              {u"BaseImponible1"_s, u"IVA1"_s, u"TotalIVA1"_s, u"RE1"_s, u"TotalRE1"_s, u"BaseImponible2"_s, u"IVA2"_s,
               u"TotalIVA2"_s, u"RE2"_s, u"TotalRE2"_s, u"BaseImponible3"_s, u"IVA3"_s, u"TotalIVA3"_s, u"RE3"_s,
               u"TotalRE3"_s, u"IRPF"_s, u"TotalIRPF"_s, u"TOTAL"_s});
    header.addFieldDef(def("Fecha", qv::data::FieldType::Date));
    header.createDataSet();

    addFields(lines, {u"ID_PRODUCTOS"_s, u"Descripcion"_s}, {u"Cantidad"_s, u"Precio"_s, u"Descuento"_s, u"IVA"_s, u"Importe"_s});
    lines.createDataSet();
    // Amounts are added up as whole cents and divided by 100 only when stored, so the total
    // matches the rounded lines exactly.
    qint64 cents = 0;
    for (int i = 1; i <= count; ++i) {
        const qint64 price = i == 1 ? 123456750 : 1000 + i * 25; // cents
        const int discount = i % 2 ? 5 : 0;
        const qint64 amount = (price * (100 - discount) + 50) / 100;
        lines.append();
        lines.setValue(QStringLiteral("ID_PRODUCTOS"), QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')));
        // Every third line has no description, to show how a report lays out an empty text.
        lines.setValue(QStringLiteral("Descripcion"), i % 3 == 0 ? QString() : QStringLiteral("Artículo %1").arg(i));
        lines.setValue(QStringLiteral("Cantidad"), 1.0);
        lines.setValue(QStringLiteral("Precio"), price / 100.0);
        lines.setValue(QStringLiteral("Descuento"), double(discount));
        lines.setValue(QStringLiteral("IVA"), 21.0);
        lines.setValue(QStringLiteral("Importe"), amount / 100.0);
        lines.post();
        cents += amount;
    }
    // Tax is taken once on the summed base, not line by line. With count 1 the base is 117283913
    // cents, the tax 24629622 and the total 1419135.35.
    const qint64 vat = (cents * 21 + 50) / 100;
    total = (cents + vat) / 100.0;
    header.append();
    header.setValue(QStringLiteral("ID_INGRESOS"), QStringLiteral("F26-000900"));
    header.setValue(QStringLiteral("Nombre"), QStringLiteral("Cliente Ejemplo, S.A."));
    header.setValue(QStringLiteral("Fecha"), QDate(2026, 3, 14));
    header.setValue(QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("0003"));
    header.setValue(QStringLiteral("FormaPago"), QStringLiteral("Transferencia bancaria"));
    header.setValue(QStringLiteral("BaseImponible1"), cents / 100.0);
    header.setValue(QStringLiteral("IVA1"), 21.0);
    header.setValue(QStringLiteral("TotalIVA1"), vat / 100.0);
    header.setValue(QStringLiteral("TOTAL"), total);
    header.post();
    config.first();
    header.first();
    lines.first();
}

// Columns are 100, 25, 25 and 30 wide, which fills the 180 left of a 210 page after two margins of
// 15. The footer's SUM over Importe should print the same figure as InvoiceData's total.
QByteArray invoiceTemplate()
{
    // The text starts right after the opening bracket because an XML declaration must be the very
    // first thing in a document. A closing bracket followed directly by a double quote would end
    // the literal, so the template must not contain that pair.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="Factura">
 <page width="210" height="297" left="15" top="10" right="15" bottom="10">
  <band kind="title" height="30">
   <memo left="0" top="0" width="120" height="10" size="16" bold="1">FACTURA [frxDBDataset1.ID_INGRESOS]</memo>
   <memo left="0" top="12" width="120" height="6">Cliente: [frxDBDataset1.Nombre]</memo>
   <memo left="0" top="18" width="120" height="6" format="d">Fecha: [frxDBDataset1.Fecha]</memo>
   <qr left="150" top="0" width="30" height="30">[frxDBDataset1.Url]</qr>
  </band>
  <band kind="pageHeader" height="8">
   <memo left="120" top="0" width="60" height="6" align="right" size="8">Página [Page] de [TotalPages]</memo>
  </band>
  <band kind="header" height="7" repeat="1">
   <memo left="0" top="0" width="100" height="6" bold="1">Descripción</memo>
   <memo left="100" top="0" width="25" height="6" bold="1" align="right">Cantidad</memo>
   <memo left="125" top="0" width="25" height="6" bold="1" align="right">Precio</memo>
   <memo left="150" top="0" width="30" height="6" bold="1" align="right">Importe</memo>
   <line left="0" top="6.5" width="180" height="0" lineWidth="0.3"/>
  </band>
  <band kind="masterData" height="6" dataset="frxDBDataset2">
   <memo left="0" top="0" width="100" height="6" stretch="1">[frxDBDataset2.Descripcion]</memo>
   <memo left="100" top="0" width="25" height="6" align="right" format="n2">[frxDBDataset2.Cantidad]</memo>
   <memo left="125" top="0" width="25" height="6" align="right" format="n2">[frxDBDataset2.Precio]</memo>
   <memo left="150" top="0" width="30" height="6" align="right" format="n2">[frxDBDataset2.Importe]</memo>
  </band>
  <band kind="footer" height="12">
   <memo left="100" top="2" width="50" height="6" bold="1" align="right">TOTAL</memo>
   <memo left="150" top="2" width="30" height="6" bold="1" align="right" format="n2">[SUM(frxDBDataset2.Importe)]</memo>
  </band>
  <band kind="pageFooter" height="6">
   <memo left="0" top="0" width="180" height="5" size="7" align="center">Ferretería Núñez · B12345678</memo>
  </band>
 </page>
</report>
)";
}

// Runs a program to its end and collects its output. If it does not start or runs out of time, the
// result comes back as constructed, without any partial output. timeoutMs covers the run alone;
// starting has its own limit of 10 s.
ToolResult runTool(const QString &program, const QStringList &args, int timeoutMs)
{
    ToolResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to end, so that p is not destroyed while it is still
        // running.
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() has no meaning, so -1 stands for it and cannot be mistaken for a
    // success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace qv::test
