#include "platform/ui/gridexporter.h"

#include "platform/i18n/translate.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

namespace qv::ui {

namespace {

// The longest text a spreadsheet cell holds, and the most rows a sheet has.
constexpr qsizetype kMaxCellText = 32767;
constexpr int kMaxSheetRows = 1048576;

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The locale's short date with two-digit day and month and a four-digit year ("15/03/2024").
QString dateText(const QDate &date)
{
    static const QRegularExpression day(QStringLiteral("(?<!d)d(?!d)"));
    static const QRegularExpression month(QStringLiteral("(?<!M)M(?!M)"));
    static const QRegularExpression year(QStringLiteral("(?<!y)yy(?!y)"));
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    format.replace(day, QStringLiteral("dd")).replace(month, QStringLiteral("MM")).replace(year, QStringLiteral("yyyy"));
    return QLocale().toString(date, format);
}

// The value as the grid shows it: numbers and dates in the user's locale, no thousands marks.
QString displayText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QDate:
        return dateText(v.toDate());
    case QMetaType::QDateTime:
        return dateText(v.toDateTime().date()) + u' ' + v.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString(); // pictures and other binary columns have no text
    default:
        break;
    }
    if (isNumber(v)) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return locale.toString(v.toDouble(), 'f', QLocale::FloatingPointShortest); // never "1e+06"
        return locale.toString(v.toLongLong());
    }
    return v.toString();
}

// The stored value (a typed number or date) where the model keeps one apart from its display.
QVariant typedValue(const QModelIndex &index)
{
    const QVariant edit = index.data(Qt::EditRole);
    return edit.isValid() ? edit : index.data(Qt::DisplayRole);
}

// The text the grid shows: the model's own display text when it formats values itself.
QString shownText(const QModelIndex &index)
{
    const QVariant shown = index.data(Qt::DisplayRole);
    return shown.typeId() == QMetaType::QString ? shown.toString() : displayText(shown);
}

