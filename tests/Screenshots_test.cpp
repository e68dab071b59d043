// The README's screenshots of the opening step, the process menu and the update dialog,
// taken when ASISTENTE_SCREENSHOTS names a folder (tools/take-screenshots runs them under
// a virtual display with the program's own look); skipped otherwise.
#include "UpdateFixture.h"

#include "opening/Journal.h"
#include "opening/UpdateProcesses.h"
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
    {
        // The menu then says what process 2 did.
        const journal::RunScope run(module->journal, key, 2);
        CountingProgress progress;
        updates::updateSeriesPerActivity(*module, key, progress);
    }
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
