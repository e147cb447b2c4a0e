#pragma once

#include "forms/base/tqdbform.h"

#include <QUrl>

class QPushButton;
class QWebEngineView;

namespace qv::forms {
class BankAccountCheck;
class DBEdit;
class DBLookupCombo;
class DBMemo;
class DocumentsTab;
} // namespace qv::forms
namespace qv::ui {
class LayoutGroup;
}

// What the customer and supplier editors share: identity and address with the NIF check against
// the tax agency for Spanish parties, the bank account check that fills in bank and BIC, the map
// of the address and the attached documents. Each editor adds its own billing block.
class TFormTerceros : public TQDBForm
{
    Q_OBJECT
public:
    TFormTerceros(QWidget *owner, const QString &keyField, bool nifUpperCase);

    qv::forms::DBEdit *EditNIF = nullptr;
    QPushButton *ButtonNIF = nullptr;
    qv::forms::DBLookupCombo *ComboPais = nullptr;
    qv::forms::DBLookupCombo *ComboProvincia = nullptr;
    qv::forms::DBMemo *MemoNumeroCuenta = nullptr;
    qv::forms::DocumentsTab *Documentos = nullptr;

    // The NIF check: only for a party of Spain; the field turns red unless the agency
    // identifies it. With bShowResult the agency's answer is shown.
    void CheckNIF(bool bShowResult);
    // The bank account check (qv::forms::BankAccountCheck): with bFill, as on leaving the field.
    void CheckCuenta(bool bFill);
    // The address of the "Mapa" page: the map service's search for the record's address.
    QUrl mapUrl() const;

protected:
    void FormShow() override;
    // The configuration columns a new or copied record takes ("Pais", ...).
    virtual QStringList newRecordDefaults() const;

    qv::ui::LayoutGroup *pageGeneral = nullptr;
    qv::ui::LayoutGroup *pageAdicional = nullptr;
    qv::ui::LayoutGroup *groupFacturacion = nullptr;

    // Added by the descendant once its own fields are in, so that the map and documents come last.
    void addTrailingPages();

private:
    void pageShown(const QString &page);
    QString recordText(const QString &field) const;

    qv::forms::BankAccountCheck *m_accountCheck = nullptr;
    QWidget *m_mapPanel = nullptr;
    QWebEngineView *m_map = nullptr;
};