// XML 1.0 has no way to write most control characters, not even as references.
QString xmlSafe(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QString csvField(const QString &text)
{
    QString quoted = text;
    return u'"' + quoted.replace(u'"', QLatin1String("\"\"")) + u'"';
}

// A spreadsheet opening the file reads a cell starting with = + - @ (or a tab or CR) as a
// formula, which may run commands or leak other cells. Such text gets a leading apostrophe, the
// usual mark for "this is text"; numbers ("-12,5") stay as they are so they still add up.
QString csvTextCell(const QModelIndex &index)
{
    const QString text = shownText(index);
    if (text.isEmpty() || isNumber(typedValue(index)))
        return text;
    static const QString triggers = QStringLiteral("=+-@\t\r");
    if (!triggers.contains(text.front()))
        return text;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    if (plainNumber.match(text).hasMatch())
        return text;
    return u'\'' + text;
}

lxw_datetime toLxw(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

QString lxwError(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// Rows that a paged model has not brought in yet are exported too.
void fetchAll(QAbstractItemModel *model)
{
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
}

} // namespace

GridExporter::GridExporter(QAbstractItemModel *model, const QHeaderView *header) : m_model(model)
{
    const int count = model->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header ? header->logicalIndex(visual) : visual;
        if (logical < 0 || (header && header->isSectionHidden(logical)))
            continue;
        m_columns.append({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()});
    }
}

QByteArray GridExporter::toText() const
{
    fetchAll(m_model);
    QString out;
    QStringList fields;
    for (const Column &c : m_columns)
        fields.append(csvField(c.caption));
    out += fields.join(u',') + QLatin1String("\r\n");
    for (int row = 0; row < m_model->rowCount(); ++row) {
        fields.clear();
        for (const Column &c : m_columns)
            fields.append(csvField(csvTextCell(m_model->index(row, c.logical))));
        out += fields.join(u',') + QLatin1String("\r\n");
    }
    return "\xEF\xBB\xBF" + out.toUtf8();
}

QByteArray GridExporter::toHtml() const
{
    fetchAll(m_model);
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n"
                                 "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const Column &c : m_columns)
        out += QLatin1String("<th>") + c.caption.toHtmlEscaped() + QLatin1String("</th>");
    out += QLatin1String("</tr>\n");
    for (int row = 0; row < m_model->rowCount(); ++row) {
        out += QLatin1String("<tr>");
        for (const Column &c : m_columns) {
            const QModelIndex index = m_model->index(row, c.logical);
            out += (isNumber(typedValue(index)) ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>")) +
                   shownText(index).toHtmlEscaped().replace(u'\n', QLatin1String("<br>")) + QLatin1String("</td>");
        }
        out += QLatin1String("</tr>\n");
    }
    out += QLatin1String("</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray GridExporter::toXml() const
{
    fetchAll(m_model);
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("grid"));
    xml.writeStartElement(QStringLiteral("columns"));
    for (const Column &c : m_columns)
        xml.writeTextElement(QStringLiteral("column"), xmlSafe(c.caption));
    xml.writeEndElement();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        xml.writeStartElement(QStringLiteral("row"));
        for (const Column &c : m_columns)
            xml.writeTextElement(QStringLiteral("cell"), xmlSafe(shownText(m_model->index(row, c.logical))));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return out;
}

QByteArray GridExporter::toSpreadsheet(QString *error) const
{
    fetchAll(m_model);
    if (m_model->rowCount() + 1 > kMaxSheetRows) {
        *error = qv::i18n::tr("La hoja de cálculo no admite más de %1 filas").arg(kMaxSheetRows - 1);
        return {};
    }
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("export.xlsx")));
    lxw_workbook *book = workbook_new(path.constData());
    if (!dir.isValid() || !book) {
        *error = qv::i18n::tr("No se pudo crear la hoja de cálculo temporal");
        return {};
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format *dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm:ss");

    lxw_error failure = LXW_NO_ERROR;
    QString where;
    const auto put = [&](lxw_row_t r, lxw_col_t col, lxw_error e) {
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR) {
            failure = e;
            where = QStringLiteral(" (fila %1, columna %2)").arg(r).arg(col + 1);
        }
    };
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        put(0, lxw_col_t(i), worksheet_write_string(sheet, 0, lxw_col_t(i), m_columns.at(i).caption.left(kMaxCellText).toUtf8().constData(), header));
    for (int row = 0; row < m_model->rowCount() && failure == LXW_NO_ERROR; ++row) {
        const lxw_row_t r = lxw_row_t(row + 1);
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const lxw_col_t col = lxw_col_t(i);
            const QVariant v = typedValue(m_model->index(row, m_columns.at(i).logical));
            if (v.isNull() || !v.isValid())
                continue;
            if (v.typeId() == QMetaType::Bool) {
                put(r, col, worksheet_write_boolean(sheet, r, col, v.toBool(), nullptr));
            } else if (isNumber(v)) {
                put(r, col, worksheet_write_number(sheet, r, col, v.toDouble(), nullptr));
            } else if (v.typeId() == QMetaType::QDate) {
                lxw_datetime dt = toLxw(v.toDate().startOfDay());
                put(r, col, worksheet_write_datetime(sheet, r, col, &dt, dateFormat));
            } else if (v.typeId() == QMetaType::QDateTime) {
                lxw_datetime dt = toLxw(v.toDateTime());
                put(r, col, worksheet_write_datetime(sheet, r, col, &dt, dateTimeFormat));
            } else if (const QString text = displayText(v); !text.isEmpty()) {
                put(r, col, worksheet_write_string(sheet, r, col, text.toUtf8().constData(), nullptr));
            }
        }
    }
    const lxw_error closed = workbook_close(book);
    if (failure == LXW_NO_ERROR && closed != LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        *error = qv::i18n::tr("No se pudo escribir la hoja de cálculo: %1%2").arg(lxwError(failure), where);
        return {};
    }
    QFile file(dir.filePath(QStringLiteral("export.xlsx")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = qv::i18n::tr("No se pudo leer la hoja de cálculo temporal: %1").arg(file.errorString());
        return {};
    }
    return file.readAll();
}

bool GridExporter::write(const QString &fileName, ExportFormat format, QString *error) const
{
    QString reason;
    QByteArray bytes;
    switch (format) {
    case ExportFormat::Spreadsheet: bytes = toSpreadsheet(&reason); break;
    case ExportFormat::Html: bytes = toHtml(); break;
    case ExportFormat::Text: bytes = toText(); break;
    case ExportFormat::Xml: bytes = toXml(); break;
    }
    if (bytes.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = qv::i18n::tr("No se pudo guardar %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool GridExporter::formatForFileName(const QString &fileName, ExportFormat *format)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xls" || suffix == u"xlsx")
        *format = ExportFormat::Spreadsheet;
    else if (suffix == u"htm" || suffix == u"html")
        *format = ExportFormat::Html;
    else if (suffix == u"txt" || suffix == u"csv")
        *format = ExportFormat::Text;
    else if (suffix == u"xml")
        *format = ExportFormat::Xml;
    else
        return false;
    return true;
}

QString GridExporter::fileNameFor(const QString &fileName, ExportFormat format)
{
    if (format != ExportFormat::Spreadsheet || fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return fileName;
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return fileName + u'x';
    return fileName + QLatin1String(".xlsx");
}

} // namespace qv::ui
