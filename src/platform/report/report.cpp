/*
 * Turns a template and its data sets into a PreparedReport. prepare() copies the template, opens
 * the queries it carries, runs one Layouter per template page and then fills in the page numbers,
 * since the total is known only once every page exists. The Layouter moves a cursor, m_y, down the
 * current page; placeBand evaluates a band, starts a new page when it does not fit, and puts its
 * items. Expressions are evaluated while the records are being walked, so the order of evaluating,
 * breaking and moving on decides which record a header or footer shows.
 */
#include "platform/report/report.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/i18n/translate.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportexpression.h"
#include "platform/report/reportstyle.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace qv::report {

namespace {

bool isZero(const QVariant &value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && v == 0;
}

// Lays out one template page (and the report pages it grows into) onto the prepared report.
class Layouter
{
public:
    // Keeps references to its arguments and pointers to the bands, so all of them must outlive the
    // Layouter. The first visible page header and page footer are used; run() skips any further
    // ones.
    Layouter(const ReportPage &page, const QHash<QString, qv::data::DataSet *> &dataSets, ExpressionEvaluator &eval,
             PreparedReport &out)
        : m_page(page), m_dataSets(dataSets), m_eval(eval), m_out(out)
    {
        for (const ReportBand &band : page.bands) {
            if (!band.visible)
                continue;
            if (band.kind == BandKind::PageHeader && !m_pageHeader)
                m_pageHeader = &band;
            else if (band.kind == BandKind::PageFooter && !m_pageFooter)
                m_pageFooter = &band;
        }
    }

    void run()
    {
        startPage();
        // Objects that belong to the page itself are placed once, on the first report page this
        // template page produces. They start at the top margin and do not move m_y, so the bands
        // print over them.
        if (!m_page.objects.isEmpty()) {
            qreal unused = 0;
            put(evaluate(m_page.objects, 0, &unused), m_page.topMargin);
        }
        const QList<ReportBand> &bands = m_page.bands;
        for (int i = 0; i < bands.size(); ++i) {
            const ReportBand &band = bands.at(i);
            if (!band.visible || band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter)
                continue;
            // A master takes the run of detail bands directly after it. A detail band with no
            // visible master before it comes through here too and takes the master's place.
            if (band.kind == BandKind::MasterData || band.kind == BandKind::DetailData) {
                QList<const ReportBand *> details;
                int j = i + 1;
                for (; j < bands.size() && bands.at(j).kind == BandKind::DetailData; ++j)
                    if (bands.at(j).visible)
                        details << &bands.at(j);
                printData(band, details);
                // The repeated header belongs to the data just printed. Dropping it here keeps it
                // off pages started later by footers or a summary.
                m_repeatHeader = nullptr;
                // Skips the details already printed: with a master at 3 and details at 4 and 5, j
                // ends at 6, i becomes 5, and the loop goes on with 6.
                i = j - 1;
                continue;
            }
            placeBand(band);
            // Set only after the band is placed. Otherwise a page break caused by the header
            // itself would print it twice, once from startPage and once from placeBand.
            if (band.kind == BandKind::Header && band.repeatOnNewPage)
                m_repeatHeader = &band;
        }
        finishPage();
    }

private:
    void printData(const ReportBand &master, const QList<const ReportBand *> &details)
    {
        // Each detail band runs through its data set from the first record again for every master
        // record, and all records of one detail band print before the next band starts.
        forEachRecord(master, [&] {
            placeBand(master);
            for (const ReportBand *detail : details)
                forEachRecord(*detail, [&] { placeBand(*detail); });
        });
    }

    template<typename F>
    void forEachRecord(const ReportBand &band, F &&print)
    {
        if (band.dataSet.isEmpty()) {
            m_eval.setLine(1);
            print();
            return;
        }
        qv::data::DataSet *ds = m_dataSets.value(band.dataSet);
        if (!ds) {
            // An exact name wins; only without one is the case ignored.
            for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend() && !ds; ++it)
                if (it.key().compare(band.dataSet, Qt::CaseInsensitive) == 0)
                    ds = it.value();
        }
        // A band whose data set is unknown or closed prints nothing, and the layout goes on.
        if (!ds || !ds->isActive())
            return;
        int line = 0;
        // Moves the bound data set itself and leaves it at its end, which is where later bands
        // find it. The counter is local, so a master's numbering goes on undisturbed while its
        // details count from 1.
        for (ds->first(); !ds->eof(); ds->next()) {
            m_eval.setLine(++line);
            print();
        }
    }

