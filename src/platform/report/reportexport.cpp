/*
 * Writes a prepared report to disk in the format asked for. exportReport settles the final name,
 * has the content built and returns the name used. PDF, images and SVG draw through paintPage and
 * keep the look of the page, HTML positions every item by its own coordinates, and the remaining
 * formats take the text grid from rows(). Most files go through writeFile, which replaces the
 * target only when everything was written; the spreadsheet handles its own temporary file because
 * its library needs a name. Failures to write a file are raised as ReportError.
 */
#include "platform/report/reportexport.h"

#include "platform/i18n/translate.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportexpression.h"
#include "platform/report/reportstyle.h"
#include "platform/richtext/rtfwriter.h"
#include "platform/text/csvcell.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

namespace qv::report {

namespace {

constexpr qreal kImageDpi = 96;

QString num(qreal v)
{
    // Uses a decimal point whatever the user's locale, as CSS and the XML attributes need.
    return QString::number(v, 'f', 2);
}

[[noreturn]] void cannotWrite(const QString &fileName, const QString &why)
{
    throw ReportError(i18n::tr("No se puede guardar el archivo %1: %2").arg(fileName, why));
}

// Writes through a temporary file that replaces the target only once it is complete.
template<typename F>
void writeFile(const QString &fileName, F &&write)
{
    // When `write` throws, this object is destroyed without commit() and the target keeps its old
    // content.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(fileName, file.errorString());
    write(file);
    // commit() also fails when an earlier write() did, for example on a full disk, so the callers
    // need not check each write.
    if (!file.commit())
        cannotWrite(fileName, file.errorString());
}

QPageLayout pageLayout(const QSizeF &size)
{
    // QPageSize describes the sheet upright, and the orientation turns it: 297 x 210 becomes a 210
    // x 297 sheet in landscape. The margins are zero because the items' positions already include
    // the template's margins.
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void writePdf(const PreparedReport &report, const QString &fileName)
{
    writeFile(fileName, [&](QSaveFile &file) {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Quorvel"));
        writer.setTitle(report.name);
        // The painter inside paintPages ends before it returns, which completes the PDF before
        // writeFile commits it.
        paintPages(report, writer);
    });
}

QString pageFileName(const QString &fileName, int page)
{
    // The first page keeps the chosen name and the others get a number: "ventas.jpg",
    // "ventas_2.jpg", "ventas_3.jpg". completeBaseName() keeps inner dots, so "a.b.jpg" is
    // followed by "a.b_2.jpg".
    if (page == 0)
        return fileName;
    const QFileInfo info(fileName);
    return info.dir().filePath(info.completeBaseName() + u'_' + QString::number(page + 1) + u'.' + info.suffix());
}

void writeImages(const PreparedReport &report, const QString &fileName, const char *format)
{
    // Every page is a file of its own, committed separately, so a failure on page 3 leaves pages 1
    // and 2 on disk.
    for (int i = 0; i < report.pages.size(); ++i) {
        const QString name = pageFileName(fileName, i);
        writeFile(name, [&](QSaveFile &file) {
            if (!report.pageImage(i, kImageDpi).save(&file, format, 90))
                cannotWrite(name, i18n::tr("la imagen no se pudo codificar."));
        });
    }
}

void writeSvg(const PreparedReport &report, const QString &fileName)
{
    writeFile(fileName, [&](QSaveFile &file) {
        // All pages go into one drawing, one below the other: as wide as the widest page and as
        // high as all of them together. Two A4 pages make 210 x 594 mm, a canvas of 794 x 2246
        // pixels.
        const qreal dpmm = kImageDpi / 25.4;
        qreal width = 0, height = 0;
        for (const LaidPage &page : report.pages) {
            width = qMax(width, page.size.width());
            height += page.size.height();
        }
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setResolution(int(kImageDpi));
        svg.setSize(QSize(qCeil(width * dpmm), qCeil(height * dpmm)));
        svg.setViewBox(QRectF(0, 0, width * dpmm, height * dpmm));
        svg.setTitle(report.name);
        // Declared after `svg`, so it is destroyed first; that finishes the drawing before
        // writeFile commits the file.
        QPainter painter(&svg);
        qreal top = 0;
        for (int i = 0; i < report.pages.size(); ++i) {
            painter.save();
            // paintPage draws from the origin, so each page is shifted down by the height of those
            // before it. save() and restore() keep the shifts from adding up.
            painter.translate(0, top * dpmm);
            painter.fillRect(QRectF(QPointF(0, 0), report.pages.at(i).size * dpmm), Qt::white);
            report.paintPage(painter, i);
            painter.restore();
            top += report.pages.at(i).size.height();
        }
    });
}

QString htmlStyle(const LaidItem &item)
{
    const ReportObject &o = *item.style;
    QString style = QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;")
                        .arg(num(item.rect.left()), num(item.rect.top()), num(item.rect.width()), num(item.rect.height()));
    if (o.kind == ObjectKind::Line) {
        style += QStringLiteral("border-top:%1mm solid %2;height:0;").arg(num(o.lineWidth), o.color.name());
        // A line taller than it is wide is drawn as a left border. In CSS the later declaration
        // wins, so these cancel the top border and zero height written just before.
        if (item.rect.height() > item.rect.width())
            style += QStringLiteral("border-top:none;border-left:%1mm solid %2;width:0;height:%3mm;")
                         .arg(num(o.lineWidth), o.color.name(), num(item.rect.height()));
        return style;
    }
    // Pictures and codes need only their box, since everything else about them is in the image.
    if (o.kind != ObjectKind::Memo && o.kind != ObjectKind::RichText)
        return style;
    style += QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;")
                 .arg(o.fontFamily.toHtmlEscaped(), num(o.fontSize), o.color.name());
    if (o.bold)
        style += QStringLiteral("font-weight:bold;");
    if (o.italic)
        style += QStringLiteral("font-style:italic;");
    if (o.underline)
        style += QStringLiteral("text-decoration:underline;");
    if (o.align & Qt::AlignHCenter)
        style += QStringLiteral("text-align:center;");
    else if (o.align & Qt::AlignRight)
        style += QStringLiteral("text-align:right;");
    if (o.background.isValid())
        style += QStringLiteral("background:%1;").arg(o.background.name());
    // An outline takes no room in the box, so the frame does not push the text inwards as a border
    // would.
    if (o.frame)
        style += QStringLiteral("outline:%1mm solid %2;").arg(num(o.lineWidth), o.color.name());
    // CSS turns clockwise for positive angles, as QPainter does, hence the same minus sign as in
    // paintMemo.
    if (o.rotation != 0)
        style += QStringLiteral("transform:rotate(%1deg);display:flex;align-items:center;justify-content:center;")
                     .arg(num(-o.rotation));
    if (!o.wordWrap)
        style += QStringLiteral("white-space:nowrap;");
    return style;
}

QString pngDataUrl(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The image travels inside the page, so the HTML stays a single file.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QImage graphic(const LaidItem &item)
{
    if (item.style->kind == ObjectKind::Picture)
        return item.image;
    // Codes are drawn at 8 pixels per millimetre, so one of 30 x 10 mm becomes 240 x 80 pixels.
    // The 8000 dots per metre set below state the same density, from which paintPage takes its
    // scale.
    QImage image(qCeil(item.rect.width() * 8), qCeil(item.rect.height() * 8), QImage::Format_RGB32);
    image.setDotsPerMeterX(8000);
    image.setDotsPerMeterY(8000);
    image.fill(Qt::white);
    // Wraps the item in a page of its own size so that paintPage can draw it as it does everywhere
    // else. The item moves to the corner because the image covers nothing but the item.
    PreparedReport single;
    single.pages << LaidPage{item.rect.size(), {item}};
    single.pages.last().items.first().rect.moveTopLeft(QPointF(0, 0));
    QPainter painter(&image);
    single.paintPage(painter, 0);
    return image;
}

// `html5` changes only the style of the page box; the items are written the same way for both
// formats.
QString htmlDocument(const PreparedReport &report, bool html5)
{
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + report.name.toHtmlEscaped()
           + QStringLiteral("</title>\n<style>\n.page{position:relative;overflow:hidden;background:white;page-break-after:always;");
    out += html5 ? QStringLiteral("border:0.0mm solid red;margin:0.0mm;box-shadow:0mm 0mm 0mm gray;-webkit-box-shadow:0mm 0mm 0mm gray;}\n")
                 : QStringLiteral("margin:0 auto 5mm auto;}\n");
    // The padding is the one paintMemo uses, and pre-wrap keeps the line breaks of a memo. Images
    // drop the padding so that they fill their box.
    out += QStringLiteral(".o{position:absolute;box-sizing:border-box;padding:%1mm;white-space:pre-wrap;overflow:visible;}\n"
                          "img.o{padding:0;object-fit:contain;}\n</style></head><body>\n")
               .arg(num(kMemoPadding));
    for (int p = 0; p < report.pages.size(); ++p) {
        const LaidPage &page = report.pages.at(p);
        out += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2mm;height:%3mm\">\n")
                   .arg(QString::number(p + 1), num(page.size.width()), num(page.size.height()));
        for (const LaidItem &item : page.items) {
            const ObjectKind kind = item.style->kind;
            if (kind == ObjectKind::Memo || kind == ObjectKind::RichText || kind == ObjectKind::Line) {
                // The text is joined with +, not passed through arg(), so a "%1" in a report's
                // data stays as it is. The layout gives a line no text, so its div is just the
                // border.
                out += QStringLiteral("<div class=\"o\" style=\"") + htmlStyle(item) + QStringLiteral("\">")
                       + PreparedReport::itemText(item).toHtmlEscaped() + QStringLiteral("</div>\n");
            } else {
                out += QStringLiteral("<img class=\"o\" style=\"") + htmlStyle(item) + QStringLiteral("\" src=\"")
                       + pngDataUrl(graphic(item)) + QStringLiteral("\">\n");
            }
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body></html>\n");
    return out;
}

// A report's cells carry no types: any text that reads as a plain number is written as one.
QString csvText(const PreparedReport &report)
{
    QString out;
    // Pages follow each other without a separator. Blank cells are kept, so a value stays in its
    // column.
    for (int p = 0; p < report.pages.size(); ++p) {
        for (const auto &row : report.rows(p)) {
            QStringList cells;
            for (const LaidItem *item : row)
                cells << qv::text::csvCell(PreparedReport::itemText(*item), true);
            out += qv::text::csvRow(cells);
        }
    }
    return out;
}

// Follows the grid of rows(): one element per page, row and cell. Text that is rotated, pictures,
// codes and lines have no cell there.
QByteArray xmlText(const PreparedReport &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("creator"), QStringLiteral("Quorvel"));
    w.writeAttribute(QStringLiteral("name"), report.name);
    w.writeAttribute(QStringLiteral("pages"), QString::number(report.pages.size()));
    for (int p = 0; p < report.pages.size(); ++p) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("number"), QString::number(p + 1));
        w.writeAttribute(QStringLiteral("width"), num(report.pages.at(p).size.width()));
        w.writeAttribute(QStringLiteral("height"), num(report.pages.at(p).size.height()));
        for (const auto &row : report.rows(p)) {
            w.writeStartElement(QStringLiteral("row"));
            for (const LaidItem *item : row) {
                w.writeStartElement(QStringLiteral("cell"));
                // Attributes have to be written before the cell's characters, because the text
                // closes the start tag.
                w.writeAttribute(QStringLiteral("left"), num(item->rect.left()));
                w.writeAttribute(QStringLiteral("top"), num(item->rect.top()));
                w.writeAttribute(QStringLiteral("width"), num(item->rect.width()));
                w.writeCharacters(PreparedReport::itemText(*item));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void writeRtf(const PreparedReport &report, const QString &fileName)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    bool first = true;
    for (int p = 0; p < report.pages.size(); ++p) {
        for (const auto &row : report.rows(p)) {
            // A new document already has one empty paragraph, which takes the first row; a break
            // before it would leave a blank line at the top.
            if (!first)
                cursor.insertBlock();
            first = false;
            for (int c = 0; c < row.size(); ++c) {
                QTextCharFormat format;
                format.setFont(reportFont(*row.at(c)->style));
                format.setForeground(row.at(c)->style->color);
                // The tab goes in front of each cell but the first and takes the format of the
                // cell it leads to.
                cursor.insertText((c ? QStringLiteral("\t") : QString()) + PreparedReport::itemText(*row.at(c)), format);
            }
        }
        // Together with the break before the next page's first row, this leaves an empty paragraph
        // between the pages.
        if (p + 1 < report.pages.size())
            cursor.insertBlock();
    }
    const QByteArray rtf = qv::richtext::writeRtf(document);
    writeFile(fileName, [&](QSaveFile &file) { file.write(rtf); });
}

// A blank cell stays blank (a hidden zero is no 0); numbers stay numbers, an amount the one printed.
void writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const LaidItem &item, lxw_format *decimals)
{
    if (item.text.isEmpty())
        return;
    const auto type = item.value.metaType().id();
    // Only these types become numbers. Others go in as the text printed, and so does a memo
    // without a single value, whose QVariant is invalid.
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong) {
        worksheet_write_string(sheet, row, col, PreparedReport::itemText(item).toUtf8().constData(), nullptr);
        return;
    }
    const QString &format = item.style->format;
    if (!format.startsWith(u'n')) {
        worksheet_write_number(sheet, row, col, item.value.toDouble(), nullptr);
        return;
    }
    // The digits after the "n" are the number of decimals: "n2" asks for 2, and a bare "n" gives
    // 0. When no rounded amount comes back, the raw value is written.
    const double amount = roundedAmount(item.value, format.mid(1).toInt()).value_or(item.value.toDouble());
    worksheet_write_number(sheet, row, col, amount, decimals);
}

void writeSpreadsheet(const PreparedReport &report, const QString &fileName)
{
    // The library writes the file by name: it writes a temporary beside the target, renamed when done.
    QTemporaryFile temp(QFileInfo(fileName).absoluteDir().filePath(QStringLiteral(".informe-XXXXXX.xlsx")));
    // open() creates the file and fills in the unique part of its name. From here on, each exit by
    // exception deletes it through `temp`.
    if (!temp.open())
        cannotWrite(fileName, temp.errorString());
    // Closed so that the library can open the file by name; the name stays taken.
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    lxw_workbook *workbook = workbook_new(tempName.constData());
    if (!workbook)
        cannotWrite(fileName, i18n::tr("no se pudo crear el libro."));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *decimals = workbook_add_format(workbook);
    format_set_num_format(decimals, "#,##0.00");
    QList<lxw_row_t> breaks;
    lxw_row_t row = 0;
    for (int p = 0; p < report.pages.size(); ++p) {
        if (p > 0) {
            // If the first page fills rows 0 to 2, `row` is 3 here and becomes 4: row 3 stays
            // empty and the break falls between rows 3 and 4, where the second page starts.
            ++row; // an empty line between pages, and the page break after it
            breaks << row;
        }
        for (const auto &cells : report.rows(p)) {
            lxw_col_t col = 0;
            for (const LaidItem *item : cells)
                writeCell(sheet, row, col++, *item, decimals);
            ++row;
        }
    }
    // The library reads the list up to a 0, so this end mark must come last. A size above 1 means
    // there is at least one real break.
    breaks << 0;
    if (breaks.size() > 1)
        worksheet_set_h_pagebreaks(sheet, breaks.data());
    // The file is written here, and the workbook is freed with it, so neither `workbook` nor
    // `sheet` may be used afterwards.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        cannotWrite(fileName, QString::fromUtf8(lxw_strerror(error)));
    // QFile::rename() does not overwrite, so the old file has to go first. This waits until the
    // new one is complete.
    QFile::remove(fileName);
    if (!QFile::rename(temp.fileName(), fileName))
        cannotWrite(fileName, i18n::tr("no se pudo reemplazar el archivo."));
    // Reached only after the rename succeeded; until then `temp` still has to clean up after a
    // failure.
    temp.setAutoRemove(false);
}

} // namespace

void paintPages(const PreparedReport &report, QPagedPaintDevice &device)
{
    if (report.pages.isEmpty())
        return;
    // The layout must be set before the painter starts, or the first page would get the device's
    // default size.
    device.setPageLayout(pageLayout(report.pages.first().size));
    QPainter painter(&device);
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // A new size has to be set before newPage(), since it applies from the next page on.
            if (report.pages.at(i).size != report.pages.at(i - 1).size)
                device.setPageLayout(pageLayout(report.pages.at(i).size));
            device.newPage();
        }
        report.paintPage(painter, i);
    }
}

