#pragma once

#include "forms/base/listsql.h"
#include "forms/base/listsource.h"
#include "platform/data/searchindex.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <memory>

class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressDialog;
class QPushButton;

namespace qv::data {
class Connection;
class Dialect;
} // namespace qv::data

// The search dialog of the list windows: the text typed is looked for in the chosen columns,
// each according to its type, and the list shows the rows where any of them matches. The list's
// "Buscar" shows it; the type-ahead box runs it unseen (text set, ButtonBuscar clicked).
//
// Every value is bound. Texts are found ignoring case and accents ("peña" finds "PEÑA"), with
// "%" and "_" taken literally; numbers through their text ("5" finds 15 and 2,5); yes/no columns
// answer "sí", "si" and "no"; dates as typed in Spanish ("31/12/2024").
class TFormGenericQuery : public QDialog
{
    Q_OBJECT
public:
    explicit TFormGenericQuery(QWidget *parent = nullptr);

    // pQuery: the list to search. sSQL: the list's base SELECT; empty or the same keeps the
    // list's base, another text becomes it. pFieldList: the columns, the visible ones listed and
    // selected. sFields: must be empty (a non-empty one lists nothing). sCondition: an extra
    // condition, or empty; "szText" in it stands for the typed text (inside a quoted LIKE
    // pattern, '%szText%', with its wildcards taken literally).
    void PrepareQuery(qv::forms::ListSource *pQuery, const QString &sSQL, const QList<qv::forms::SearchField> &pFieldList,
                      const QString &sFields, const QString &sCondition);
    // Searches and shows the result in the list. The search runs off the window's thread when
    // the list can read so: after a moment a progress window offers "Cancelar", which stops it
    // on the server. False, with the list as it was, when the text cannot be searched for or
    // the server refuses the search (the message is shown) or the user cancelled it.
    bool ExecuteQuery();

    // The search for text over the selected columns (no condition when nothing can be searched).
    qv::forms::SqlCondition BuildCondition(const qv::data::Dialect &dialect, const QString &text) const;

    // Client height of the normal and the advanced view on a screen of dpi dots per inch.
    static int viewHeight(bool advanced, qreal dpi);

    QLabel *Label2 = nullptr;
    QLineEdit *EditFields = nullptr;
    QPushButton *ButtonBuscar = nullptr;
    QLabel *LabelBusqueda = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *ListBoxFields = nullptr;

    qv::forms::ListSource *QueryRef = nullptr;
    QList<qv::forms::SearchField> FieldListRef;
    QString sSQLRef;
    QString sConditionRef;
    QStringList StringListFieldNames;

public slots:
    void ButtonBuscarClick();
    void LabelBusquedaClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void setAdvancedView(bool advanced);
    static std::optional<qv::data::SearchIndexColumns> searchIndexOf(qv::data::Connection &connection, const QString &table);
    std::optional<qv::data::FieldType> typeOf(const QString &fieldName) const;
    bool typesKnown() const;
    QHash<QString, qv::data::FieldType> columnTypes() const;
    qv::forms::SqlCondition extraCondition(const QString &text) const;
    std::optional<qv::forms::SqlCondition> lookedUpKeys(const qv::data::Dialect &dialect, const QString &column,
                                                        const QString &folded, int n) const;
    void refuse();
    enum class Found { Shown, Refused, Cancelled };
    Found showFoundRows(const QString &oldBase, const qv::forms::SqlCondition &oldSearch);
    std::unique_ptr<QProgressDialog> searchProgress(QEventLoop &loop);
    Found showFoundRowsHere(const QString &oldBase, const qv::forms::SqlCondition &oldSearch);
    // The list's SQL as it was before the search.
    void restoreList(const QString &oldBase, const qv::forms::SqlCondition &oldSearch);

    // The types of the list's columns as the server gives them, by lower-case name, for fields
    // given without one.
    QHash<QString, qv::data::FieldType> m_columnTypes;
    // The search copy of the list's table, when it has one.
    std::optional<qv::data::SearchIndexColumns> m_index;
    QList<qv::forms::LookedUpName> m_lookedUp;
    bool m_searching = false;
};
