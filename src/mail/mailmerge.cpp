/*
 * Holds the text rules of mailing: turning a typed recipient source into SQL, filling column tags
 * from a record, cutting display names from address lists, and the table of colour themes. The
 * functions are independent of one another and change no shared state; each works on a copy and
 * returns the result.
 */
#include "mail/mailmerge.h"

#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QRegularExpression>

namespace qv::mail {

QString RecipientsSql(const QString &toText)
{
    if (toText.toUpper().contains(QLatin1String("SELECT ")))
        return toText;
    QString sql = QStringLiteral("SELECT * FROM ") + toText;
    // "CLIENTES (Pais=1)" becomes "SELECT * FROM CLIENTES WHERE (Pais=1)": the word goes in just
    // after the blank found before the parenthesis. A text that already has " WHERE " is left as
    // typed.
    const qsizetype paren = sql.indexOf(QLatin1String(" ("));
    if (!toText.toUpper().contains(QLatin1String(" WHERE ")) && paren >= 0)
        sql.insert(paren + 1, QStringLiteral("WHERE "));
    return sql;
}

QString MergeFields(const QString &text, const qv::data::DataSet &record, bool html)
{
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString merged = text;
    // Tags that match no column stay in the text as they are.
    for (int i = 0; i < record.fieldCount(); ++i) {
        const qv::data::Field &field = *record.field(i);
        const QString value = field.asString();
        merged.replace(QLatin1Char('[') + field.fieldName() + QLatin1Char(']'), html ? value.toHtmlEscaped() : value,
                       Qt::CaseSensitive);
    }
    return merged;
}

QString StripDisplayNames(const QString &addresses)
{
    static const QRegularExpression displayName(QStringLiteral(" \\((.*?)\\)"));
    QString stripped = addresses;
    return stripped.remove(displayName);
}

const QList<ColorTheme> &ColorThemes()
{
    // Built on the first call and shared afterwards, so references into the list stay valid while
    // the program runs.
    static const QList<ColorTheme> themes = {
        {QStringLiteral("Default"), QStringLiteral("#8CB4D2 #8B0000 #FF0000 #0000FF #2F6B55 #800080 #00FFFF #00A5FF").split(QLatin1Char(' '))},
        {QStringLiteral("Theme1"), QStringLiteral("#1F497D #EEECE1 #4F81BD #C0504D #9BBB59 #8064A2 #4BACC6 #F79646").split(QLatin1Char(' '))},
        {QStringLiteral("Theme2"), QStringLiteral("#69676D #C9C2D1 #CEB966 #9CB084 #6BB1C9 #6585CF #7E6BC9 #A379BB").split(QLatin1Char(' '))},
        {QStringLiteral("Theme3"), QStringLiteral("#323232 #E3DED1 #F07F09 #9F2936 #1B587C #4E8542 #604878 #C19859").split(QLatin1Char(' '))},
        {QStringLiteral("Theme4"), QStringLiteral("#646B86 #C5D1D7 #D16349 #CCB400 #8CADAE #8C7B70 #8FB08C #D19049").split(QLatin1Char(' '))},
        {QStringLiteral("Theme5"), QStringLiteral("#464646 #DEF5FA #2DA2BF #DA1F28 #EB641B #39639D #474B78 #7D3C4A").split(QLatin1Char(' '))},
    };
    return themes;
}

} // namespace qv::mail
