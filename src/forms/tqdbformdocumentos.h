#pragma once

#include "forms/base/tqdbform.h"

class QPushButton;
namespace qv::forms {
class AttachmentPreview;
}

// The attachment editor: the row of BINARIOS and its file, which lives as a blob named after the
// row (identifier + the file's extension) in the account's storage, with a local copy in the
// data folder for the preview, "Ver..." and "Guardar...".
//
// The file is stored after the row is saved. A new file is stored before the old blob goes, and
// the old one only goes when its name differs; a file the storage refuses is reported, and no
// row is left claiming it: a new row is removed again, a changed row gets its file name back.
class TQDBFormDocumentos : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormDocumentos(QWidget *owner);

    // Blob name of the attachment as loaded when the editor was shown.
    QString sFileLoad;
    // The file chosen with "Cargar..." for upload; empty when none.
    QString sFileChosen;

    QPushButton *ButtonCargar = nullptr;
    QPushButton *ButtonVer = nullptr;
    QPushButton *ButtonGuardar = nullptr;
    qv::forms::AttachmentPreview *WebBrowserPreview = nullptr;

    void ButtonCargarClick();
    void ButtonVerClick();
    void ButtonGuardarClick();
    // The local copy of a blob in the data folder.
    QString localCopy(const QString &blobName) const;

protected:
    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;
    void FormClose() override;

private:
    void fillChoices();
    void Preview();
    void storeFile(int tag);
    QString recordValue(const QString &field) const;

    int m_editTag = 0;
    QString m_nombreLoaded;
};
