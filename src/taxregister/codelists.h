#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The agency's code lists: countries, EU members, regime keys, qualifications, exemptions,
// invoice types, kinds of correction and error codes.
namespace verifactu {

struct CodigoTexto
{
    QString Id;
    QString Texto;
};

// An in-memory code list, looked up by Id.
class TablaCodigos
{
public:
    TablaCodigos() = default;
    explicit TablaCodigos(QList<CodigoTexto> rows) : m_rows(std::move(rows)) {}

    const QList<CodigoTexto> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    bool contains(const QString &id) const { return find(id) != nullptr; }
    QString texto(const QString &id) const;

private:
    const CodigoTexto *find(const QString &id) const;
    QList<CodigoTexto> m_rows;
};

TablaCodigos TablaL8A();
TablaCodigos TablaL8B();
TablaCodigos TablaL9CalificacionOperacion();
// E1 to E6, and E7 and E8 under IGIC.
TablaCodigos TablaL10OperacionExenta(bool igic);
TablaCodigos TablaL2TipoFactura();
TablaCodigos TablaL3TipoRectificativa();

// The agency's 245 country codes in the order of its schema.
const QStringList &PaisesAEAT();
// The 27 EU member states, "ES" included.
const QStringList &PaisesUE();

bool PaisEnLista(const QString &pais);
enum class TipoListaPaises { Todos = 0, UE = 1, Exportacion = 2 };
// One code per line: all codes, the EU codes but "ES", or the codes outside the EU.
QStringList ListaPaises(TipoListaPaises tipo);
// The code at a position (0 to 244) of the agency list; empty outside.
QString NombrePais(int index);

struct ErrorAEAT
{
    int Id = 0;
    QString Error;      // the agency's description (not held here: empty)
    QString Sugerir;    // suggested action, empty for most codes
};

// The agency's 234 error codes.
const QList<ErrorAEAT> &ErroresAEAT();
std::optional<ErrorAEAT> BuscarErrorAEAT(int id);

// The explanation of a record's answer, each line ended by CR LF: the code, the agency's text
// returned with it, an empty line, "Recomendaciones:" and the recommendation for known codes.
QString InformacionError(const std::optional<int> &errorId, const QString &errorDetalle);

} // namespace verifactu