    QList<LaidItem> evaluate(const ReportBand &band, qreal *height)
    {
        return evaluate(band.objects, band.height, height);
    }

    // Gives items in the band's own coordinates, with the height the band needs: at least the
    // design height, more when a memo stretches.
    QList<LaidItem> evaluate(const QList<ReportObject> &objects, qreal designHeight, qreal *height)
    {
        QList<LaidItem> items;
        items.reserve(objects.size());
        qreal h = designHeight;
        for (const ReportObject &o : objects) {
            LaidItem item;
            item.style = &o;
            item.rect = o.rect;
            switch (o.kind) {
            case ObjectKind::Memo:
                item.text = m_eval.expand(o.text, o.format, &item.value);
                // Only the text is cleared. `value` keeps the zero, so an exporter has to test the
                // text to know that the cell is blank.
                if (o.hideZeros && item.value.isValid() && isZero(item.value))
                    item.text.clear();
                // In a band 8 mm high, a memo with its top at 1 whose text needs 12 ends at 13, so
                // the band becomes 13 high. Objects below the memo keep their design position.
                if (o.stretch && !item.text.isEmpty()) {
                    item.rect.setHeight(qMax(o.rect.height(), textHeight(o, item.text)));
                    h = qMax(h, item.rect.bottom());
                }
                break;
            case ObjectKind::RichText:
            case ObjectKind::Qr:
            case ObjectKind::Barcode:
                item.text = m_eval.expand(o.text, QString());
                break;
            case ObjectKind::Picture:
                item.image = picture(o);
                break;
            case ObjectKind::Line:
                break;
            }
            items << item;
        }
        *height = h;
        return items;
    }

    QImage picture(const ReportObject &o)
    {
        if (o.text.isEmpty()) {
            // A fixed picture, such as a logo in a page header, is decoded once and reused on
            // every page. The key is the object's address, which holds because the template does
            // not change during layout. A picture that comes from an expression is decoded each
            // time.
            auto it = m_pictures.find(&o);
            if (it == m_pictures.end())
                it = m_pictures.insert(&o, QImage::fromData(o.data));
            return *it;
        }
        const QVariant value = m_eval.evaluate(o.text);
        return QImage::fromData(value.toByteArray());
    }

    // Writes to the last page of the report, so whatever belongs on the old page, its footer
    // included, must be put before startPage() runs.
    void put(const QList<LaidItem> &items, qreal top)
    {
        LaidPage &page = m_out.pages.last();
        for (LaidItem item : items) {
            item.rect.translate(m_page.leftMargin, top);
            page.items << item;
        }
    }

    void placeBand(const ReportBand &band)
    {
        // Evaluated before the break test because stretched memos decide the height; the same
        // items then go on either page. With m_y at 265 and m_bottom at 272, a band 10 high moves
        // to the next page. The 1e-6 keeps rounding errors from breaking a page that is exactly
        // full.
        qreal height = 0;
        const QList<LaidItem> items = evaluate(band, &height);
        // A band taller than a whole page prints where it starts rather than moving on forever.
        if (m_y + height > m_bottom + 1e-6 && m_y > m_bodyTop + 1e-6) {
            finishPage();
            startPage();
        }
        put(items, m_y);
        m_y += height;
    }

    void startPage()
    {
        m_out.pages << LaidPage{QSizeF(m_page.width, m_page.height), {}};
        m_y = m_page.topMargin;
        // The body ends where the footer begins: a page 297 high with a bottom margin of 10 and a
        // footer of 15 leaves m_bottom at 272.
        m_bottom = m_page.height - m_page.bottomMargin - (m_pageFooter ? m_pageFooter->height : 0);
        if (m_pageHeader) {
            qreal height = 0;
            put(evaluate(*m_pageHeader, &height), m_y);
            m_y += height;
        }
        // Marks where the body starts, and is set again below a repeated header. placeBand
        // compares m_y with it to see whether the page is still empty; without the second update,
        // an oversized band would leave behind a page holding nothing but headers.
        m_bodyTop = m_y;
        if (m_repeatHeader) {
            qreal height = 0;
            put(evaluate(*m_repeatHeader, &height), m_y);
            m_y += height;
            m_bodyTop = m_y;
        }
    }

