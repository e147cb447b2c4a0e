#pragma once

#include <QString>

namespace verifactu {

// Removes blanks, ".", "-" and "/" and upper-cases: "b-12.345 678" gives "B12345678".
QString FormatNIF(const QString &s);

// The check characters of DNI, NIE and CIF on the normalised identifier.
bool ValidarSintaxisNIF(const QString &sNIF);

} // namespace verifactu
