/*
 * Turns the rows of an item model into CSV, HTML, XML or .xlsx, either in memory or in a file.
 * GridExporter fixes the columns when it is built, fetches all rows of the model, and passes each
 * row as pairs of stored value and shown value to an ExportRowFormat. That object must get begin()
 * once, then row() for each row, then end(), and writes to a device it does not own.
 * ExportFileWriter drives the same sequence over a QSaveFile, so the target file changes only when
 * finish() commits. Errors travel as a false return plus a reason, where an empty reason points to
 * the device's own error.
 */
#include "platform/ui/gridexporter.h"

#include "platform/i18n/translate.h"
#include "platform/text/csvcell.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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
// The caption row uses one of these, which leaves 1048575 for data.
constexpr int kMaxSheetRows = 1048576;

// Decides by the variant's type, not its content: a string "12" is not a number. The CSV, HTML and
// spreadsheet formats rely on this to tell typed numbers from text.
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
    // The lookarounds match only a lone letter, or exactly two for the year, so longer forms such
    // as "dd" or "MMM" stay as they are. "d/M/yy" becomes "dd/MM/yyyy".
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
    // A null value gives an empty text here, before the type is examined; otherwise a null number
    // would come out as "0".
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
        // A local copy, so that switching off the group separator does not affect the default
        // locale used elsewhere.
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
    // Falls back to the display role only when the edit role gives an invalid variant; a null but
    // typed value is kept as the stored one.
    const QVariant edit = index.data(Qt::EditRole);
    return edit.isValid() ? edit : index.data(Qt::DisplayRole);
}

// The text the grid shows: the model's own display text when it formats values itself.
QString shownText(const QVariant &shown)
{
    // A string is taken untouched, since the model has already formatted it; anything else is
    // formatted by displayText().
    return shown.typeId() == QMetaType::QString ? shown.toString() : displayText(shown);
}

