#pragma once

#include "forms/base/tqdbform.h"

class QComboBox;
class QFontComboBox;
class QLabel;
class QToolBar;
class QToolButton;

namespace qv::forms {
class DBRichEdit;
class DocumentsTab;
}

// The product and service editor: code, name, class, a description in rich text (or plain text
// when so configured) with its format bars, the sale prices with the retail price worked out from
// them, and the product's attached documents.
class TFormProductos : public TQDBForm
{
    Q_OBJECT
public:
    explicit TFormProductos(QWidget *owner);

    bool FUpdating = false;
    QWidget *PanelContent = nullptr;
    qv::forms::DBRichEdit *Editor = nullptr;
    QToolBar *BarParrafo = nullptr;
    QToolBar *BarFuente = nullptr;
    QFontComboBox *cxFontNameComboBox = nullptr;
    QComboBox *cxFontSizeComboBox = nullptr;
    QComboBox *cxColorComboBox = nullptr;
    QToolButton *ButtonDef = nullptr;
    qv::forms::DocumentsTab *Documentos = nullptr;

    // "Def": the selection's font becomes the default of new descriptions (cfg.ini [RTF]).
    void ButtonDefClick();
    // The boxes and buttons follow the selection's format.
    void EditorSelectionChange();

protected:
    void FormShow() override;

private:
    void createDescription();
    void applyDefaultFont();
    void recomputeTotal();
    QToolButton *addFormatButton(QToolBar *bar, const QString &name, const QString &caption);
    QString cfgFile() const;

    QToolButton *m_style[3] = {};
    QToolButton *m_align[3] = {};
    QToolButton *m_bullets = nullptr;
    QComboBox *m_clase = nullptr;
};
