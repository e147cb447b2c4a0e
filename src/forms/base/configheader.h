#pragma once

class QLabel;
class QWidget;

namespace qv::forms {

// Dresses a window's header panel from the configuration row: the picture ImagenCabecera in the
// logo (a missing or unreadable picture leaves the logo empty and hidden), the gradient from
// ColorCabeceraA to ColorCabeceraB, the label's font and colour (FuenteCabecera…) and the panel
// height ImagenFondoHeight. Settings left empty keep the panel's own look.
void applyConfiguredHeader(QWidget *panel, QLabel *logo, QLabel *label);

} // namespace qv::forms
