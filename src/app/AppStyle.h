// The application's look: one style for every window, the Verdana fonts of the dialogs
// and the wizard's pictures. Widgets whose dynamic property "Tag" is 9999 (the coloured
// bands and the help buttons) are left to the plain style with their own colours, and so
// are their children; a child that sets the dynamic property "Skinned" to true takes the
// look again (and "Skinned" false leaves any widget alone).
#pragma once

#include <QString>

class QApplication;
class QWidget;

/// The tag that keeps a widget and its children out of the application's look.
inline constexpr int kUnskinnedTag = 9999;

/// Installs the look once, at start: the style, its palette and the Verdana font (with a
/// similar sans face standing in where Verdana is not installed).
void applyApplicationStyle(QApplication& app);

/// True when the look leaves the widget alone: the nearest "Skinned" property on the way
/// up to its window decides, otherwise a "Tag" of 9999 on the widget or an ancestor.
bool isUnskinned(const QWidget* widget);

/// The report-preview rule of the look: when `window` is a top-level window whose class
/// or object name is exactly "TQRStandardPreview", the first open window of that name
/// is moved to the screen's top-left corner with the screen's full size. The wizard opens
/// no such window. True when a window was placed.
bool placeReportPreview(QWidget* window);

// Pictures. The files under resources/images are named for what they show; the dialogs
// reach them by these resource paths.

/// Side band of the opening step, stored lying down (420 x 153): the band shows it turned
/// by 270 degrees (QTransform().rotate(270)), 153 x 420, with the text running upwards.
inline const QString kSideBandResource = QStringLiteral(":/images/banda-lateral.png");
/// Header picture of the menu and the other dialogs (85 x 61, transparent background).
inline const QString kHeaderResource = QStringLiteral(":/images/cabecera.png");
/// Help button glyph strip (48 x 24) for a 33 x 33 flat TzkBoton: the enabled image, then
/// the disabled one; the bottom-left pixel's colour (fuchsia) is the transparent colour.
inline const QString kHelpGlyphResource = QStringLiteral(":/images/ayuda.png");

/// Makes the pictures reachable by their resource paths. They live in a static library,
/// so this is done explicitly; applyApplicationStyle() does it too.
void registerApplicationPictures();
