#include "wizard/DialogLook.h"

#include "components/zkBoton.h"

#include <QDialog>
#include <QFile>
#include <QTransform>

namespace {
QPixmap loadPicture(const char* path) {
    QPixmap p;
    if (QFile::exists(QLatin1String(path)))
        p.load(QLatin1String(path));
    return p;
}
} // namespace

void setFixedDialogLook(QDialog* dialog) {
    dialog->setFixedSize(dialog->size());
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setModal(true);
}

QPixmap sideBandPicture() {
    const QPixmap p = loadPicture(":/images/banda-lateral.png");
    return p.isNull() ? p : p.transformed(QTransform().rotate(270));
}

QPixmap headerPicture() { return loadPicture(":/images/cabecera.png"); }

void setHelpGlyph(TzkBoton* button) {
    const QPixmap glyph = loadPicture(":/images/ayuda.png");
    if (!glyph.isNull())
        button->setGlyph(glyph);
}
