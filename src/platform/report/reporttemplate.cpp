/*
 * Converts report templates between XML text and the tree of pages, bands, objects and queries,
 * and builds the starter template. fromXml walks the text with one forward-only stream reader that
 * the read helpers share: each is called on a start element and, when it succeeds, leaves the
 * reader on the matching end element, so that the caller's loop goes on with the next sibling. A
 * refused page or band stops the walk through the error message, and the partly built template is
 * dropped. toXml sends the same tree back through the write helpers, omitting optional attributes
 * that the readers fill in again.
 */
#include "platform/report/reporttemplate.h"

#include "platform/i18n/translate.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qv::report {

namespace {

struct KindName
{
    BandKind kind;
    const char *name;
};
// Both directions use this table: bandKind when reading, bandName when writing. A kind added to
// the enum needs a row here, or it is written with an empty kind attribute that readBand then
// refuses.
constexpr KindName kBandNames[] = {
    {BandKind::ReportTitle, "title"},   {BandKind::PageHeader, "pageHeader"}, {BandKind::Header, "header"},
    {BandKind::MasterData, "masterData"}, {BandKind::DetailData, "detailData"}, {BandKind::Footer, "footer"},
    {BandKind::Summary, "summary"},     {BandKind::PageFooter, "pageFooter"},
};

struct ObjectName
{
    ObjectKind kind;
    const char *name;
};
// The names here are the XML element names of the objects. The element is recognised by this name
// alone, so renaming a row makes templates already saved with the old name unreadable.
constexpr ObjectName kObjectNames[] = {
    {ObjectKind::Memo, "memo"}, {ObjectKind::Line, "line"},   {ObjectKind::Picture, "picture"},
    {ObjectKind::RichText, "rich"}, {ObjectKind::Qr, "qr"}, {ObjectKind::Barcode, "barcode"},
};

// The comparison is exact and case-sensitive, so "masterdata" finds nothing. The empty result lets
// readBand report the unknown kind instead of printing the band in the wrong place.
std::optional<BandKind> bandKind(QStringView name)
{
    for (const auto &k : kBandNames)
        if (name == QLatin1String(k.name))
            return k.kind;
    return std::nullopt;
}

QString bandName(BandKind kind)
{
    for (const auto &k : kBandNames)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return {};
}

// Tells the callers whether an element is an object at all. On an empty result readPage skips the
// element, while readBand refuses the template.
std::optional<ObjectKind> objectKind(QStringView name)
{
    for (const auto &k : kObjectNames)
        if (name == QLatin1String(k.name))
            return k.kind;
    return std::nullopt;
}

QString objectName(ObjectKind kind)
{
    for (const auto &k : kObjectNames)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return {};
}

// Combines one horizontal and one vertical flag. A missing or unrecognised value leaves left or
// top, the defaults of ReportObject, so align="right" alone gives AlignRight | AlignTop.
Qt::Alignment alignment(const QXmlStreamAttributes &a)
{
    Qt::Alignment h = Qt::AlignLeft;
    const QStringView align = a.value(QLatin1StringView("align"));
    if (align == u"center")
        h = Qt::AlignHCenter;
    else if (align == u"right")
        h = Qt::AlignRight;
    else if (align == u"justify")
        h = Qt::AlignJustify;
    Qt::Alignment v = Qt::AlignTop;
    const QStringView valign = a.value(QLatin1StringView("valign"));
    if (valign == u"center")
        v = Qt::AlignVCenter;
    else if (valign == u"bottom")
        v = Qt::AlignBottom;
    return h | v;
}

// Left gives an empty name, which makes writeObject leave the attribute out; alignment() reads the
// missing attribute as left again.
QString hAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return {};
}

// Top is the default here and gives an empty name, in the same way as left does in hAlignName.
QString vAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return {};
}

qreal number(const QXmlStreamAttributes &a, const char *key, qreal fallback)
{
    const QLatin1StringView name(key);
    if (!a.hasAttribute(name))
        return fallback;
    bool ok = false;
    const qreal v = a.value(name).toDouble(&ok);
    return ok ? v : fallback;
}

// The fallback covers only a missing attribute. When the attribute is there, whatever is not "1"
// or "true" means false, so wrap="0" and wrap="no" both switch off a flag that defaults to true.
bool flag(const QXmlStreamAttributes &a, const char *key, bool fallback = false)
{
    const QLatin1StringView name(key);
    if (!a.hasAttribute(name))
        return fallback;
    return a.value(name) == u"1" || a.value(name) == u"true";
}

