#pragma once

#include <QString>

class QWidget;
class TDataModuleMain;

// The main window's and user commands' parameter reports: builds the report-parameter dialog for
// `sReport` ("5", "6", ... or a user report's name), captioned `sCaption` when given, and shows it
// modally; "&Ver" runs the report through the data module's qPreview. False when the dialog could
// not be built (the user has been told why). The template and a parameter file the report table
// does not hold are looked for in `folder`, the data folder when empty.
bool ShowReportParameters(TDataModuleMain &dm, const QString &sReport, const QString &sCaption = QString(),
                          QWidget *parent = nullptr, const QString &folder = QString());
