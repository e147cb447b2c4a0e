#pragma once

class QWidget;

namespace qv::tools {

// Lets the main window open the office tools by class name: "TFormQNotesMain", "TFormCalculadora",
// "TFormCalendario", "TFormWebBrowser" and "TFormSQLAdmin".
void registerWindowClasses();
// At start, after the login: the notepad, modal, when the notes file holds text.
void showStartupNotes();

} // namespace qv::tools
