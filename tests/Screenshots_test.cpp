// The README's screenshots of the opening step, the process menu and the update dialog,
// taken when ASISTENTE_SCREENSHOTS names a folder (tools/take-screenshots runs them under
// a virtual display with the program's own look); skipped otherwise.
#include "UpdateFixture.h"

#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente4.h"

#include <QApplication>
#include <QDir>

using namespace update_testing;

namespace {

class Screenshots : public UpdateFixture {};

TEST_F(Screenshots, OpeningStepMenuAndUpdateDialog) {
    const QString folder = qEnvironmentVariable("ASISTENTE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ASISTENTE_SCREENSHOTS to a folder to take them";
    QDir().mkpath(folder);
    auto shoot = [&](QWidget& w, const char* file) {
        w.show();
        QApplication::processEvents();
        w.grab().save(folder + "/" + file);
        w.hide();
    };
    {
        TFormAsistente1 d(*module);
        shoot(d, "asistente1.png");
    }
    duplicateDemo();
    markBefore(schema::kActivityFlag, {11, 12, 13, 14, 15, 16, 17, 18, 19});
    {
        TFormAsistente2 d(*module, key);
        shoot(d, "asistente2.png");
    }
    {
        TFormAsistente4 d(*module, key, 3);
        shoot(d, "actualizacion-filtros.png");
    }
}

} // namespace
