#pragma once

#include <QString>

#include <functional>
#include <optional>

// `s` without ".", "-", "/", "*" and blanks.
QString RemoveEspecialChars(const QString &s);

// The value of a digit text modulo 97 (ISO 7064 MOD 97-10), for a text of any length; no value
// when it holds anything but digits.
std::optional<int> Mod97(const QString &vIban);

// True when every line of `sIBAN` is a valid IBAN: the length of its country's IBANs (SEPA
// countries; 15 to 34 characters for others) and matching check digits. False for an empty text
// or a line holding a character other than a letter or a digit once cleaned.
bool qValidateIBAN(const QString &sIBAN);

// True when the 20 digits of a Spanish domestic account (bank, branch, two control digits,
// account number; blanks and separators ignored) carry the right control digits.
bool qValidateCCC(const QString &sCCC);

// One BIC per line of `sCCC` (a domestic account or an IBAN), each line ended by CR LF; an empty
// line when the bank code is not listed. `bicOfBank` looks a four-digit bank code up in BANCOS.
QString qGetSWIFT(const QString &sCCC, const std::function<QString(const QString &bankCode)> &bicOfBank);

// The IBAN of a domestic account; a text that already holds letters is returned as it is.
QString qSEPAIBAN(const QString &sCCC, const QString &sPais);

// The SEPA creditor identifier: country, check digits, suffix, cleaned NIF.
QString qSEPABIC(const QString &sNIF, const QString &sPais, const QString &sSufijo);
