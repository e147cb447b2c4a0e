#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <any>
#include <functional>

namespace qv::data {

class Connection;

// What the program reads of a database's own make-up (the search copy of a table, the
// user-defined fields), kept per connection so that the lists opened and the searches run over
// and over read it once. It is read anew after the connection is opened again, when the schema
// has changed (on SQLite also by another installation: a new user-defined field adds a column),
// after forget(), which whoever writes what it holds calls, and, for what is kept with
// valueWhileUnchanged(), when the table's counter in QV_CAMBIOS has moved: every write of that
// table moves it, whichever installation or program makes it.
class MetadataCache : public QObject
{
    Q_OBJECT
public:
    // The connection's cache, made at first use; it ends with the connection.
    static MetadataCache &of(Connection &connection);

    // What `read` gives for `key`, read at the first call and kept. Throws what `read` throws,
    // keeping nothing.
    template<typename T>
    T value(const QString &key, const std::function<T()> &read)
    {
        dropWhenStale();
        const auto kept = m_values.constFind(key);
        if (kept != m_values.cend())
            if (const T *value = std::any_cast<T>(&*kept))
                return *value;
        T value = read();
        m_values.insert(key, value);
        return value;
    }

    // As value(), but read anew whenever the counter of table `key` in QV_CAMBIOS is not the one
    // seen at the last call (one small read per call), or cannot be read.
    template<typename T>
    T valueWhileUnchanged(const QString &key, const std::function<T()> &read)
    {
        const QVariant counter = changeCounter(key);
        if (!counter.isValid() || m_counters.value(key) != counter)
            m_values.remove(key);
        m_counters.insert(key, counter);
        return value(key, read);
    }

    // Everything is read anew at its next use.
    void forget();

private:
    explicit MetadataCache(Connection &connection);
    void dropWhenStale();
    QVariant changeCounter(const QString &table) const;

    Connection &m_connection;
    quint64 m_openings = 0;
    qint64 m_schema = 0;
    QHash<QString, std::any> m_values;
    QHash<QString, QVariant> m_counters;
};

} // namespace qv::data
