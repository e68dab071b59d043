// What every dialog of the wizard shares in its look: a fixed border without
// caption-bar buttons, centred, and the pictures of the side and header bands.
#pragma once

#include <QPixmap>

class QDialog;
class TzkBoton;

/// Fixed size from the layout, single border, no caption-bar buttons.
void setFixedDialogLook(QDialog* dialog);
/// The opening step's side band picture, turned as the band shows it.
QPixmap sideBandPicture();
/// The picture at the right end of the dialogs' header bands.
QPixmap headerPicture();
/// The help button's glyph; F1 in the button's dialog clicks it.
void setHelpGlyph(TzkBoton* button);
