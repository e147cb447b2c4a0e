/*
 * Stamps the first page of a sales document's template with either a draft watermark or a QR
 * block. stampDocument decides from the template name, the document's key, state and date, and
 * then calls addWatermark or addQrBlock, never both. The template is changed in place, so this has
 * to happen before it is laid out. Tickets take their own path through both helpers, with other
 * sizes and positions.
 */
#include "reports/registerblock.h"

#include "platform/data/dataset.h"
#include "platform/data/field.h"

namespace qv::reports {

using qv::report::BandKind;
using qv::report::ObjectKind;
using qv::report::ReportObject;
using qv::report::ReportPage;

namespace {

// Gives a null QVariant when the field is missing or the data set has no rows. Callers then see an
// empty string, an invalid date or a failed number conversion, and need no check of their own.
QVariant value(const qv::data::DataSet &ds, const QString &name)
{
    const qv::data::Field *f = ds.findField(name);
    return f && !ds.isEmpty() ? f->value() : QVariant();
}

ReportObject text(const QString &caption, const QRectF &rect)
{
    ReportObject o;
    o.kind = ObjectKind::Memo;
    o.text = caption;
    o.rect = rect;
    o.background = Qt::white;
    o.align = Qt::AlignHCenter | Qt::AlignVCenter;
    o.wordWrap = false;
    return o;
}

void addWatermark(ReportPage &page, bool ticket)
{
    ReportObject mark = text(QStringLiteral("BORRADOR"), QRectF(0, 0, page.printableWidth(), page.printableHeight()));
    mark.name = QStringLiteral("BORRADOR");
    // An invalid colour replaces the white set by text(), since this object spans the whole
    // printable area.
    mark.background = QColor();
    mark.color = QColor(0xc0, 0xc0, 0xc0);
    mark.fontSize = ticket ? 35 : 80;
    mark.rotation = 45;
    // On the page header it prints on every page; without one, on the page itself.
    if (auto *header = page.firstBand(BandKind::PageHeader); header && !ticket)
        header->objects << mark;
    else
        page.objects << mark;
}

void addQrBlock(ReportPage &page, const QString &address, double qrLeft, bool ticket)
{
    constexpr qreal qrSize = 30;
    // 20 pixels at 96 per inch come to about 5.29 mm.
    const qreal line = 20 * kReportUnit;
    // The left margin counts twice here, as documents have always placed the block.
    qreal x = page.width - 2 * page.leftMargin - qrSize;
    // Zero or a negative setting keeps the computed place. For tickets both are replaced below by
    // a centred one.
    if (qrLeft > 0)
        x = qrLeft;
    // Caption at 0, code at about 5.29 and mark at about 35.29, each starting where the one before
    // ends.
    qreal tops[] = {0, line, qrSize + line};
    // A ticket gets a 50 mm top margin, and the negative tops place the block within it: the
    // caption at -45, the code from -40 to -10, the mark from -10 to about -4.7.
    if (ticket) {
        page.topMargin = 50;
        x = (page.printableWidth() - qrSize) / 2;
        tops[0] = -45;
        tops[1] = -40;
        tops[2] = -10;
    }
    ReportObject caption = text(QStringLiteral("QR tributario:"), QRectF(x, tops[0], qrSize, line));
    caption.name = QStringLiteral("QRTributarioTexto");
    ReportObject code;
    code.kind = ObjectKind::Qr;
    code.name = QStringLiteral("QRTributario");
    code.text = address;
    code.rect = QRectF(x, tops[1], qrSize, qrSize);
    ReportObject mark = text(QStringLiteral("VERI*FACTU"), QRectF(x, tops[2], qrSize, line));
    mark.name = QStringLiteral("QRTributarioMarca");
    mark.bold = true;
    page.objects << caption << code << mark;
}

} // namespace

double registerAmount(const qv::data::DataSet &document)
{
    static const char *const fields[] = {"BaseImponible1", "BaseImponible2", "BaseImponible3", "TotalIVA1", "TotalIVA2",
                                         "TotalIVA3",      "TotalRE1",       "TotalRE2",       "TotalRE3"};
    double total = 0;
    for (const char *name : fields) {
        bool ok = false;
        const double v = value(document, QString::fromLatin1(name)).toDouble(&ok);
        if (ok)
            total += v;
    }
    return total;
}

void stampDocument(qv::report::ReportTemplate &report, const RegisterBlockContext &context)
{
    const QString name = context.templateName;
    // The dot is part of each test: "20.fr3" does not begin with "2.", so tickets need their own
    // prefix.
    if (!(name.startsWith(u"2.") || name.startsWith(u"3.") || name.startsWith(u"20.")) || !context.document
        || report.pages.isEmpty())
        return;
    const qv::data::DataSet &doc = *context.document;
    // The mere presence of the ID_TPV field marks a ticket, whatever its value.
    const bool ticket = doc.findField(QStringLiteral("ID_TPV")) != nullptr;
    const QString keyField = ticket ? QStringLiteral("ID_TPV") : QStringLiteral("ID_INGRESOS");
    if (!doc.findField(keyField))
        return;
    const QString key = value(doc, keyField).toString();
    ReportPage &page = report.pages.first();
    // A draft ends here, so it gets no QR block even if it has a state or a matching date.
    if (key.startsWith(u"Borr")) {
        addWatermark(page, ticket);
        return;
    }
    const QDateTime date = value(doc, QStringLiteral("Fecha")).toDateTime();
    const QString state = value(doc, QStringLiteral("Estado")).toString();
    // A state is enough by itself, even with the register off. Otherwise the first active day
    // counts: active since 1 July, a document of 1 July is stamped and one of 30 June is not. An
    // invalid activeSince sets no lower limit.
    const bool stamp = !state.isEmpty()
                       || (context.registerActive && date.isValid()
                           && (!context.activeSince.isValid() || context.activeSince <= date.date()));
    if (!stamp || !context.qrAddress)
        return;
    addQrBlock(page, context.qrAddress(key, date, registerAmount(doc)), context.qrLeft, ticket);
}

} // namespace qv::reports
