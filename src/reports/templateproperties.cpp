/*
 * Gives the elements of a report template a uniform list of captioned properties that an editor
 * can show and change without knowing the element types. A path is resolved to a page, band or
 * object, and each property gets a pair of closures that read and write one field of it. The
 * closures hold plain pointers into the template, so it must outlive them, and its page, band and
 * object lists must not be changed in the meantime. Typed text goes through parsePropertyText
 * first, and only a valid result is meant for a property's setter.
 */
#include "reports/templateproperties.h"

#include "platform/i18n/translate.h"

namespace qv::reports {

using qv::report::BandKind;
using qv::report::ObjectKind;
using qv::report::ReportBand;
using qv::report::ReportObject;
using qv::report::ReportPage;
using qv::report::ReportTemplate;
using Kind = TemplateProperty::Kind;

namespace {

// A property bound to one member of an element.
template <typename Element, typename Member>
TemplateProperty member(const char *caption, Kind kind, Element *element, Member Element::*field)
{
    // The getter wraps the field in its own type, and the setter converts to that type, so a
    // parsed double also fits a number field declared otherwise.
    return {i18n::tr(caption), kind, [element, field] { return QVariant::fromValue(element->*field); },
            [element, field](const QVariant &v) { element->*field = v.value<Member>(); }};
}

// Marks a property as one that parsePropertyText must refuse below zero; the setter itself does
// not check.
TemplateProperty size(TemplateProperty property)
{
    property.allowsNegative = false;
    return property;
}

// One edge or size of a rectangle in millimetres.
TemplateProperty rectPart(const char *caption, QRectF *rect, qreal (QRectF::*get)() const, void (QRectF::*set)(qreal))
{
    return {i18n::tr(caption), Kind::Number, [rect, get] { return (rect->*get)(); },
            [rect, set](const QVariant &v) { (rect->*set)(v.toDouble()); }};
}

QList<TemplateProperty> objectProperties(ReportObject *o)
{
    // Left and top are set with moveLeft and moveTop, which shift the object and keep its size. An
    // object 50 wide moved from 10 to 20 stays 50 wide, where setLeft would hold the right edge
    // and shrink it to 40. The order of the list is the order of the grid rows.
    QList<TemplateProperty> list{
        member("Nombre", Kind::Text, o, &ReportObject::name),
        member("Texto", Kind::Text, o, &ReportObject::text),
        rectPart("Izquierda", &o->rect, &QRectF::left, &QRectF::moveLeft),
        rectPart("Arriba", &o->rect, &QRectF::top, &QRectF::moveTop),
        size(rectPart("Ancho", &o->rect, &QRectF::width, &QRectF::setWidth)),
        size(rectPart("Alto", &o->rect, &QRectF::height, &QRectF::setHeight)),
    };
    // Font, format and rotation are offered for the two text kinds only; the others go straight on
    // to colours and frame. The row count therefore depends on the kind of object.
    if (o->kind == ObjectKind::Memo || o->kind == ObjectKind::RichText)
        list << member("Fuente", Kind::Text, o, &ReportObject::fontFamily)
             << size(member("Tamaño", Kind::Number, o, &ReportObject::fontSize))
             << member("Negrita", Kind::Flag, o, &ReportObject::bold)
             << member("Cursiva", Kind::Flag, o, &ReportObject::italic)
             << member("Subrayado", Kind::Flag, o, &ReportObject::underline)
             << member("Formato", Kind::Text, o, &ReportObject::format)
             << member("Ajustar al texto", Kind::Flag, o, &ReportObject::stretch)
             << member("Ocultar ceros", Kind::Flag, o, &ReportObject::hideZeros)
             << member("Giro", Kind::Number, o, &ReportObject::rotation);
    list << member("Color", Kind::Colour, o, &ReportObject::color)
         << member("Fondo", Kind::Colour, o, &ReportObject::background)
         << member("Marco", Kind::Flag, o, &ReportObject::frame)
         << size(member("Grosor de línea", Kind::Number, o, &ReportObject::lineWidth));
    return list;
}

ReportObject *object(ReportTemplate &report, const TemplatePath &p)
{
    // Gives null for a path that names no object, which includes page and band paths. Band -1
    // picks from the page's own objects: {0, -1, 2} is the third one on the first page, while {0,
    // 1, 2} is the third one in its second band.
    if (p.page < 0 || p.page >= report.pages.size() || p.object < 0)
        return nullptr;
    ReportPage &page = report.pages[p.page];
    if (p.band < 0)
        return p.object < page.objects.size() ? &page.objects[p.object] : nullptr;
    if (p.band >= page.bands.size() || p.object >= page.bands[p.band].objects.size())
        return nullptr;
    return &page.bands[p.band].objects[p.object];
}

QString bandCaption(const ReportBand &band)
{
    // The table holds the untranslated words and is built once; translation happens at each call,
    // outside the static.
    static const QHash<BandKind, const char *> kinds = {
        {BandKind::ReportTitle, "Título"},          {BandKind::PageHeader, "Cabecera de página"},
        {BandKind::Header, "Cabecera"},             {BandKind::MasterData, "Datos"},
        {BandKind::DetailData, "Detalle"},          {BandKind::Footer, "Pie"},
        {BandKind::Summary, "Resumen"},             {BandKind::PageFooter, "Pie de página"},
    };
    const QString kind = i18n::tr(kinds.value(band.kind));
    // A Header band named "Cab" is captioned "Cab (Cabecera)" before translation, and an unnamed
    // one just "Cabecera".
    return band.name.isEmpty() ? kind : band.name + QStringLiteral(" (") + kind + u')';
}

} // namespace

QList<TemplateProperty> templateProperties(ReportTemplate &report, const TemplatePath &p)
{
    if (ReportObject *o = object(report, p))
        return objectProperties(o);
    // An object index that found nothing above ends here. Without this test, a path to a missing
    // object would give the properties of its band or page instead.
    if (p.page < 0 || p.page >= report.pages.size() || p.object >= 0)
        return {};
    ReportPage *page = &report.pages[p.page];
    // No page size or margin may be negative, so all six go through size().
    if (p.band < 0)
        return {size(member("Ancho", Kind::Number, page, &ReportPage::width)),
                size(member("Alto", Kind::Number, page, &ReportPage::height)),
                size(member("Margen izquierdo", Kind::Number, page, &ReportPage::leftMargin)),
                size(member("Margen superior", Kind::Number, page, &ReportPage::topMargin)),
                size(member("Margen derecho", Kind::Number, page, &ReportPage::rightMargin)),
                size(member("Margen inferior", Kind::Number, page, &ReportPage::bottomMargin))};
    if (p.band >= page->bands.size())
        return {};
    // Only the height is limited to zero or more; the other band properties are texts and flags.
    ReportBand *band = &page->bands[p.band];
    return {member("Nombre", Kind::Text, band, &ReportBand::name),
            size(member("Alto", Kind::Number, band, &ReportBand::height)),
            member("Datos", Kind::Text, band, &ReportBand::dataSet),
            member("Visible", Kind::Flag, band, &ReportBand::visible),
            member("Repetir en cada página", Kind::Flag, band, &ReportBand::repeatOnNewPage)};
}

QString templateCaption(const ReportTemplate &report, const TemplatePath &p)
{
    // Unlike templateProperties, this does not check the path: the at() calls need one that
    // exists, as the editor's tree walk supplies. Page and object numbers are shown from 1, so
    // page 0 is "Página 1".
    if (p.band < 0 && p.object < 0)
        return i18n::tr("Página %1").arg(p.page + 1);
    if (p.object < 0)
        return bandCaption(report.pages.at(p.page).bands.at(p.band));
    const ReportObject &o = p.band < 0 ? report.pages.at(p.page).objects.at(p.object)
                                       : report.pages.at(p.page).bands.at(p.band).objects.at(p.object);
    if (!o.name.isEmpty())
        return o.name;
    // An unnamed object is recognised by the first 40 characters of its text, or by its number
    // when it has none.
    return o.text.isEmpty() ? i18n::tr("Objeto %1").arg(p.object + 1) : o.text.left(40);
}

QVariant parsePropertyText(const TemplateProperty &property, const QString &text)
{
    switch (property.kind) {
    case Kind::Text:
        return text;
    case Kind::Flag:
        // Any text other than "1" or "true" means false, so a flag is never reported as invalid.
        return text == u"1" || text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    case Kind::Number: {
        bool ok = false;
        // "12,5" gives 12.5. A thousands separator is not understood: "1.234,5" turns into
        // "1.234.5" and is refused. "-3" is a value for a position but not for a size; 0 is
        // accepted for both.
        const double value = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
        return ok && (property.allowsNegative || value >= 0) ? QVariant(value) : QVariant();
    }
    case Kind::Colour: {
        // No colour is a valid answer: the QVariant holds an invalid QColor, which differs from
        // the empty QVariant returned for a name that is not a colour.
        if (text.trimmed().isEmpty())
            return QVariant::fromValue(QColor());
        const QColor colour = QColor::fromString(text.trimmed());
        return colour.isValid() ? QVariant::fromValue(colour) : QVariant();
    }
    }
    return {};
}

} // namespace qv::reports