// Forces the suffix of what is really written, for these two formats: "ventas.xls" becomes
// "ventas.xlsx" and "carta.doc" becomes "carta.rtf". A name without a suffix gets one, and
// "VENTAS.XLSX" stays as it is.
QString exportFileName(ExportFormat format, const QString &fileName)
{
    const QFileInfo info(fileName);
    auto withSuffix = [&](const QString &suffix) -> QString {
        if (info.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            return fileName;
        // Takes off the suffix and its dot: "ventas.xls" has 10 characters, and 10 - 3 - 1 leaves
        // "ventas".
        const QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - info.suffix().size() - 1);
        return base + u'.' + suffix;
    };
    if (format == ExportFormat::Spreadsheet)
        return withSuffix(QStringLiteral("xlsx"));
    if (format == ExportFormat::Word)
        return withSuffix(QStringLiteral("rtf"));
    return fileName;
}

// The first suffix is the one savedFileName adds; the others are accepted when typed.
QStringList formatSuffixes(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return {QStringLiteral("pdf")};
    case ExportFormat::Jpeg: return {QStringLiteral("jpg"), QStringLiteral("jpeg")};
    case ExportFormat::Bmp: return {QStringLiteral("bmp")};
    case ExportFormat::Html: return {QStringLiteral("htm"), QStringLiteral("html")};
    case ExportFormat::Csv: return {QStringLiteral("csv")};
    case ExportFormat::Spreadsheet: return {QStringLiteral("xlsx"), QStringLiteral("xls")};
    case ExportFormat::Text: return {QStringLiteral("txt")};
    case ExportFormat::Xml: return {QStringLiteral("xml")};
    case ExportFormat::Html5: return {QStringLiteral("html"), QStringLiteral("htm")};
    case ExportFormat::Svg: return {QStringLiteral("svg")};
    case ExportFormat::Word: return {QStringLiteral("rtf"), QStringLiteral("doc")};
    case ExportFormat::Rtf: return {QStringLiteral("rtf")};
    }
    return {};
}

