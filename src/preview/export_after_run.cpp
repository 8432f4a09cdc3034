/*
 * Writes the chosen export formats beside the insertion file when a run ends, and converts the
 * choice to and from the text a window stores. RunFinished passes the end of the run to the
 * recorder, then WriteChosen builds one request per chosen format from the recorder's record. The
 * design path has to be set before that, as the export context takes the file name from it.
 */
#include "preview/export_after_run.h"

#include "output/format_file.h"

namespace tavrel {

std::string WindowExportPath(std::string_view insertionPath, const FormatDescription& format)
{
    const std::size_t separator = insertionPath.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = insertionPath.rfind('.');
    // A dot before the file name belongs to a folder: "a.b/board" has no extension and keeps its
    // whole text as the stem.
    const std::string_view stem =
        dot == std::string_view::npos || dot < nameStart ? insertionPath : insertionPath.substr(0, dot);
    return std::string(stem) + format.fileSuffix;
}

std::string ExportChoiceText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text += name;
    }
    return text;
}

std::vector<std::string> ExportChoiceFromText(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last name has no comma after it, so the text's end stands in; start then passes the
        // size and ends the loop. For "a,b" start goes 0, 2, 4.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = text.substr(start, comma - start);
        if (FindFormat(BuiltInFormats(), name) != nullptr) {
            names.emplace_back(name);
        }
        start = comma + 1;
    }
    return names;
}

std::string ExportsMessage(const ExportsWritten& written)
{
    // A fault is reported alone, even though files of other formats may have been written.
    if (!written.outcome.ok) {
        return "An exported file could not be written.\n" + written.outcome.error;
    }
    std::string message = "Exported:";
    for (const ExportResult& result : written.results) {
        for (const ExportFile& file : result.files) {
            message += "\n" + file.path;
        }
        for (const std::string& side : result.sidesWithoutRows) {
            message += "\n(no " + side + " parts: no " + side + " file)";
        }
    }
    return message;
}

ExportsWritten ExportAfterRun::WriteChosen() const
{
    std::vector<ExportRequest> requests;
    for (const std::string& name : m_chosen) {
        if (const FormatDescription* format = FindFormat(BuiltInFormats(), name)) {
            requests.push_back({format, WindowExportPath(m_recorder.Record().insertionPath, *format)});
        }
    }
    return WriteExports(m_recorder.Record(), requests, ExportContextNow(m_designPath));
}

void ExportAfterRun::RunFinished(const std::string& insertionPath, bool written)
{
    // The recorder must hear of the end first, because WriteChosen reads the insertion path from
    // its record.
    m_recorder.RunFinished(insertionPath, written);
    if (!written || m_chosen.empty()) {
        return;
    }
    const ExportsWritten outcome = WriteChosen();
    if (m_onWritten) {
        m_onWritten(outcome);
    }
}

} // namespace tavrel
