#pragma once

#include "platform/report/preparedreport.h"

#include <QString>
#include <QStringList>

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

// The extensions that name a format's content, the one it is written with first.
QStringList formatSuffixes(ExportFormat format);
// The file a name typed for `format` becomes: the chosen format decides the content and the
// extension follows it. A name with one of the format's extensions is kept (".xls" and ".doc"
// still become ".xlsx" and ".rtf"); any other name, with no extension or with one that names
// something else ("informe.docx" saved as PDF), gets the format's extension added.
QString savedFileName(ExportFormat format, const QString &typedName);

} // namespace qv::report
