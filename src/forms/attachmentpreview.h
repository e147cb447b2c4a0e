#pragma once

#include <QImage>
#include <QList>
#include <QStackedWidget>

class QLabel;
class QTextBrowser;
class QVBoxLayout;

namespace qv::forms {

// The preview of an attached file inside its editor: pictures as they are, the pages of a PDF,
// HTML as a page and text as text. Any other file shows its name; "Ver..." opens it. Nothing
// in a previewed file runs or reaches outside this machine.
class AttachmentPreview : public QStackedWidget
{
    Q_OBJECT
public:
    enum class Kind { Empty, Picture, Pdf, Html, Text, NameOnly };

    explicit AttachmentPreview(QWidget *parent = nullptr);

    void showFile(const QString &path);
    // Lets go of the file shown (it may be deleted or replaced afterwards).
    void clear();

    Kind kind() const { return m_kind; }
    // The pages of the PDF shown, as drawn.
    const QList<QImage> &pages() const { return m_pages; }
    // The text shown for an HTML or text file; the name shown otherwise.
    QString shownText() const;

    // Pages drawn at most; a longer document says how many it has.
    static constexpr int kMaxPages = 20;
    // Text files larger than this show their beginning.
    static constexpr qint64 kMaxTextBytes = 1 << 20;

private:
    void showName(const QString &path);
    bool showPdf(const QString &path);
    void showText(const QString &path, bool html);

    Kind m_kind = Kind::Empty;
    QList<QImage> m_pages;
    QLabel *m_label;
    QWidget *m_pdfPage;
    QVBoxLayout *m_pdfLayout;
    QTextBrowser *m_text;
};

} // namespace qv::forms
