#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAbstractItemModel;
class QHeaderView;
class QSaveFile;

namespace qv::ui {

enum class ExportFormat { Spreadsheet, Html, Text, Xml };

// A column of a grid as an export writes it: the model's column and its caption.
struct ExportColumn
{
    int logical;
    QString caption;
};
// The columns the header shows in the order it shows them (all columns in model order without
// a header).
QList<ExportColumn> exportColumns(const QAbstractItemModel *model, const QHeaderView *header);

// One cell as the grid holds it: the stored value (typed) and what the grid shows.
struct ExportCell
{
    QVariant value;
    QVariant shown;
};

class ExportRowFormat;

// Writes a file of one format (see GridExporter) a row at a time, so an export keeps one row in
// memory whatever its size. The file appears under its name only when finish() succeeds: until
// then, and after a failure or cancel(), an older file of that name stays as it was and nothing
// of the new one is left behind.
class ExportFileWriter
{
public:
    ExportFileWriter(const QString &fileName, ExportFormat format);
    ~ExportFileWriter();
    ExportFileWriter(const ExportFileWriter &) = delete;
    ExportFileWriter &operator=(const ExportFileWriter &) = delete;

    // Each false with the reason in `error`; the writer is then cancelled.
    bool open(const QStringList &captions, QString *error);
    bool writeRow(const QList<ExportCell> &cells, QString *error);
    bool finish(QString *error);
    // Drops what was written.
    void cancel();

private:
    bool failed(const QString &reason, QString *error);

    QString m_fileName;
    ExportFormat m_format;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<ExportRowFormat> m_rows;
};

// Writes a grid's rows to a file: every row of the model, the columns the header shows in the
// order it shows them (all columns in model order without a header), captions first.
//   Spreadsheet: .xlsx; numbers as numbers shown with the decimals the grid shows, dates as dates
//         (with their time only where the grid shows one), true/false as booleans, text as text.
//   Text: CSV by the program's one convention (qv::text::csvCell): typed numbers bare, any other
//         value quoted.
//   Html: one table, values escaped. Xml: captions and rows, values escaped.
// Values come from the edit role (typed) for the spreadsheet and from the display role for the
// text formats, so a model that formats its own display exports what the grid shows.
// A model that loads rows as they are shown is read to its end first.
class GridExporter
{
public:
    explicit GridExporter(QAbstractItemModel *model, const QHeaderView *header = nullptr);

    // Through a temporary file renamed over `fileName`: an existing file is replaced only when
    // the export succeeded. False with the reason in `error` otherwise.
    bool write(const QString &fileName, ExportFormat format, QString *error) const;

    QByteArray toText() const;
    QByteArray toHtml() const;
    QByteArray toXml() const;
    // The .xlsx file's bytes; empty with the reason in `error` when it cannot be built.
    QByteArray toSpreadsheet(QString *error) const;

    // The format a file name's extension asks for ("xls"/"xlsx", "htm"/"html", "txt"/"csv", "xml").
    static bool formatForFileName(const QString &fileName, ExportFormat *format);
    // The name with the extension the written content really has: a spreadsheet is always
    // .xlsx, so "datos.xls" becomes "datos.xlsx".
    static QString fileNameFor(const QString &fileName, ExportFormat format);

private:
    QByteArray toBytes(ExportFormat format, QString *error) const;
    QList<ExportCell> cells(int row) const;

    QAbstractItemModel *m_model;
    QList<ExportColumn> m_columns;
};

} // namespace qv::ui
