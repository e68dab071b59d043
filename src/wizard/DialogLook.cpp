/*
 * Gives the dialogs their common frame, pictures and help key; a picture missing from the
 * resources comes back null, for callers to test.
 */
#include "wizard/DialogLook.h"

#include "components/zkBoton.h"

#include <QDialog>
#include <QFile>
#include <QShortcut>
#include <QTransform>

namespace {
QPixmap loadPicture(const char* path) {
    QPixmap p;
    if (QFile::exists(QLatin1String(path)))
        p.load(QLatin1String(path));
    return p;
}
} // namespace

// Fixes the size the dialog has now, so its layout must be set up first. The flags are replaced
// whole: extra ones go in afterwards.
void setFixedDialogLook(QDialog* dialog) {
    dialog->setFixedSize(dialog->size());
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setModal(true);
}

QPixmap sideBandPicture() {
    const QPixmap p = loadPicture(":/images/banda-lateral.png");
    // A quarter turn anticlockwise: 400 by 60 becomes 60 by 400.
    return p.isNull() ? p : p.transformed(QTransform().rotate(270));
}

QPixmap headerPicture() { return loadPicture(":/images/cabecera.png"); }

void setHelpGlyph(TzkBoton* button) {
    const QPixmap glyph = loadPicture(":/images/ayuda.png");
    if (!glyph.isNull())
        button->setGlyph(glyph);
    // F1 anywhere in the dialog does what its help button does.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), button->window());
    // Emitting the signal directly reaches its slots even while the button is disabled.
    QObject::connect(f1, &QShortcut::activated, button, [button] { emit button->clicked(); });
}