    void finishPage()
    {
        if (!m_pageFooter)
            return;
        qreal height = 0;
        // The footer has a fixed place above the bottom margin, wherever the body stopped. On a
        // page break it is evaluated while the record that caused the break is already current.
        put(evaluate(*m_pageFooter, &height), m_page.height - m_page.bottomMargin - m_pageFooter->height);
    }

    const ReportPage &m_page;
    const QHash<QString, qv::data::DataSet *> &m_dataSets;
    ExpressionEvaluator &m_eval;
    PreparedReport &m_out;
    const ReportBand *m_pageHeader = nullptr;
    const ReportBand *m_pageFooter = nullptr;
    const ReportBand *m_repeatHeader = nullptr;
    QHash<const ReportObject *, QImage> m_pictures;
    qreal m_y = 0;
    qreal m_bottom = 0;
    qreal m_bodyTop = 0;
};

// Runs once all template pages are laid out, so numbers and total cover the whole report.
// Stretched heights were measured with the markers still in the text.
void numberPages(PreparedReport &report)
{
    const QString total = QString::number(report.pages.size());
    for (int i = 0; i < report.pages.size(); ++i) {
        const QString number = QString::number(i + 1);
        for (LaidItem &item : report.pages[i].items) {
            if (item.text.contains(kPageMarker) || item.text.contains(kTotalPagesMarker))
                item.text.replace(kPageMarker, number).replace(kTotalPagesMarker, total);
        }
    }
}

using OwnedQueries = std::vector<std::unique_ptr<qv::data::Query>>;

// Opens the template's own queries, each as one read-only SELECT, and adds them to `dataSets`.
OwnedQueries openQueries(const ReportTemplate &report, qv::data::Connection *connection,
                         QHash<QString, qv::data::DataSet *> &dataSets)
{
    OwnedQueries owned;
    if (report.queries.isEmpty())
        return owned;
    if (!connection)
        throw ReportError(i18n::tr("El informe consulta la base de datos y no tiene conexión."));
    ExpressionEvaluator eval(dataSets);
    for (const ReportQuery &q : report.queries) {
        auto query = std::make_unique<qv::data::Query>(connection);
        query->setObjectName(q.name);
        query->setSQL(q.sql);
        for (const ReportQueryParam &p : q.params) {
            QVariant value = eval.evaluate(p.expression);
            // Moves a date to the last millisecond of its day, so that a "less than or equal"
            // condition up to 31 March still takes in a record from 18:00 that day. A value that
            // is no valid date passes unchanged.
            if (p.endOfDay && value.canConvert<QDate>() && value.toDate().isValid())
                value = QDateTime(value.toDate(), QTime(23, 59, 59, 999));
            query->setParam(p.name, value);
        }
        try {
            qv::data::openReadOnly(*query);
        } catch (const qv::data::DatabaseError &e) {
            throw ReportError(i18n::tr("La consulta %1 del informe no se pudo abrir: %2").arg(q.name, e.message()));
        }
        // The hash holds a bare pointer and `owned` keeps the query alive. A query with the name
        // of a bound data set takes its place in this hash.
        dataSets.insert(q.name, query.get());
        owned.push_back(std::move(query));
    }
    return owned;
}

} // namespace

void Report::loadFromData(const QByteArray &xml)
{
    QString error;
    auto loaded = ReportTemplate::fromXml(xml, &error);
    if (!loaded)
        throw ReportError(error);
    // Assigned only after the bytes were read, so a failed load leaves the previous template in
    // place.
    m_template = *loaded;
}

PreparedReport Report::prepare() const
{
    PreparedReport out;
    // The laid-out items point into this copy, and the shared pointer lets the result outlive the
    // Report. onBeginDoc has to run before the layout, since objects added later could move the
    // ones already pointed at.
    out.source = std::make_shared<ReportTemplate>(m_template);
    if (onBeginDoc)
        onBeginDoc(*out.source);
    out.name = out.source->name;
    // A copy, so the template's queries do not stay behind in m_dataSets as dangling pointers.
    // `queries` must live until the layout is done.
    QHash<QString, qv::data::DataSet *> dataSets = m_dataSets;
    const OwnedQueries queries = openQueries(*out.source, m_connection, dataSets);
    ExpressionEvaluator eval(dataSets);
    for (const ReportPage &page : out.source->pages)
        Layouter(page, dataSets, eval, out).run();
    numberPages(out);
    return out;
}

} // namespace qv::report