// Missing attributes keep the defaults of ReportObject, because those are passed as fallbacks or
// the member is left untouched. Nothing is refused here, so an object without measures simply gets
// an empty rectangle.
ReportObject readObject(QXmlStreamReader &xml, ObjectKind kind)
{
    // Taken before the body is read, because readElementText moves the reader off the start
    // element and its attributes are then gone from the reader.
    const QXmlStreamAttributes a = xml.attributes();
    ReportObject o;
    o.kind = kind;
    o.name = a.value(QLatin1StringView("name")).toString();
    o.rect = QRectF(number(a, "left", 0), number(a, "top", 0), number(a, "width", 0), number(a, "height", 0));
    if (a.hasAttribute(QLatin1StringView("font")))
        o.fontFamily = a.value(QLatin1StringView("font")).toString();
    o.fontSize = number(a, "size", o.fontSize);
    o.bold = flag(a, "bold");
    o.italic = flag(a, "italic");
    o.underline = flag(a, "underline");
    o.align = alignment(a);
    if (a.hasAttribute(QLatin1StringView("color")))
        o.color = QColor(a.value(QLatin1StringView("color")).toString());
    if (a.hasAttribute(QLatin1StringView("background")))
        o.background = QColor(a.value(QLatin1StringView("background")).toString());
    o.frame = flag(a, "frame");
    o.lineWidth = number(a, "lineWidth", o.lineWidth);
    o.rotation = number(a, "rotation", 0);
    o.stretch = flag(a, "stretch");
    o.wordWrap = flag(a, "wrap", true);
    o.format = a.value(QLatin1StringView("format")).toString();
    o.barcodeKind = a.value(QLatin1StringView("kind")).toString();
    o.hideZeros = flag(a, "hideZeros");
    const QString field = a.value(QLatin1StringView("field")).toString();
    // Text inside nested elements is joined in. This call also moves the reader to the object's
    // end element; without it the caller's loop would step into the object's own children.
    const QString body = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    // A picture's body holds its bytes as base64, so the name of its data field travels in the
    // field attribute and ends up in text. For the other kinds the body is the text itself, kept
    // with its blanks and line breaks.
    if (kind == ObjectKind::Picture) {
        o.text = field;
        o.data = QByteArray::fromBase64(body.trimmed().toLatin1());
    } else {
        o.text = body;
    }
    return o;
}

// On false the reader stays in the middle of the band and the band is not added, so the caller
// must stop reading. The error pointer is written without a test and must not be null.
bool readBand(QXmlStreamReader &xml, ReportPage &page, QString *error)
{
    const QXmlStreamAttributes a = xml.attributes();
    const auto kind = bandKind(a.value(QLatin1StringView("kind")));
    if (!kind) {
        *error = i18n::tr("La plantilla tiene una banda de tipo desconocido: %1").arg(a.value(QLatin1StringView("kind")).toString());
        return false;
    }
    ReportBand band;
    band.kind = *kind;
    band.name = a.value(QLatin1StringView("name")).toString();
    band.height = number(a, "height", 0);
    band.dataSet = a.value(QLatin1StringView("dataset")).toString();
    band.repeatOnNewPage = flag(a, "repeat");
    band.visible = flag(a, "visible", true);
    while (xml.readNextStartElement()) {
        const auto okind = objectKind(xml.name());
        if (!okind) {
            *error = i18n::tr("La plantilla tiene un objeto de tipo desconocido: %1").arg(xml.name().toString());
            return false;
        }
        band.objects << readObject(xml, *okind);
    }
    page.bands << band;
    return true;
}

// The sql and param elements may come in either order; parameters keep the order of the document,
// and a second sql replaces the first.
void readQuery(QXmlStreamReader &xml, ReportTemplate &report)
{
    ReportQuery query;
    query.name = xml.attributes().value(QLatin1StringView("name")).toString();
    while (xml.readNextStartElement()) {
        if (xml.name() == u"sql") {
            query.sql = xml.readElementText().trimmed();
        } else if (xml.name() == u"param") {
            ReportQueryParam param;
            // The attributes have to be read before the expression, since readElementText leaves
            // the param start element.
            param.name = xml.attributes().value(QLatin1StringView("name")).toString();
            param.endOfDay = flag(xml.attributes(), "endOfDay");
            param.expression = xml.readElementText().trimmed();
            query.params << param;
        } else {
            xml.skipCurrentElement();
        }
    }
    report.queries << query;
}