// XML 1.0 has no way to write most control characters, not even as references.
QString xmlSafe(QString text)
{
    // `text` is a by-value copy, so the caller's string is not altered. Each forbidden character
    // is replaced one for one, so the length stays the same; tab, line feed and carriage return
    // are allowed and kept.
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// A typed number is written as it is shown; any other text by the rule of every CSV file.
QString csvTextCell(const ExportCell &cell)
{
    // The text comes from the shown value but the number test looks at the stored one, so a number
    // that the model formats as a string still counts as a number.
    return qv::text::csvCell(shownText(cell.shown), isNumber(cell.value));
}

lxw_datetime toLxw(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The seconds field is fractional: 5 s and 250 ms become 5.25.
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

QString lxwError(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

// How many decimals the grid shows of a number: the digits after the interface language's
// decimal mark in its display text.
int shownDecimals(const QVariant &shown)
{
    // Without a display string there is nothing to count; -1, like 0, makes numberFormat() choose
    // the general format.
    if (shown.typeId() != QMetaType::QString)
        return -1;
    const QString text = shown.toString();
    // The last mark is searched and counting stops at the first non-digit, so a trailing unit does
    // no harm: with a decimal comma, "1.623,90 €" gives 2 and "1.623" gives 0.
    const qsizetype mark = text.lastIndexOf(QLocale().decimalPoint());
    if (mark < 0)
        return 0;
    int digits = 0;
    while (mark + 1 + digits < text.size() && text.at(mark + 1 + digits).isDigit())
        ++digits;
    return digits;
}

// A date-time the grid shows without its time is a date.
bool shownAsDate(const QVariant &value, const QVariant &shown)
{
    // A colon in the display string is taken as the sign of a time. Without a display string, a
    // value at exactly midnight counts as a date.
    if (shown.typeId() == QMetaType::QString)
        return !shown.toString().contains(u':');
    return value.toDateTime().time() == QTime(0, 0);
}

// Rows that a paged model has not brought in yet are exported too.
void fetchAll(QAbstractItemModel *model)
{
    // The invalid index stands for the model's root, so only top-level rows are fetched. The loop
    // ends when the model reports nothing more to fetch.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
}

} // namespace

// One file format, written a row at a time to a device. A false return with an empty `error`
// means the device refused the bytes (its errorString() tells why).
class ExportRowFormat
{
public:
    // The device is borrowed: it must be open for writing and outlive this object.
    explicit ExportRowFormat(QIODevice *out) : m_out(out) {}
    virtual ~ExportRowFormat() = default;
    virtual bool begin(const QStringList &captions, QString *error) = 0;
    virtual bool row(const QList<ExportCell> &cells, QString *error) = 0;
    virtual bool end(QString *error) = 0;

    static std::unique_ptr<ExportRowFormat> create(ExportFormat format, QIODevice *out);

protected:
    bool put(const QString &text) { return put(text.toUtf8()); }
    // A short write counts as a failure just like -1, so a partly written row is never reported as
    // success.
    bool put(const QByteArray &bytes) { return m_out->write(bytes) == bytes.size(); }

    QIODevice *m_out;
};

namespace {

class TextRows final : public ExportRowFormat
{
public:
    using ExportRowFormat::ExportRowFormat;
    bool begin(const QStringList &captions, QString *) override
    {
        QStringList cells;
        for (const QString &caption : captions)
            cells << qv::text::csvCell(caption, false);
        // The file start must go out before the caption row, and && skips the captions if it
        // fails.
        return put(qv::text::csvFileStart()) && put(qv::text::csvRow(cells));
    }
    bool row(const QList<ExportCell> &cells, QString *) override
    {
        // The list is a member that is refilled for each row, so cells of the previous row must be
        // cleared first.
        m_cells.clear();
        for (const ExportCell &cell : cells)
            m_cells << csvTextCell(cell);
        return put(qv::text::csvRow(m_cells));
    }
    bool end(QString *) override { return true; }

private:
    QStringList m_cells;
};

class HtmlRows final : public ExportRowFormat
{
public:
    using ExportRowFormat::ExportRowFormat;
    bool begin(const QStringList &captions, QString *) override
    {
        QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n"
                                     "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
        for (const QString &caption : captions)
            out += QLatin1String("<th>") + caption.toHtmlEscaped() + QLatin1String("</th>");
        out += QLatin1String("</tr>\n");
        return put(out);
    }
    // Alignment follows the stored type while the text follows the display. Escaping runs before
    // line feeds become <br>, otherwise the tag itself would be escaped: "a<b" and "c" on two
    // lines give "a&lt;b<br>c".
    bool row(const QList<ExportCell> &cells, QString *) override
    {
        m_line = QStringLiteral("<tr>");
        for (const ExportCell &cell : cells)
            m_line += (isNumber(cell.value) ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>")) +
                      shownText(cell.shown).toHtmlEscaped().replace(u'\n', QLatin1String("<br>")) + QLatin1String("</td>");
        m_line += QLatin1String("</tr>\n");
        return put(m_line);
    }
    bool end(QString *) override { return put(QStringLiteral("</table>\n</body>\n</html>\n")); }

private:
    QString m_line;
};

class XmlRows final : public ExportRowFormat
{
public:
    // The stream writer writes straight to the device and bypasses put(), so failures are read
    // from hasError() instead.
    explicit XmlRows(QIODevice *out) : ExportRowFormat(out), m_xml(out) { m_xml.setAutoFormatting(true); }
    bool begin(const QStringList &captions, QString *) override
    {
        m_xml.writeStartDocument();
        // This element stays open after begin(), so the rows are nested in it; end() closes it
        // through writeEndDocument().
        m_xml.writeStartElement(QStringLiteral("grid"));
        m_xml.writeStartElement(QStringLiteral("columns"));
        for (const QString &caption : captions)
            m_xml.writeTextElement(QStringLiteral("column"), xmlSafe(caption));
        m_xml.writeEndElement();
        return !m_xml.hasError();
    }
    bool row(const QList<ExportCell> &cells, QString *) override
    {
        m_xml.writeStartElement(QStringLiteral("row"));
        for (const ExportCell &cell : cells)
            m_xml.writeTextElement(QStringLiteral("cell"), xmlSafe(shownText(cell.shown)));
        m_xml.writeEndElement();
        return !m_xml.hasError();
    }
    bool end(QString *) override
    {
        m_xml.writeEndDocument();
        return !m_xml.hasError();
    }

private:
    QXmlStreamWriter m_xml;
};

// The library writes each row to a temporary file as the next one starts (its constant-memory
// mode), then assembles the workbook, which is copied to the device at the end.
class SpreadsheetRows final : public ExportRowFormat
{
public:
    using ExportRowFormat::ExportRowFormat;
    // Covers an export dropped before end(). The body runs before the members are destroyed, so
    // the workbook is released while its temporary directory still exists.
    ~SpreadsheetRows() override
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    bool begin(const QStringList &captions, QString *error) override
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("export.xlsx")));
        const QByteArray tmp = QFile::encodeName(m_dir.path());
        lxw_workbook_options options{};
        // In this mode a row can no longer be changed once a later one has begun, so captions and
        // rows must be written strictly from top to bottom.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char *>(tmp.constData());
        // An invalid temporary directory is treated like a workbook that could not be created, and
        // both end in the error below.
        m_book = m_dir.isValid() ? workbook_new_opt(path.constData(), &options) : nullptr;
        if (!m_book) {
            *error = qv::i18n::tr("No se pudo crear la hoja de cálculo temporal");
            return false;
        }
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        lxw_format *header = workbook_add_format(m_book);
        format_set_bold(header);
        m_dateFormat = workbook_add_format(m_book);
        format_set_num_format(m_dateFormat, "dd/mm/yyyy");
        m_dateTimeFormat = workbook_add_format(m_book);
        format_set_num_format(m_dateTimeFormat, "dd/mm/yyyy hh:mm:ss");
        // Captions are cut to the cell limit, so an overlong one does not stop the export. The
        // write's result goes to put(), which records a failure for reported().
        for (qsizetype i = 0; i < captions.size(); ++i)
            put(0, lxw_col_t(i), worksheet_write_string(m_sheet, 0, lxw_col_t(i), captions.at(i).left(kMaxCellText).toUtf8().constData(), header));
        return reported(error);
    }
    bool row(const QList<ExportCell> &cells, QString *error) override
    {
        // Row 0 holds the captions, so the increment comes first and the first data row lands on
        // 1. The last index allowed is 1048575, which is also the number of data rows named in the
        // message.
        if (++m_row >= kMaxSheetRows) {
            *error = qv::i18n::tr("La hoja de cálculo no admite más de %1 filas").arg(kMaxSheetRows - 1);
            return false;
        }
        const lxw_row_t r = m_row;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const lxw_col_t col = lxw_col_t(i);
            // The stored value selects the kind of cell; the shown value only settles the decimals
            // of a number and whether a date-time keeps its time.
            const QVariant &v = cells.at(i).value;
            // Null values leave the cell unwritten, so it is blank in the sheet instead of 0 or an
            // empty string.
            if (v.isNull() || !v.isValid())
                continue;
            if (v.typeId() == QMetaType::Bool) {
                put(r, col, worksheet_write_boolean(m_sheet, r, col, v.toBool(), nullptr));
            } else if (isNumber(v)) {
                put(r, col, worksheet_write_number(m_sheet, r, col, v.toDouble(), numberFormat(cells.at(i).shown)));
            } else if (v.typeId() == QMetaType::QDate) {
                lxw_datetime dt = toLxw(v.toDate().startOfDay());
                put(r, col, worksheet_write_datetime(m_sheet, r, col, &dt, m_dateFormat));
            } else if (v.typeId() == QMetaType::QDateTime) {
                const bool date = shownAsDate(v, cells.at(i).shown);
                // Dropping the time as well as choosing the date format keeps a hidden time out of
                // the cell's stored value.
                lxw_datetime dt = toLxw(date ? v.toDateTime().date().startOfDay() : v.toDateTime());
                put(r, col, worksheet_write_datetime(m_sheet, r, col, &dt, date ? m_dateFormat : m_dateTimeFormat));
            } else if (const QString text = displayText(v); !text.isEmpty()) {
                put(r, col, worksheet_write_string(m_sheet, r, col, text.toUtf8().constData(), nullptr));
            }
        }
        // Checked once per row: the remaining cells are still tried after a failure, but put()
        // keeps only the first one.
        return reported(error);
    }
    bool end(QString *error) override
    {
        // workbook_close() frees the workbook even when it fails, so the pointer is cleared at
        // once to keep the destructor from freeing it again.
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr;
        // An earlier cell failure takes precedence, since it comes with a row and column; a
        // failure on closing has no position.
        if (m_failure == LXW_NO_ERROR && closed != LXW_NO_ERROR)
            m_failure = closed;
        if (!reported(error))
            return false;
        QFile file(m_dir.filePath(QStringLiteral("export.xlsx")));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = qv::i18n::tr("No se pudo leer la hoja de cálculo temporal: %1").arg(file.errorString());
            return false;
        }
        // Copies the finished workbook in 64 KiB pieces, so its size does not matter for memory.
        // When the device refuses one, `error` stays empty and the caller uses the device's
        // message.
        while (!file.atEnd()) {
            if (!put(file.read(1 << 16)))
                return false;
        }
        return true;
    }

