// The report window's pages: drawing them, moving between them and finding text on them.
#include "reports/tformpreview.h"

#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv::reports {

namespace {

// Page and item sizes are in millimetres, so dots are millimetres * dpi / 25.4. At zoom 1 a page
// 210 mm wide comes out about 794 pixels wide.
constexpr qreal kScreenDpi = 96;

} // namespace

// Draws the page afresh at the current zoom, then lays a translucent yellow over each item whose
// text holds m_found, so whoever changes m_found or m_zoom has to ask for the pixmaps again. The
// index must be that of an existing page.
QPixmap TFormPreview::pagePixmap(int index) const
{
    const qreal dpi = kScreenDpi * m_zoom;
    QImage image = m_prepared.pageImage(index, dpi);
    if (!m_found.isEmpty()) {
        QPainter painter(&image);
        const qreal scale = dpi / 25.4;
        for (const qv::report::LaidItem &item : m_prepared.pages.at(index).items)
            if (qv::report::PreparedReport::itemText(item).contains(m_found, Qt::CaseInsensitive))
                painter.fillRect(QRectF(item.rect.topLeft() * scale, item.rect.size() * scale), QColor(255, 230, 0, 110));
    }
    return QPixmap::fromImage(image);
}

void TFormPreview::showPages()
{
    // Deleting a label also takes it out of the layout; the list must be cleared with it, or it
    // would keep dangling pointers.
    qDeleteAll(m_pageLabels);
    m_pageLabels.clear();
    for (int i = 0; i < m_prepared.pages.size(); ++i) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("page%1").arg(i + 1));
        label->setPixmap(pagePixmap(i));
        m_pagesLayout->addWidget(label);
        m_pageLabels << label;
    }
    // With no pages the upper bound would be -1, below the lower one, which qBound does not allow;
    // qMax turns it into 0.
    m_currentPage = qBound(0, m_currentPage, qMax(0, int(m_pageLabels.size()) - 1));
    UpdateStatusBar();
}

void TFormPreview::setZoom(qreal zoom)
{
    m_zoom = qBound(0.2, zoom, 5.0);
    const int page = m_currentPage;
    showPages();
    goToPage(page);
}

// The page is measured in pixels at zoom 1, so room divided by page is the zoom itself: 1191
// pixels of room for a page 794 wide gives 1.5. For the whole page the smaller of the two ratios
// wins, and setZoom bounds the result.
void TFormPreview::zoomToFit(bool wholePage)
{
    if (m_prepared.pages.isEmpty())
        return;
    const QSizeF page = m_prepared.pages.at(m_currentPage).size * (kScreenDpi / 25.4);
    // The page's frame in the layout and the scroll bar take a little room of their own.
    const QSize room = m_scroll->viewport()->size() - QSize(m_scroll->verticalScrollBar()->sizeHint().width() + 24, 24);
    const qreal across = room.width() / page.width();
    setZoom(wholePage ? qMin(across, room.height() / page.height()) : across);
}

void TFormPreview::goToPage(int index)
{
    if (m_pageLabels.isEmpty())
        return;
    m_currentPage = qBound(0, index, int(m_pageLabels.size()) - 1);
    // The layout places the labels only once it has run; the page's place is asked of it first.
    m_pagesLayout->activate();
    const QSignalBlocker quiet(m_scroll->verticalScrollBar());
    m_scroll->verticalScrollBar()->setValue(m_pageLabels.at(m_currentPage)->y());
    UpdateStatusBar();
}

// The current page is the last one whose top lies at or above the middle of the viewport. With a
// viewport 600 high and the second page starting at 1130, it becomes current once the bar reaches
// 830.
void TFormPreview::trackVisiblePage()
{
    const int top = m_scroll->verticalScrollBar()->value();
    int page = 0;
    for (int i = 0; i < m_pageLabels.size(); ++i)
        if (m_pageLabels.at(i)->y() <= top + m_scroll->viewport()->height() / 2)
            page = i;
    if (page != m_currentPage) {
        m_currentPage = page;
        UpdateStatusBar();
    }
}

// Pages are counted from 0 inside and from 1 for the user; an empty report reads 0 of 0.
void TFormPreview::UpdateStatusBar()
{
    m_pageStatus->setText(i18n::tr("Página %1 de %2").arg(m_pageLabels.isEmpty() ? 0 : m_currentPage + 1)
                              .arg(m_pageLabels.size()));
}

bool TFormPreview::findText(const QString &text)
{
    const QString previous = m_found;
    m_found = text;
    const int count = int(m_prepared.pages.size());
    // A new text is looked for from the page shown; the same text again, from the next page.
    const int start = text.compare(previous, Qt::CaseInsensitive) == 0 ? m_currentPage + 1 : m_currentPage;
    int hit = -1;
    for (int step = 0; step < count && hit < 0 && !text.isEmpty(); ++step) {
        // The search wraps round and visits each page once. On the last of four pages a repeated
        // search starts at 4, so it visits 0, 1, 2 and then 3, the page shown.
        const int page = (start + step) % count;
        for (const qv::report::LaidItem &item : m_prepared.pages.at(page).items)
            if (qv::report::PreparedReport::itemText(item).contains(text, Qt::CaseInsensitive)) {
                hit = page;
                break;
            }
    }
    // Without a hit the text is forgotten before the redraw below, so old marks disappear too. An
    // empty text skips the loop and ends here as well.
    if (hit < 0)
        m_found.clear();
    for (int i = 0; i < m_pageLabels.size(); ++i)
        m_pageLabels.at(i)->setPixmap(pagePixmap(i));
    if (hit >= 0)
        goToPage(hit);
    return hit >= 0;
}

void TFormPreview::ActionBuscarExecute()
{
    const std::optional<QString> text = qv::ui::Dialogs::instance().inputText(
        this, i18n::tr("Buscar"), i18n::tr("Texto a buscar:"), m_found, QLineEdit::Normal);
    // Cancelling or leaving the box empty keeps the marks of the last search. The box offers that
    // text again, so accepting it unchanged goes on to the next match.
    if (!text || text->isEmpty())
        return;
    if (!findText(*text))
        qv::ui::Dialogs::instance().message(this, QMessageBox::Information, i18n::tr("Buscar"),
                                            i18n::tr("No se encuentra el texto %1.").arg(*text), QMessageBox::Ok,
                                            QMessageBox::Ok);
}

} // namespace qv::reports
