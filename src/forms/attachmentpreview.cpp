/*
 * Shows a file on one of three stacked pages: a label for pictures and names, a scroll area for
 * PDF pages and a text browser. showFile empties the previous preview, tries the file as a
 * picture, then chooses by MIME type, with the bare file name as the last resort. The kind is set
 * along with the content, and shownText uses it to know which page holds the text.
 */
#include "forms/attachmentpreview.h"

#include "forms/attachmentfiles.h"
#include "platform/i18n/translate.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qv::forms {

namespace {

// A text browser that never fetches anything: an HTML attachment's pictures, style sheets or
// links to other places are not loaded, so a preview reveals nothing to anyone.
class OfflineBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QString decodeText(const QByteArray &bytes)
{
    // UTF-16 is recognised only by its byte order mark. The test comes first because 0xFF and 0xFE
    // never occur in UTF-8, so such a file would otherwise end up in the code page below.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
        return utf16(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    // A single invalid sequence rejects UTF-8 for the whole text.
    if (!utf8.hasError())
        return text;
    // Not UTF-8: the Windows Western code page older files were written in.
    QStringDecoder ansi("windows-1252");
    // Qt may have no converter for this code page, depending on how it was built; Latin-1 is built
    // in and accepts any byte.
    return ansi.isValid() ? QString(ansi(bytes)) : QString::fromLatin1(bytes);
}

} // namespace

// The pages are added in the order label, PDF, text, and showPdf selects its own by index 1, so a
// page inserted earlier would break it. m_pdfPage must stay declared before m_pdfLayout, which is
// constructed on it.
AttachmentPreview::AttachmentPreview(QWidget *parent)
    : QStackedWidget(parent)
    , m_label(new QLabel(this))
    , m_pdfPage(new QWidget)
    , m_pdfLayout(new QVBoxLayout(m_pdfPage))
    , m_text(new OfflineBrowser(this))
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setObjectName(QStringLiteral("PreviewPicture"));
    addWidget(m_label);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("PreviewPdf"));
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignHCenter);
    m_pdfLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The scroll area takes ownership of m_pdfPage, which was created without a parent.
    scroll->setWidget(m_pdfPage);
    addWidget(scroll);
    m_text->setObjectName(QStringLiteral("PreviewText"));
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    addWidget(m_text);
}

void AttachmentPreview::clear()
{
    m_kind = Kind::Empty;
    m_pages.clear();
    m_label->clear();
    m_text->clear();
    // Deleting a layout item does not delete its widget, which is a child of m_pdfPage, so both
    // are deleted; otherwise old pages would stay visible under the next document.
    while (QLayoutItem *item = m_pdfLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The picture branch of showFile relies on this: it sets the pixmap without choosing a page.
    setCurrentWidget(m_label);
}

void AttachmentPreview::showFile(const QString &path)
{
    clear();
    QImageReader reader(path);
    const QImage image = reader.canRead() ? reader.read() : QImage();
    if (!image.isNull()) {
        m_kind = Kind::Picture;
        // The picture is fitted once to the current size, with a box of at least 200 by 200, and
        // small ones are enlarged: 100x50 in a 600x400 preview is drawn at 600x300.
        m_label->setPixmap(QPixmap::fromImage(
            image.scaled(size().expandedTo(QSize(200, 200)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        return;
    }
    // Reached also when a picture's header was readable but its data was not. HTML is tested
    // before plain text because text types inherit from text/plain, and the markup would be shown
    // as source.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("application/pdf"))) {
        if (showPdf(path))
            return;
    } else if (type.inherits(QStringLiteral("text/html"))) {
        showText(path, true);
        return;
    } else if (type.inherits(QStringLiteral("text/plain"))) {
        showText(path, false);
        return;
    }
    showName(path);
}

void AttachmentPreview::showName(const QString &path)
{
    m_kind = Kind::NameOnly;
    m_label->setText(attachmentFileName(path));
    setCurrentWidget(m_label);
}

bool AttachmentPreview::showPdf(const QString &path)
{
    QPdfDocument document;
    // A damaged or password-protected PDF shows its name; "Ver..." still opens it.
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return false;
    // Leaves 40 pixels for the frame and scroll bar, but never draws narrower than 200.
    const int width = std::max(200, this->width() - 40);
    const int count = std::min(document.pageCount(), kMaxPages);
    for (int i = 0; i < count; ++i) {
        const QSizeF points = document.pagePointSize(i);
        // An empty size would divide by zero in the height computed next.
        if (points.isEmpty())
            continue;
        // The height keeps the page's proportions: a 595x842 point page at width 560 becomes
        // 560x792 pixels.
        const QSize pixels(width, int(width * points.height() / points.width()));
        const QImage drawn = document.render(i, pixels);
        if (drawn.isNull())
            continue;
        // Pages come with a transparent ground: shown on paper white, as printed.
        QImage page(drawn.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        // The painter is a temporary, so painting has ended before the image is copied into the
        // list.
        QPainter(&page).drawImage(0, 0, drawn);
        m_pages.append(page);
        auto *label = new QLabel(m_pdfPage);
        label->setObjectName(QStringLiteral("PreviewPage%1").arg(i + 1));
        label->setPixmap(QPixmap::fromImage(page));
        label->setFrameShape(QFrame::Box);
        m_pdfLayout->addWidget(label);
    }
    // Labels are added only along with images, so a false result leaves the layout empty and
    // showFile falls back to the name.
    if (m_pages.isEmpty())
        return false;
    // Counts the pages beyond the limit: 25 pages with a limit of 20 announce 5 more.
    if (document.pageCount() > count)
        m_pdfLayout->addWidget(new QLabel(i18n::tr("%1 páginas más").arg(document.pageCount() - count), m_pdfPage));
    m_kind = Kind::Pdf;
    setCurrentIndex(1);
    return true;
}

void AttachmentPreview::showText(const QString &path, bool html)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showName(path);
        return;
    }
    const QString text = decodeText(file.read(kMaxTextBytes));
    if (html) {
        m_kind = Kind::Html;
        m_text->setHtml(text);
    } else {
        m_kind = Kind::Text;
        m_text->setPlainText(text);
    }
    setCurrentWidget(m_text);
}

QString AttachmentPreview::shownText() const
{
    // For a picture or a PDF the label holds no text, so the result is empty.
    if (m_kind == Kind::Html || m_kind == Kind::Text)
        return m_text->toPlainText();
    return m_label->text();
}

} // namespace qv::forms