private:
    // Amounts keep the decimals the grid shows ("1.623,90", not "1623,9"), with thousands marks;
    // whole numbers stay in the general format. One format per number of decimals.
    lxw_format *numberFormat(const QVariant &shown)
    {
        // Two shown decimals give the format "#,##0.00". The cap of 15 bounds the length of the
        // pattern.
        const int decimals = qMin(shownDecimals(shown), 15);
        if (decimals <= 0)
            return nullptr;
        // A reference into the hash: a new key starts as nullptr, and the format stored through it
        // is reused by later cells with the same number of decimals. The workbook owns the
        // formats.
        lxw_format *&format = m_numberFormats[decimals];
        if (!format) {
            format = workbook_add_format(m_book);
            format_set_num_format(format, QByteArray("#,##0." + QByteArray(decimals, '0')).constData());
        }
        return format;
    }
    void put(lxw_row_t r, lxw_col_t col, lxw_error e)
    {
        if (e != LXW_NO_ERROR && m_failure == LXW_NO_ERROR) {
            m_failure = e;
            // Row 0 is the caption row, so `r` already counts data rows from 1; the column starts
            // at 0 and needs the + 1.
            m_where = QStringLiteral(" (fila %1, columna %2)").arg(r).arg(col + 1);
        }
    }
    using ExportRowFormat::put;
    bool reported(QString *error) const
    {
        if (m_failure == LXW_NO_ERROR)
            return true;
        *error = qv::i18n::tr("No se pudo escribir la hoja de cálculo: %1%2").arg(lxwError(m_failure), m_where);
        return false;
    }

    QTemporaryDir m_dir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_dateTimeFormat = nullptr;
    QHash<int, lxw_format *> m_numberFormats;
    lxw_row_t m_row = 0;
    lxw_error m_failure = LXW_NO_ERROR;
    QString m_where;
};

