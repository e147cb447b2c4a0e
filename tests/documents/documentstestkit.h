#pragma once

#include "../forms/base/formstestkit.h"

#include <QDate>
#include <QList>
#include <QStringList>

class TFormFacturacion;
class TQDBFormListFacturacion;

namespace qv::test {

struct LineSpec
{
    double posicion;
    double cantidad;
    double precio = 10;
    double iva = 21;
};

// Writes a document of `table` with its lines straight into the database.
void addDocument(FormsFixture &f, const QString &table, const QString &key, const QList<LineSpec> &lines,
                 const QDate &fecha = QDate(2026, 1, 15));
// The lines' values of one column, ordered by their key (the order they were written in).
QList<double> lineValues(FormsFixture &f, const QString &table, const QString &key, const QString &column);

// The document editor of a list.
TFormFacturacion &editorOf(TQDBFormListFacturacion &list);
// The list shown, its record `key` open in the editor, once the editor is on screen; none when
// the record is not in the list or the editor does not show.
TFormFacturacion *openEditor(TQDBFormListFacturacion &list, const QString &key);
// Leaves the editor without saving what it holds.
void discardEdit(TQDBFormListFacturacion &list);

// While it lives, every report the program prints goes to the next numbered PDF of `folder`
// ("impreso-1.pdf", ...) instead of a printer, and the data module renders its reports.
class PrintToPdf
{
public:
    PrintToPdf(FormsFixture &f, const QString &folder);
    ~PrintToPdf();
    // The PDFs printed so far, in print order.
    QStringList files() const;

private:
    FormsFixture &m_fixture;
    QString m_folder;
    int m_count = 0;
};

// The text of a PDF as pdftotext lays it out; the page count pdfinfo gives (-1: unreadable).
QString pdfText(const QString &pdf);
int pdfPages(const QString &pdf);

} // namespace qv::test
