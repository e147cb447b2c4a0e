#pragma once

#include "platform/report/reporttemplate.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace qv::data {
class DataSet;
}

namespace qv::reports {

// What the start of a document report needs to stamp it: the draft watermark or the tax
// register's QR block.
struct RegisterBlockContext
{
    QString templateName;                 // the template's file name ("2.fr3", "3.Moderno.fr3")
    qv::data::DataSet *document = nullptr; // the report's second data set
    bool registerActive = false;          // the tax register is switched on
    QDate activeSince;                    // configuration VeriFactuActivo
    double qrLeft = 0;                    // configuration VeriFactuQRLeft, millimetres
    // The register's check address for a document key, its date and its amount.
    std::function<QString(const QString &key, const QDateTime &date, double amount)> qrAddress;
};

// The report units the block's heights are given in: pixels at 96 per inch.
inline constexpr qreal kReportUnit = 25.4 / 96;

// Adds to the template about to be laid out: "BORRADOR" across the page for a draft (key
// beginning "Borr"), else the QR block "QR tributario:" / QR code / "VERI*FACTU" on the first
// page when the document has a register state, or when the register is active and the document
// is dated on or after the date it became active. Templates of reports other than sales
// invoices ("2."), corrective invoices ("3.") and tickets ("20.") are left as they are.
void stampDocument(qv::report::ReportTemplate &report, const RegisterBlockContext &context);

// The amount the register's address carries: the document's bases, VAT and surcharge added up;
// a missing or non-numeric value counts as 0.
double registerAmount(const qv::data::DataSet &document);

} // namespace qv::reports