QStringList captionsOf(const QList<ExportColumn> &columns)
{
    QStringList captions;
    for (const ExportColumn &c : columns)
        captions << c.caption;
    return captions;
}

} // namespace

std::unique_ptr<ExportRowFormat> ExportRowFormat::create(ExportFormat format, QIODevice *out)
{
    switch (format) {
    case ExportFormat::Spreadsheet: return std::make_unique<SpreadsheetRows>(out);
    case ExportFormat::Html: return std::make_unique<HtmlRows>(out);
    case ExportFormat::Text: return std::make_unique<TextRows>(out);
    case ExportFormat::Xml: return std::make_unique<XmlRows>(out);
    }
    return nullptr;
}

QList<ExportColumn> exportColumns(const QAbstractItemModel *model, const QHeaderView *header)
{
    QList<ExportColumn> columns;
    const int count = model->columnCount();
    for (int visual = 0; visual < count; ++visual) {
        // Walks the columns in visual order and maps each to its model column: if the user moved
        // column 2 to the front, position 0 gives 2.
        const int logical = header ? header->logicalIndex(visual) : visual;
        // The header returns -1 for a position it has no section for; such columns are skipped
        // like the hidden ones.
        if (logical < 0 || (header && header->isSectionHidden(logical)))
            continue;
        columns.append({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()});
    }
    return columns;
}

ExportFileWriter::ExportFileWriter(const QString &fileName, ExportFormat format) : m_fileName(fileName), m_format(format)
{
}

// A writer destroyed before finish() discards its output. After a successful finish() both
// pointers are empty and this does nothing.
ExportFileWriter::~ExportFileWriter()
{
    cancel();
}

// Returns false in every case, so callers can write `step || failed(...)`. The message must be
// built before cancel(), which destroys the file whose errorString() it reads. `error` may be
// null.
bool ExportFileWriter::failed(const QString &reason, QString *error)
{
    if (error)
        *error = !reason.isEmpty() ? reason
                                   : qv::i18n::tr("No se pudo guardar %1: %2").arg(m_fileName, m_file ? m_file->errorString() : QString());
    cancel();
    return false;
}