// Missing measures keep the defaults of ReportPage, that is 210 by 297 mm with margins of 10.
bool readPage(QXmlStreamReader &xml, ReportTemplate &report, QString *error)
{
    const QXmlStreamAttributes a = xml.attributes();
    ReportPage page;
    page.width = number(a, "width", page.width);
    page.height = number(a, "height", page.height);
    page.leftMargin = number(a, "left", page.leftMargin);
    page.topMargin = number(a, "top", page.topMargin);
    page.rightMargin = number(a, "right", page.rightMargin);
    page.bottomMargin = number(a, "bottom", page.bottomMargin);
    // Margins can use up the sheet even when both sizes are positive: a width of 20 with the
    // default margins leaves 20 - 10 - 10 = 0, and the page is refused.
    if (page.width <= 0 || page.height <= 0 || page.printableWidth() <= 0 || page.printableHeight() <= 0) {
        *error = i18n::tr("La plantilla tiene una página sin espacio para imprimir.");
        return false;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == u"band") {
            if (!readBand(xml, page, error))
                return false;
        } else if (const auto okind = objectKind(xml.name())) {
            page.objects << readObject(xml, *okind);
        } else {
            // Passes over the element together with its children, so that the loop goes on at the
            // next sibling and does not take the children for parts of the page.
            xml.skipCurrentElement();
        }
    }
    report.pages << page;
    return true;
}

// Ten significant digits hide the noise of binary fractions, so 0.1 + 0.2 is written as 0.3, and a
// whole number such as 210 gets no decimals. The decimal mark is a point, as number() expects.
QString num(qreal v)
{
    return QString::number(v, 'g', 10);
}

// Must stay in step with readObject: an attribute may be left out only when its value is the one
// the reader assumes for a missing attribute.
void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    // Supplies the values to compare with, so a default changed in ReportObject is followed here.
    // Templates already saved without the attribute would then be read with the new default too.
    static const ReportObject defaults;
    w.writeStartElement(objectName(o.kind));
    if (!o.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("left"), num(o.rect.left()));
    w.writeAttribute(QStringLiteral("top"), num(o.rect.top()));
    w.writeAttribute(QStringLiteral("width"), num(o.rect.width()));
    w.writeAttribute(QStringLiteral("height"), num(o.rect.height()));
    // The value is computed even when differs is false, so the expression passed must work for
    // every object, whatever its kind.
    auto attr = [&](const char *name, const QString &value, bool differs) {
        if (differs)
            w.writeAttribute(QLatin1String(name), value);
    };
    const bool textual = o.kind == ObjectKind::Memo || o.kind == ObjectKind::RichText;
    attr("font", o.fontFamily, textual && o.fontFamily != defaults.fontFamily);
    attr("size", num(o.fontSize), textual && o.fontSize != defaults.fontSize);
    attr("bold", QStringLiteral("1"), o.bold);
    attr("italic", QStringLiteral("1"), o.italic);
    attr("underline", QStringLiteral("1"), o.underline);
    attr("align", hAlignName(o.align), !hAlignName(o.align).isEmpty());
    attr("valign", vAlignName(o.align), !vAlignName(o.align).isEmpty());
    attr("color", o.color.name(), o.color != defaults.color);
    attr("background", o.background.name(), o.background.isValid());
    attr("frame", QStringLiteral("1"), o.frame);
    attr("lineWidth", num(o.lineWidth), o.lineWidth != defaults.lineWidth);
    attr("rotation", num(o.rotation), o.rotation != 0);
    attr("stretch", QStringLiteral("1"), o.stretch);
    attr("wrap", QStringLiteral("0"), !o.wordWrap);
    attr("format", o.format, !o.format.isEmpty());
    attr("kind", o.barcodeKind, !o.barcodeKind.isEmpty());
    attr("hideZeros", QStringLiteral("1"), o.hideZeros);
    // Mirrors readObject: the field name goes into an attribute because the body is taken by the
    // base64 bytes.
    if (o.kind == ObjectKind::Picture) {
        attr("field", o.text, !o.text.isEmpty());
        if (!o.data.isEmpty())
            w.writeCharacters(QString::fromLatin1(o.data.toBase64()));
    } else if (!o.text.isEmpty()) {
        w.writeCharacters(o.text);
    }
    w.writeEndElement();
}

// Kind and height are written in every case. Repeat and visible appear only when they differ from
// what readBand assumes, which is false for repeat and true for visible.
void writeBand(QXmlStreamWriter &w, const ReportBand &b)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), bandName(b.kind));
    if (!b.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), b.name);
    w.writeAttribute(QStringLiteral("height"), num(b.height));
    if (!b.dataSet.isEmpty())
        w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
    if (b.repeatOnNewPage)
        w.writeAttribute(QStringLiteral("repeat"), QStringLiteral("1"));
    if (!b.visible)
        w.writeAttribute(QStringLiteral("visible"), QStringLiteral("0"));
    for (const ReportObject &o : b.objects)
        writeObject(w, o);
    w.writeEndElement();
}

} // namespace

