#pragma once

#include "forms/tqdbformlistdocumentos.h"

#include <QObject>
#include <QPointer>

class TQDBForm;
class QWidget;

namespace qv::forms {

// The "Documentos" page of a record editor: the attachments of the record being edited, in an
// embedded documents list made on the page's first visit and set to the record at every visit.
// The page is shown only to users who may open the documents list, and stays disabled while
// the record is not saved yet, so that nothing is ever attached to a key the save may change.
class DocumentsTab : public QObject
{
    Q_OBJECT
public:
    // Adds the page to the editor's tabs.
    explicit DocumentsTab(TQDBForm &host);

    // At the editor's show.
    void FormShow();
    // The page came to the front.
    void pageShown();

    TQDBFormListDocumentos *pFormListDocs() const { return m_list; }
    static QString pageName() { return QStringLiteral("dxLayoutGroupDocumentos"); }

private:
    TQDBForm &m_host;
    QWidget *m_container = nullptr;
    QPointer<TQDBFormListDocumentos> m_list;
};

} // namespace qv::forms
