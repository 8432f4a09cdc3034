/*
 * Writes one board side's work file as a run of tables parted by empty lines: heading, feeder
 * stations, panel, components and calibration. The station pass has to come before the component
 * pass, since it records for each row the station number that the component line then names. Both
 * passes walk the rows in the same order, so an index means the same row in each. The rows are
 * taken to be of a single side: the first one alone decides which marks are used.
 */
#include "output/export_dpv.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace tavrel {
namespace {

// "2027/01/03", "19:32:57"
std::string Joined(int first, int second, int third, char separator)
{
    // The width of two is a minimum: month 1 is padded to 01, while the year 2027 is written in
    // full.
    char text[40];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", first, separator, second, separator, third);
    return text;
}

} // namespace

std::string BuildDpvFile(const FormatDescription& format, std::span<const PlacementRow* const> rows,
                         const PlacementRows& all, const ExportContext& context, std::string_view fileName)
{
    const std::string& end = format.lineEnd;
    const FormatTexts texts(format);
    const std::tm& t = context.localTime;
    std::string file;
    file.reserve(rows.size() * 64 + 1024);
    const auto line = [&](std::string_view text) {
        file += text;
        file += end;
    };
    line("separated");
    line("FILE," + texts(fileName, false));
    line("PCBFILE," + texts(context.designFileName, false));
    line("DATE," + Joined(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, '/'));
    line("TIME," + Joined(t.tm_hour, t.tm_min, t.tm_sec, ':'));
    // A panel that the machine steps: its array table in place of the one board's.
    const MachinePanel& panel = all.panel;
    // A panel of 1 by 1 takes the single-board table further down; 2 by 1 is already an array. The
    // heading flag and the choice of table hang on this one value, so they cannot disagree.
    const bool array = panel.columns * panel.rows > 1;
    line(array ? "PANELYPE,1" : "PANELYPE,0");

    // One feeder a distinct value and package, in the order they first come.
    std::map<std::pair<std::string_view, std::string_view>, int> stations;
    // Parallel to rows: entry i is the station number of rows[i].
    std::vector<int> stationOfRow;
    stationOfRow.reserve(rows.size());
    line("");
    line("Table,No.,ID,DeltX,DeltY,FeedRates,Note,Height,Speed,Status,SizeX,SizeY,HeightTake,DelayTake");
    for (const PlacementRow* row : rows) {
        // The number is worked out before the insertion, so the first pair gets 1 and the next new
        // one 2, without gaps. A pair already present keeps its number and the offered one is
        // dropped. The keys are views into the rows' texts, which must stay unchanged while the
        // map is in use.
        const auto [place, added] =
            stations.try_emplace({row->value, row->package}, static_cast<int>(stations.size()) + 1);
        stationOfRow.push_back(place->second);
        if (added) {
            const int id = place->second;
            line("Station," + std::to_string(id - 1) + ',' + std::to_string(id) + ",0,0,4," + texts(row->value, true) +
                 ",0.5,0,6,0,0,0,0");
        }
    }
    line("");
    if (array) {
        line("Table,No.,ID,IntervalX,IntervalY,NumX,NumY");
        line("Panel_Array,0,1," + FormatLength(format, panel.pitch.x, all.units) + ',' +
             FormatLength(format, panel.pitch.y, all.units) + ',' + std::to_string(panel.columns) + ',' +
             std::to_string(panel.rows));
    } else {
        line("Table,No.,ID,DeltX,DeltY");
        line("Panel_Coord,0,1,0,0");
    }
    line("");
    line("Table,No.,ID,PHead,STNo.,DeltX,DeltY,Angle,Height,Skip,Speed,Explain,Note,Delay");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PlacementRow& row = *rows[i];
        const DbPoint position = FormatPosition(format, row, all.extents);
        // The first number counts from 0 and the ID from 1. A fiducial differs from a part only in
        // the Skip field, 7 in place of 6; it still has a station of its own or a shared one.
        line("EComponent," + std::to_string(i) + ',' + std::to_string(i + 1) + ",1," + std::to_string(stationOfRow[i]) +
             ',' + FormatLength(format, position.x, all.units) + ',' + FormatLength(format, position.y, all.units) +
             ',' + FormatAngle(format, row.rotationTenths, row.bottom, row.angleMicro) + ",0.5," +
             (IsFiducial(row.ref) ? "7" : "6") + ",0," + texts(row.ref, true) + ',' + texts(row.value, true) + ",0");
    }
    line("");
    line("Table,No.,ID,CenterX,CenterY,IntervalX,IntervalY,NumX,NumY,Start");
    line("");
    line("Table,No.,nType,nAlg,nFinished");
    // The first three marks, as the side's file gives them; two or more: calibrate on them.
    const bool bottom = !rows.empty() && rows.front()->bottom;
    const std::vector<DbPoint>& marks = bottom ? panel.bottomMarks : panel.topMarks;
    // With no marks the CalibPoint table keeps its heading but gets no lines; a single mark is
    // listed, yet the PcbCalib flag stays 0.
    const std::size_t markCount = std::min<std::size_t>(marks.size(), 3);
    line(markCount >= 2 ? "PcbCalib,0,1,0,0" : "PcbCalib,0,0,0,0");
    line("");
    line("Table,No.,ID,offsetX,offsetY,Note");
    for (std::size_t i = 0; i < markCount; ++i) {
        const std::string id = std::to_string(i + 1);
        line("CalibPoint," + std::to_string(i) + ',' + id + ',' + FormatLength(format, marks[i].x, all.units) + ',' +
             FormatLength(format, marks[i].y, all.units) + ",Mark" + id);
    }
    line("");
    line("Table,No.,DeltX,DeltY,AlphaX,AlphaY,BetaX,BetaY,DeltaAngle");
    line("CalibFator,0,0,0,0,0,1,1,0");
    return file;
}

} // namespace tavrel
