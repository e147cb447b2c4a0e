#pragma once

class QLabel;
class QWidget;

namespace qv::forms {

// Dresses a window's header panel from the configuration row: the picture ImagenCabecera in the
// logo (a missing or unreadable picture leaves the logo empty and hidden), the gradient from
// ColorCabeceraA to ColorCabeceraB, the label's font and colour (FuenteCabecera…) and the panel
// height ImagenFondoHeight. Settings left empty keep the panel's own look.
void applyConfiguredHeader(QWidget *panel, QLabel *logo, QLabel *label);
// Puts the header's title (a label of the panel outside its layout) at the configured
// FuenteCabeceraLeft, FuenteCabeceraTop of the panel, sized to its text, the panel as high as
// the title and the logo need. Called once the title reads as it will be shown.
void placeHeaderLabel(QWidget *panel, QLabel *label);

} // namespace qv::forms
