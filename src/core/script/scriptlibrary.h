#pragma once

#include <functional>

namespace qv::script {

class GlobalUnit;
class ScriptHost;

// Registers in the global unit what every stored script compiles against: the classes (with their
// ancestor names), the 41 library functions with their declaration texts, the program's list-window
// classes and the data module's queries by name. Called once by the data module at its creation;
// `host` must outlive the registrations.
void registerScriptLibrary(ScriptHost &host, GlobalUnit &unit);
void registerScriptLibrary(ScriptHost &host);
// The exact money functions alone (qRound, qImporte, qPorcentaje, qSumar), -1 decimals meaning
// `totalDecimals()`: part of the library, and all a document's totals need.
void registerMoneyFunctions(GlobalUnit &unit, std::function<int()> totalDecimals);

} // namespace qv::script
