#pragma once
// Test support: one run of the core on a design, with a placement recorder
// attached, writing its insertion file into a scratch folder.

#include "app/app_core.h"
#include "support/recording_port.h"
#include "design/design_library.h"
#include "geometry/placement_record.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

#include <filesystem>
#include <string>

namespace tavrel::test {

struct PreviewRun {
    PlacementRecorder recorder;
    std::string insertionPath;
    RunOutcome outcome = RunOutcome::NotRun;
};

// Copies `design` into `scratch` and runs it there; observe false runs without
// the recorder (its record stays empty).
inline void RunDesign(PreviewRun& run, const ScratchDir& scratch, const std::string& design, RunOptions options,
                      char decimalSeparator = '.', bool observe = true)
{
    const std::string copy = scratch.File(std::filesystem::path(design).filename().string());
    std::filesystem::copy_file(design, copy, std::filesystem::copy_options::overwrite_existing);
    DesignLibrary library(copy);
    RecordingPort port(nullptr);
    port.options = options;
    AppCoreSettings settings;
    settings.regional.decimalSeparator = decimalSeparator;
    settings.statusInterval = std::chrono::milliseconds(0);
    settings.wallClock = [] { return std::tm{}; };
    if (observe) {
        settings.observer = &run.recorder;
    }
    AppCore core(port, library, settings);
    core.StartUp();
    const RunResult result = core.StartRun();
    core.ShutDown();
    run.insertionPath = result.outputPath;
    run.outcome = result.outcome;
}

inline std::string ExampleBoard() { return TAVREL_SOURCE_DIR "/examples/demo.kicad_pcb"; }

} // namespace tavrel::test
