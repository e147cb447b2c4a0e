#pragma once

#include "platform/data/memtable.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

// An invoice as the report sees it: the header row (customer, number, date, total, a QR
// address) and `lines` lines whose amounts add up to a known total.
struct InvoiceData
{
    explicit InvoiceData(int lines);
    qv::data::MemTable header, detail;
    double total = 0;
};

// The data the shipped sales-invoice template "2.fr3" reads: the configuration row (bound as
// "frxDBDataset1" although the program calls it QueryConfiguracion), the invoice header and its
// lines. Every odd line has a 5 % discount, every even one none (a hidden zero), every third
// line no description; the first line's amount runs into millions.
struct SalesInvoiceData
{
    explicit SalesInvoiceData(int lines);
    qv::data::MemTable config, header, lines;
    double total = 0;
};

// A sales-invoice-like template over "frxDBDataset1" (header) and "frxDBDataset2" (lines):
// title, page header with the page number, repeated column heading, lines, totals footer.
QByteArray invoiceTemplate();

struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a reference tool with a time limit.
ToolResult runTool(const QString &program, const QStringList &args, int timeoutMs = 60000);

} // namespace qv::test
