// Test entry: one QApplication for the whole run, so widget tests can create dialogs.
#include "app/AppStyle.h"
#include "app/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AsistenteApplication app(argc, argv);
    // Screenshots show the program's own look; the tests themselves run on Qt's defaults.
    if (!qEnvironmentVariableIsEmpty("ASISTENTE_SCREENSHOTS"))
        applyApplicationStyle(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
