/*
 * Small helpers that windows share: translating a fixed text, reading a typed date, putting a
 * picker button in an edit and binding a map of values to a query. The list form of addPicker
 * builds on the callback form.
 */
#include "documents/windowhelpers.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/query.h"

#include "forms/base/tqdbformlist.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>

namespace qv::documents {

QString localized(const char *text)
{
    return qv::forms::dm().qLocalize(QString::fromUtf8(text));
}

QDate typedDate(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    // The \2 makes the second separator repeat the first, so "1/2-2027" does not match and goes on
    // to the ISO attempt, which rejects it too.
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{2}|\\d{4})$"));
    if (const auto m = dayFirst.match(text); m.hasMatch()) {
        int year = m.captured(4).toInt();
        if (m.captured(4).size() == 2)
            year += 2000;
        // "1-2-27" becomes QDate(2027, 2, 1); an impossible day such as 31/2/2027 matches the
        // pattern but gives an invalid date.
        return QDate(year, m.captured(3).toInt(), m.captured(1).toInt());
    }
    return QDate::fromString(text, Qt::ISODate);
}

void addPicker(QLineEdit *edit, std::function<void()> pick)
{
    QAction *action = edit->addAction(edit->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    action->setObjectName(edit->objectName() + QStringLiteral("Picker"));
    QObject::connect(action, &QAction::triggered, edit, std::move(pick));
}

void addPicker(QLineEdit *edit, const QString &listClass, const QString &field)
{
    addPicker(edit, [edit, listClass, field] {
        const QVariant picked = TQDBFormList::Pick(listClass, field, edit->window());
        // An invalid value means nothing was picked, and the edit keeps its text.
        if (picked.isValid())
            edit->setText(picked.toString());
    });
}

void bindParams(qv::data::Query &query, const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
}

} // namespace qv::documents
