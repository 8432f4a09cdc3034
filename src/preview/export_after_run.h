#pragma once
// The window's exports: the formats checked in File > Export, written beside
// the insertion file once a run has written it (board.INS gives
// board-jlcpcb.csv, board-top.pos ...). Both windows use this one piece; each
// draws the dialog and keeps the choice in its own way.

#include "geometry/placement_record.h"
#include "preview/placement_files.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

/// The file a format is written to beside the insertion file: its name without
/// the extension, then the format's suffix (per-side formats insert -top / -bottom).
std::string WindowExportPath(std::string_view insertionPath, const FormatDescription& format);

/// The choice as the windows keep it: the names joined by commas; names that
/// are no built-in format are dropped when it is read.
std::string ExportChoiceText(const std::vector<std::string>& names);
std::vector<std::string> ExportChoiceFromText(std::string_view text);

/// Where a window keeps the choice between sessions.
struct ExportChoiceStore {
    std::function<std::string()> load;
    std::function<void(const std::string&)> save;
};

/// What the written files come to, for a message box: each file written, each
/// side without parts, or the fault.
std::string ExportsMessage(const ExportsWritten& written);

/// The observer the window's run reports to: everything goes on to the
/// recorder; once the insertion file is written, the chosen formats are too.
class ExportAfterRun final : public PlacementObserver {
public:
    explicit ExportAfterRun(PlacementRecorder& recorder) : m_recorder(recorder) {}

    void SetChosen(std::vector<std::string> names) { m_chosen = std::move(names); }
    const std::vector<std::string>& Chosen() const { return m_chosen; }
    /// Told what was written after each run's exports (not called when none are chosen).
    void SetOnWritten(std::function<void(const ExportsWritten&)> onWritten) { m_onWritten = std::move(onWritten); }

    /// True once a run has written its insertion file (the exports can be made now).
    bool RunWritten() const { return m_recorder.Record().finished && m_recorder.Record().written; }
    /// The chosen formats written beside the insertion file now.
    ExportsWritten WriteChosen() const;
    /// The design's path, for the files that name it.
    void SetDesignPath(std::string designPath) { m_designPath = std::move(designPath); }

    void BoardStrokeTaken(const BoardStroke& stroke) override { m_recorder.BoardStrokeTaken(stroke); }
    void BoardMeasured(const BoardExtents& shifted, DbPoint originOffset, DbPoint designOrigin,
                       const RunOptions& options) override
    {
        m_recorder.BoardMeasured(shifted, originOffset, designOrigin, options);
    }
    void PadMeasured(const PadPlacement& pad) override { m_recorder.PadMeasured(pad); }
    void PartMeasured(const PartMeasurement& measured) override { m_recorder.PartMeasured(measured); }
    void Component(const ComponentPlacement& placement) override { m_recorder.Component(placement); }
    void RunFinished(const std::string& insertionPath, bool written) override;

private:
    PlacementRecorder& m_recorder;
    std::vector<std::string> m_chosen;
    std::function<void(const ExportsWritten&)> m_onWritten;
    std::string m_designPath;
};

} // namespace tavrel