// The pointer leads into the bands list, so it becomes invalid when bands are added or removed or
// the page is destroyed. With several bands of the kind the first in list order is returned; with
// none, null.
ReportBand *ReportPage::firstBand(BandKind kind)
{
    for (ReportBand &band : bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

std::optional<ReportTemplate> ReportTemplate::fromXml(const QByteArray &xml, QString *error)
{
    // The helpers write to this local string and not to the caller's pointer, which may be null.
    // While it is empty, no problem has been found.
    QString message;
    QXmlStreamReader reader(xml);
    ReportTemplate report;
    if (!reader.readNextStartElement() || reader.name() != u"report") {
        message = i18n::tr("El archivo no es una plantilla de informe.");
    } else {
        report.name = reader.attributes().value(QLatin1StringView("name")).toString();
        // The result of readPage is not needed here: a refused page also sets the message, and
        // that ends the loop.
        while (message.isEmpty() && reader.readNextStartElement()) {
            if (reader.name() == u"page")
                readPage(reader, report, &message);
            else if (reader.name() == u"query")
                readQuery(reader, report);
            else if (reader.name() == u"description")
                report.description = reader.readElementText();
            else
                reader.skipCurrentElement();
        }
        // Broken XML makes the read loops end as if their element were finished, so a file cut in
        // half leaves a plausible partial template. This check tells the two apart; a message set
        // by a helper takes precedence.
        if (message.isEmpty() && reader.hasError())
            message = i18n::tr("La plantilla de informe está dañada (línea %1): %2")
                          .arg(reader.lineNumber())
                          .arg(reader.errorString());
        if (message.isEmpty() && report.pages.isEmpty())
            message = i18n::tr("La plantilla de informe no tiene páginas.");
    }
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    return report;
}

QByteArray ReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The line breaks and indents go between elements, where readNextStartElement passes over
    // them, so they do not get into the texts of the objects.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), name);
    if (!description.isEmpty())
        w.writeTextElement(QStringLiteral("description"), description);
    for (const ReportQuery &q : queries) {
        w.writeStartElement(QStringLiteral("query"));
        w.writeAttribute(QStringLiteral("name"), q.name);
        w.writeTextElement(QStringLiteral("sql"), q.sql);
        for (const ReportQueryParam &p : q.params) {
            w.writeStartElement(QStringLiteral("param"));
            w.writeAttribute(QStringLiteral("name"), p.name);
            if (p.endOfDay)
                w.writeAttribute(QStringLiteral("endOfDay"), QStringLiteral("1"));
            w.writeCharacters(p.expression);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (const ReportPage &p : pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("width"), num(p.width));
        w.writeAttribute(QStringLiteral("height"), num(p.height));
        w.writeAttribute(QStringLiteral("left"), num(p.leftMargin));
        w.writeAttribute(QStringLiteral("top"), num(p.topMargin));
        w.writeAttribute(QStringLiteral("right"), num(p.rightMargin));
        w.writeAttribute(QStringLiteral("bottom"), num(p.bottomMargin));
        for (const ReportBand &b : p.bands)
            writeBand(w, b);
        for (const ReportObject &o : p.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The widths follow from the defaults of ReportPage: 210 - 10 - 10 gives objects 190 mm wide.
ReportTemplate ReportTemplate::blank()
{
    ReportTemplate report;
    ReportPage page;
    auto band = [](BandKind kind, qreal height) {
        ReportBand b;
        b.kind = kind;
        b.height = height;
        return b;
    };
    ReportBand title = band(BandKind::ReportTitle, 15);
    ReportObject caption;
    caption.rect = QRectF(0, 0, page.printableWidth(), 10);
    caption.fontSize = 14;
    caption.bold = true;
    caption.text = QStringLiteral("Informe");
    title.objects << caption;
    ReportBand data = band(BandKind::MasterData, 6);
    data.dataSet = QStringLiteral("frxDBDataset1");
    ReportBand footer = band(BandKind::PageFooter, 8);
    ReportObject pageNumber;
    // Top 2 plus height 5 ends at 7 mm, inside the footer's 8.
    pageNumber.rect = QRectF(0, 2, page.printableWidth(), 5);
    pageNumber.fontSize = 8;
    pageNumber.align = Qt::AlignRight | Qt::AlignTop;
    pageNumber.text = QStringLiteral("Página [Page] de [TotalPages]");
    footer.objects << pageNumber;
    // The page header has height 0: the band is there to be filled, but takes no room of its own
    // yet.
    page.bands << title << band(BandKind::PageHeader, 0) << data << footer;
    report.pages << page;
    return report;
}

} // namespace qv::report