bool ExportFileWriter::open(const QStringList &captions, QString *error)
{
    m_file = std::make_unique<QSaveFile>(m_fileName);
    if (!m_file->open(QIODevice::WriteOnly))
        return failed({}, error);
    m_rows = ExportRowFormat::create(m_format, m_file.get());
    // The formats write through their error pointer without testing it, so they get a local string
    // and the caller may still pass null.
    QString reason;
    return m_rows->begin(captions, &reason) || failed(reason, error);
}

bool ExportFileWriter::writeRow(const QList<ExportCell> &cells, QString *error)
{
    // No row format exists before open() or after a failure, cancel() or finish(), so calls in
    // those states fail instead of using a null pointer.
    if (!m_rows)
        return failed({}, error);
    QString reason;
    return m_rows->row(cells, &reason) || failed(reason, error);
}

bool ExportFileWriter::finish(QString *error)
{
    if (!m_rows)
        return failed({}, error);
    QString reason;
    if (!m_rows->end(&reason))
        return failed(reason, error);
    // The row format holds a raw pointer to the file, so it goes first, before the file is
    // committed and destroyed.
    m_rows.reset();
    // This step puts the new content under the target name; until it succeeds, an older file is
    // intact.
    if (!m_file->commit())
        return failed({}, error);
    m_file.reset();
    return true;
}

void ExportFileWriter::cancel()
{
    // Same order as in finish(): the row format before the device it points to. Both resets accept
    // empty pointers, so repeated calls are harmless.
    m_rows.reset();
    // A save file never committed leaves neither its temporary file nor a changed target.
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}

// The columns and captions are taken now, so moving or hiding a section later does not change this
// export. The model is only pointed to and must outlive the exporter.
GridExporter::GridExporter(QAbstractItemModel *model, const QHeaderView *header)
    : m_model(model), m_columns(exportColumns(model, header))
{
}

QList<ExportCell> GridExporter::cells(int row) const
{
    QList<ExportCell> cells;
    cells.reserve(m_columns.size());
    // Cells follow the order of m_columns, the same list the captions come from, which keeps
    // values under their captions.
    for (const ExportColumn &c : m_columns) {
        const QModelIndex index = m_model->index(row, c.logical);
        cells.append({typedValue(index), index.data(Qt::DisplayRole)});
    }
    return cells;
}

// Unlike write(), this holds the whole output in memory. Once a step fails the remaining rows are
// skipped, and the partial bytes are dropped in favour of an empty array.
QByteArray GridExporter::toBytes(ExportFormat format, QString *error) const
{
    fetchAll(m_model);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    const std::unique_ptr<ExportRowFormat> rows = ExportRowFormat::create(format, &buffer);
    QString reason;
    bool ok = rows->begin(captionsOf(m_columns), &reason);
    for (int row = 0; ok && row < m_model->rowCount(); ++row)
        ok = rows->row(cells(row), &reason);
    if (ok && rows->end(&reason))
        return out;
    if (error)
        *error = reason;
    return {};
}

QByteArray GridExporter::toText() const
{
    // With no error pointer, a failure shows only as an empty result.
    return toBytes(ExportFormat::Text, nullptr);
}

QByteArray GridExporter::toHtml() const
{
    return toBytes(ExportFormat::Html, nullptr);
}

QByteArray GridExporter::toXml() const
{
    return toBytes(ExportFormat::Xml, nullptr);
}

QByteArray GridExporter::toSpreadsheet(QString *error) const
{
    return toBytes(ExportFormat::Spreadsheet, error);
}

bool GridExporter::write(const QString &fileName, ExportFormat format, QString *error) const
{
    fetchAll(m_model);
    ExportFileWriter file(fileName, format);
    if (!file.open(captionsOf(m_columns), error))
        return false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // No clean-up is needed here: the writer has already cancelled itself and filled `error`.
        if (!file.writeRow(cells(row), error))
            return false;
    }
    return file.finish(error);
}

bool GridExporter::formatForFileName(const QString &fileName, ExportFormat *format)
{
    // Only the part after the last dot counts, in any case: "a.b.CSV" gives Text. For an unknown
    // extension the function returns false and leaves *format untouched.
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
    // Only spreadsheets are renamed. Any extension other than .xls or .xlsx is kept and extended,
    // so "datos.csv" becomes "datos.csv.xlsx".
    if (format != ExportFormat::Spreadsheet || fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return fileName;
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return fileName + u'x';
    return fileName + QLatin1String(".xlsx");
}

} // namespace qv::ui