QString savedFileName(ExportFormat format, const QString &typedName)
{
    const QStringList suffixes = formatSuffixes(format);
    const QString suffix = QFileInfo(typedName).suffix();
    if (suffixes.isEmpty() || suffixes.contains(suffix, Qt::CaseInsensitive))
        return exportFileName(format, typedName);
    // An unknown suffix counts as part of the name and is kept: "enero.2" saved as a spreadsheet
    // becomes "enero.2.xlsx". exportFileName alone would replace the "2".
    return typedName + u'.' + suffixes.first();
}

// Callers should use the returned name, which can differ from `fileName`. For images it is the
// name of the first page.
QString exportReport(const PreparedReport &report, ExportFormat format, const QString &fileName)
{
    const QString target = exportFileName(format, fileName);
    switch (format) {
    case ExportFormat::Pdf:
        writePdf(report, target);
        break;
    case ExportFormat::Jpeg:
        writeImages(report, target, "JPEG");
        break;
    case ExportFormat::Bmp:
        writeImages(report, target, "BMP");
        break;
    case ExportFormat::Html:
    case ExportFormat::Html5: {
        // The bytes are complete before writeFile opens anything, so an error while building them
        // leaves the target untouched.
        const QByteArray html = htmlDocument(report, format == ExportFormat::Html5).toUtf8();
        writeFile(target, [&](QSaveFile &file) { file.write(html); });
        break;
    }
    case ExportFormat::Csv: {
        const QByteArray csv = qv::text::csvFileStart() + csvText(report).toUtf8();
        writeFile(target, [&](QSaveFile &file) { file.write(csv); });
        break;
    }
    case ExportFormat::Spreadsheet:
        writeSpreadsheet(report, target);
        break;
    case ExportFormat::Text: {
        const QByteArray text = report.plainText().toUtf8();
        writeFile(target, [&](QSaveFile &file) { file.write(text); });
        break;
    }
    case ExportFormat::Xml: {
        const QByteArray xml = xmlText(report);
        writeFile(target, [&](QSaveFile &file) { file.write(xml); });
        break;
    }
    case ExportFormat::Svg:
        writeSvg(report, target);
        break;
    case ExportFormat::Word:
    case ExportFormat::Rtf:
        writeRtf(report, target);
        break;
    }
    return target;
}

} // namespace qv::report
