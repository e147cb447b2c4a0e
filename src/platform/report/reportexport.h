#pragma once

#include "platform/report/preparedreport.h"

#include <QString>

class QPagedPaintDevice;

namespace qv::report {

// The export formats; the numbers are those of the report window's save dialog and buttons.
enum class ExportFormat {
    Pdf = 1,
    Jpeg,
    Bmp,
    Html,        // one positioned block per object, ".htm"
    Csv,
    Spreadsheet, // written as .xlsx whatever the name asked for
    Text,
    Xml,
    Html5,       // pages as framed blocks, ".html"
    Svg,
    Word,        // written as RTF, with the ".rtf" extension
    Rtf,
};

// Draws every page on a paged device (the PDF writer, a printer), one device page per report page.
void paintPages(const PreparedReport &report, QPagedPaintDevice &device);

// Writes the prepared pages to `fileName` in `format` (replacing the file only once it is
// complete) and returns the path written: the extension follows the real content, so a
// spreadsheet asked as "x.xls" is written as "x.xlsx" and a word-processor file as "x.rtf".
// Image formats write one file per page, the second page onwards as "name_2.jpg", ...
// ReportError when the file cannot be written.
QString exportReport(const PreparedReport &report, ExportFormat format, const QString &fileName);

// The name a format's file really gets.
QString exportFileName(ExportFormat format, const QString &fileName);

} // namespace qv::report
