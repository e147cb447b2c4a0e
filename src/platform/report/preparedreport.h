#pragma once

#include "platform/report/reporttemplate.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QVariant>

#include <memory>

class QPainter;

namespace qv::report {

// One object placed on a page: its kind and look come from the template object `style`, its
// place (millimetres from the page's top left corner) and text from the layout. `value` keeps
// the raw value of a memo that is a single field, so exports can write numbers as numbers.
struct LaidItem
{
    const ReportObject *style = nullptr;
    QRectF rect;
    QString text;
    QVariant value;
    QImage image; // pictures
};

struct LaidPage
{
    QSizeF size; // millimetres
    QList<LaidItem> items;
};

// The pages of a report as laid out once; the preview, the printer and every exporter draw or
// write these same pages.
class PreparedReport
{
public:
    QString name;
    QList<LaidPage> pages;
    // The template objects the items point at (the layout's own copy).
    std::shared_ptr<ReportTemplate> source;

    // Draws one page on the painter's device at the device's resolution, from its top left corner.
    void paintPage(QPainter &painter, int index) const;
    // One page as an image at `dpi` on a white ground.
    QImage pageImage(int index, qreal dpi) const;
    // The plain text of every page, items in reading order.
    QString plainText() const;
    // An item's text without markup (rich text as plain text).
    static QString itemText(const LaidItem &item);
    // The text items of a page grouped in rows (tops within half a millimetre), each row left to
    // right; blank items keep their place in a row, rows with nothing written are left out.
    QList<QList<const LaidItem *>> rows(int pageIndex) const;
};

} // namespace qv::report
