#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::data {
class Connection;
}

namespace qv::reports {

// The report files kept in table INFORMES: templates ("2.fr3"), parameter files ("5.txt") and
// per-language models ("2.Moderno.fr3"). Names are always bound as parameters.
class ReportStore
{
public:
    explicit ReportStore(qv::data::Connection *connection) : m_connection(connection) {}

    struct Row
    {
        int id = 0;
        QByteArray content;
    };
    // The row named `name`; nullopt when there is none. DatabaseError on failure.
    std::optional<Row> read(const QString &name) const;
    // Writes the content back to the row; false when the row no longer exists.
    bool write(int id, const QByteArray &content) const;
    void insert(const QString &name, const QString &language, const QByteArray &content) const;
    void remove(const QString &name) const;
    // The base template `filter` + ".fr3" takes the content of the model `filter` + "." + model + ".fr3".
    void makeDefault(const QString &filter, const QString &model) const;
    // (Idioma, Nombre) of the models of a report, ordered by name.
    QList<QStringList> models(const QString &filter) const;

private:
    qv::data::Connection *m_connection;
};

} // namespace qv::reports
