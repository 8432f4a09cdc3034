// tavrel [DESIGN]: the window program. Without a design on the command line it
// asks for one.
#include "about/about_dialog.h"
#include "app/app_core.h"
#include "app/main_window.h"
#include "design/design_library.h"
#include "output/regional.h"
#include "preview/show_placement_action.h"
#include "version/version_info.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QString::fromUtf8(tavrel::kVersionInfo.productName.data()));
    application.setDesktopFileName(QStringLiteral("tavrel"));
    application.setWindowIcon(tavrel::ProgramIcon());

    // Qt has taken its own options out of the arguments by now.
    const std::string designPath = tavrel::DesignPathFromArguments(QApplication::arguments());

    tavrel::MainWindow window;
    tavrel::DesignLibrary library(designPath);
    tavrel::AppCoreSettings settings;
    settings.regional = tavrel::SystemRegionalSettings();
    // What the run measures, kept for File > Show Placement.
    tavrel::PlacementRecorder placements;
    settings.observer = &placements;
    tavrel::AppCore core(window, library, std::move(settings));
    window.AttachCore(core);
    tavrel::AddShowPlacementItem(window, core, placements);

    if (core.StartUp() != tavrel::StartUpResult::Ready) {
        return 1;  // not reached: a failed start-up ends the program
    }
    const int code = QApplication::exec();
    // The event loop ended without the window being closed (a session ending):
    // the design is closed as on every way out.
    core.ShutDown();
    return code;
}
