#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace qv::report {

// Where a band prints: page furniture (title, page header and footer), a heading or footing of
// the data that follows or precedes it, one copy per record of a data set, and the report's end.
enum class BandKind { ReportTitle, PageHeader, Header, MasterData, DetailData, Footer, Summary, PageFooter };

enum class ObjectKind { Memo, Line, Picture, RichText, Qr, Barcode };

// One object of a band. Positions and sizes are millimetres from the band's top left corner.
// The text of a memo, a QR code or a bar code may hold [expression] fields; a picture takes its
// bytes from `data` or, when `text` names one, from a data set's field ("Dataset.Field").
struct ReportObject
{
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    QRectF rect;
    QString text;
    QString fontFamily = QStringLiteral("Arial");
    qreal fontSize = 10;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    QColor color = Qt::black;
    QColor background;     // invalid: transparent
    bool frame = false;
    qreal lineWidth = 0.2; // millimetres, frames and lines
    qreal rotation = 0;    // degrees, counter-clockwise
    bool stretch = false;  // the band grows so that the whole text shows
    bool wordWrap = true;
    QString format;        // "n2": number with two decimals; "d": date; "dt": date and time
    QString barcodeKind;   // the bar-code layer's kind name ("EAN13", "128", ...)
    QByteArray data;       // picture bytes
    bool hideZeros = false;
};

struct ReportBand
{
    BandKind kind = BandKind::MasterData;
    QString name;
    qreal height = 0;       // millimetres
    QString dataSet;        // data bands: the bound data set's name ("frxDBDataset3")
    bool repeatOnNewPage = false; // headers: printed again at the top of each page of their data
    bool visible = true;
    QList<ReportObject> objects;
};

struct ReportPage
{
    qreal width = 210;   // millimetres
    qreal height = 297;
    qreal leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    QList<ReportBand> bands;
    // Objects of the page itself: printed once, on the first report page this page starts,
    // placed from the top left corner of the printable area.
    QList<ReportObject> objects;

    qreal printableWidth() const { return width - leftMargin - rightMargin; }
    qreal printableHeight() const { return height - topMargin - bottomMargin; }
    ReportBand *firstBand(BandKind kind);
};

// A data set the template brings: one SELECT run read-only on the program's database when the
// report is prepared, its parameters taken from the bound data sets ("frxDBDataset2.Desde"); a
// date parameter with `endOfDay` covers the whole day.
struct ReportQueryParam
{
    QString name;
    QString expression;
    bool endOfDay = false;
};

struct ReportQuery
{
    QString name;
    QString sql;
    QList<ReportQueryParam> params;
};

// A report template: our own XML band format, kept in files ending ".fr3".
class ReportTemplate
{
public:
    QString name;
    QString description;
    QList<ReportQuery> queries;
    QList<ReportPage> pages;

    // Reads a template; nullopt with a clear message in `error` when the text is not one.
    static std::optional<ReportTemplate> fromXml(const QByteArray &xml, QString *error);
    QByteArray toXml() const;

    // An empty A4 template with a title, a page header, a data band and a page footer, the
    // starting point of a user's own report.
    static ReportTemplate blank();
};

} // namespace qv::report
