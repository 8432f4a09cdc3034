// tavrel [DESIGN]: the window program. Without a design on the command line it
// asks for one.
#include "app/app_core.h"
#include "base/allocator_tuning.h"
#include "design/design_library.h"
#include "output/pending_temporary.h"
#include "output/regional.h"
#include "preview/corrections_action.h"
#include "preview/show_placement_action.h"
#include "ui/pictures.h"
#include "version/version_info.h"
#include "window/export_dialog.h"
#include "window/main_window.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tavrel::TuneAllocator();
    // Before the application: printing the usage needs no display.
    if (const auto text = tavrel::InformationRequested(std::vector<std::string>(argv, argv + argc))) {
        std::fwrite(text->data(), 1, text->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication application(argc, argv);
    application.setApplicationName(QString::fromUtf8(tavrel::kVersionInfo.productName.data()));
    application.setDesktopFileName(QStringLiteral("tavrel"));
    application.setWindowIcon(tavrel::ProgramIcon());

    // Killed or interrupted while writing, the program leaves no temporary behind.
    tavrel::RemovePendingTemporaryOnSignals();

    // Qt has taken its own options out of the arguments by now.
    const std::optional<std::string> designPath = tavrel::DesignPathFromArguments(QApplication::arguments());
    if (!designPath) {
        return 0; // the open dialog was cancelled: the user chose to stop
    }

    tavrel::MainWindow window;
    tavrel::DesignLibrary library(*designPath);
    tavrel::AppCoreSettings settings;
    settings.regional = tavrel::SystemRegionalSettings();
    // What the run measures, kept for File > Show Placement.
    tavrel::PlacementRecorder placements;
    // ... and for File > Export, whose formats are written after the run.
    tavrel::ExportAfterRun exports(placements);
    exports.SetDesignPath(*designPath);
    settings.observer = &exports;
    tavrel::AppCore core(window, library, std::move(settings));
    window.AttachCore(core);
    tavrel::AddExportItem(window, exports, tavrel::SettingsExportChoiceStore());
    tavrel::AddShowPlacementItem(window, core, placements);
    // File > Corrections: the rules file is remembered between starts.
    QSettings remembered(QStringLiteral("Tavrel"), QStringLiteral("Tavrel"));
    tavrel::AddCorrectionsItem(window, window, core, remembered);

    if (window.StartUpCore() != tavrel::StartUpResult::Ready) {
        return 1; // not reached: a failed start-up ends the program
    }
    const int code = QApplication::exec();
    // The event loop ended without the window being closed (a session ending):
    // the design is closed as on every way out.
    core.ShutDown();
    return code;
}
