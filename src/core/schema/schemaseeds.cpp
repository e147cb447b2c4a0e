/*
 * Reads the lists, scripts and report templates embedded in the program and returns them as rows,
 * and turns rows into INSERT text. Each reader calls initSchemaResources before it opens an
 * embedded path, and a file that cannot be opened stops the program. Scripts are put together from
 * shared and specific pieces; the earlier scripts go through the same composition with another
 * folder searched first. Seed rows pass through the text form of insertStatements, which converts
 * them and calls the general one.
 */
#include "core/schema/schemaseeds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace qv::schema {

namespace {

struct SeedFile
{
    const char *path;
    // Every row is given exactly this many fields, so callers can index them without checking.
    int columns;
};

SeedFile seedFile(SeedList list)
{
    // A new list needs its own case here: running past the switch is undefined behaviour.
    switch (list) {
    case SeedList::Bancos:
        return {":/schema/bancos-es.tsv", 3};
    case SeedList::Paises:
        return {":/schema/paises.tsv", 2};
    case SeedList::Provincias:
        return {":/schema/provincias.tsv", 2};
    case SeedList::FormasPago:
        return {":/schema/formaspago.tsv", 2};
    }
    Q_UNREACHABLE();
}

} // namespace

QList<QStringList> seedRows(SeedList list)
{
    initSchemaResources();
    const SeedFile seed = seedFile(list);
    QFile file(QString::fromLatin1(seed.path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("embedded seed list %s is missing", seed.path);
    QList<QStringList> rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(1)) { // the first line names the columns
        if (line.trimmed().isEmpty())
            continue;
        // The untrimmed line is split, so empty fields at either end keep their place. With three
        // columns, a line of two fields gains a null third, and a fourth field would be dropped.
        QStringList fields = line.split(QLatin1Char('\t'));
        while (fields.size() < seed.columns)
            fields << QString();
        rows << fields.mid(0, seed.columns);
    }
    return rows;
}

namespace {

// The script rows composed from the pieces in `folders`, the first folder holding a piece giving it.
QList<QStringList> composedScripts(const QStringList &folders)
{
    initSchemaResources();
    // Folder and name are simply joined, so each folder must end with a slash. The order of the
    // folders decides which version of a piece wins.
    const auto read = [&folders](const QString &name) {
        for (const QString &folder : folders) {
            QFile file(folder + name);
            if (file.open(QIODevice::ReadOnly))
                return QString::fromUtf8(file.readAll());
        }
        qFatal("embedded script %s is missing", qPrintable(name));
    };
    const QString shared = read(QStringLiteral("f.25.fs"));
    // Each kind's row is whole in itself: the shared totals followed by the kind's reactions.
    const QList<QPair<QString, QStringList>> kinds{
        {QStringLiteral("QDBFormListIngresos.fs"), {QStringLiteral("kinds/customer.fs")}},
        {QStringLiteral("QDBFormListPresupuestos.fs"), {QStringLiteral("kinds/customer.fs")}},
        {QStringLiteral("QDBFormListIngresosProgramados.fs"),
         {QStringLiteral("kinds/customer.fs"), QStringLiteral("kinds/scheduled.fs")}},
        {QStringLiteral("QDBFormListGastos.fs"), {QStringLiteral("kinds/purchase.fs")}}};
    // The shared piece is also a row of its own, under its own name, ahead of the four kinds.
    QList<QStringList> rows{{QStringLiteral("f.25.fs"), shared}};
    for (const auto &[name, parts] : kinds) {
        QString text = shared;
        // Order matters, and nothing is put between the pieces: QDBFormListIngresosProgramados.fs
        // is f.25.fs, then customer.fs, then scheduled.fs.
        for (const QString &part : parts)
            text += read(part);
        rows << QStringList{name, text};
    }
    return rows;
}

} // namespace

QList<QStringList> shippedScripts()
{
    return composedScripts({QStringLiteral(":/scripts/")});
}

// Only the pieces changed since then are kept as they were; the others are today's.
QList<QStringList> earlierShippedScripts()
{
    // A piece found in the first folder hides today's piece of the same name.
    return composedScripts({QStringLiteral(":/scripts-earlier/"), QStringLiteral(":/scripts/")});
}

namespace {

// The files of `folder` and of its subfolders, each named by its own name: a template shipped
// in several earlier forms keeps each in a subfolder named after the version that replaced it.
QList<QVariantList> embeddedFiles(const QString &folder)
{
    initSchemaResources();
    QStringList paths;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    // The iterator promises no order, so sorting by full path keeps the rows the same from run to
    // run.
    paths.sort();
    QList<QVariantList> rows;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("embedded report %s is missing", qPrintable(path));
        // The subfolder is dropped from the name, so one name can occur in several rows and is no
        // unique key. The content stays as raw bytes.
        rows << QVariantList{QFileInfo(path).fileName(), file.readAll()};
    }
    return rows;
}

} // namespace

QList<QVariantList> shippedReports()
{
    return embeddedFiles(QStringLiteral(":/reports"));
}

QList<QVariantList> earlierShippedReports()
{
    return embeddedFiles(QStringLiteral(":/reports-earlier"));
}

QString insertStatements(const QString &table, const QStringList &columns, const QList<QVariantList> &rows, Backend backend)
{
    QStringList statements;
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, columns.join(QStringLiteral(", ")));
    for (const QVariantList &row : rows) {
        QStringList values;
        // Values are matched to columns by position and their number is not checked, so each row
        // must follow the order of the column list. With no rows the result is an empty string.
        for (const QVariant &value : row)
            values << sqlLiteral(value, backend);
        statements << head + values.join(QStringLiteral(", ")) + QStringLiteral(");");
    }
    return statements.join(QLatin1Char('\n'));
}

QString insertStatements(const QString &table, const QStringList &columns, const QList<QStringList> &rows, Backend backend)
{
    QList<QVariantList> values;
    for (const QStringList &row : rows) {
        QVariantList v;
        // A null string, such as a field added by seedRows to fill a short line, is written as
        // empty text and not as NULL.
        for (const QString &text : row)
            v << QVariant(text.isNull() ? QStringLiteral("") : text);
        values << v;
    }
    return insertStatements(table, columns, values, backend);
}

} // namespace qv::schema
