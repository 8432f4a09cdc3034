#pragma once
// The automatic-insertion file: a banner, a header with the units, the board
// extents and the origin, and the components in four sections. A sample, for a
// design C:\Designs\board.pcb in mils, Centroid, Relative (the data rows end in the
// spaces that fill the pattern field, not shown; every line ends in CR LF):
//
//   %********************************************************************************
//   %                                                                              **
//   %     Program   :  (file description)                                          **
//   %                  (copyright text) by (company name)                          **
//   %     Date      :  03-15-2002                                                  **
//   %     Time      :  2:05:09 PM                                                  **
//   %     File In   :  C:\Designs\board.pcb                                        **
//   %     File Out  :  C:\Designs\board.INS                                        **
//   %     Format    :  AUTO INSERTION FILE - Relative Origin                       **
//   %                                                                              **
//   %********************************************************************************
//   (two empty lines)
//   $FORMAT
//       REFDES          CENTX          CENTY     ANGLE                TYPE                       Pattern
//   $UNITS
//            MIL
//   $BOARD-EXTENT
//                      0.00     2000.00     3000.00        0.00
//   $BOARD-ORIGIN
//                         0           0
//   $TARGET
//   $THROUGH-TOP
//   J1                 100.00          55.10         0   HDR_2X5                         HDR2X5
//   $THROUGH-BOTTOM
//   $SMT-TOP
//   R1                  12.50          40.00        90   RES_0805                        R0805
//   U2                1500.75         820.40       -90   SOIC_14                         SO14
//   $SMT-BOTTOM
//   C3                    -25          10.25       180   CAP_0603                        C0603
//   $END
//
// Placing an item at column n (from 1): spaces up to n; nothing when the line is
// already there; past it, the line ends and the next begins with n - 1 spaces.
// A text longer than its field is written whole, never cut (a cut designator could
// make two components read alike); the column rule then moves what follows, so a
// designator of 12 characters or more carries the rest of its row to a new line.
// Texts are converted to 8-bit text by ToFileText before they are measured.

#include "dbx/board_extents.h"
#include "output/atomic_file.h"
#include "output/regional.h"
#include "base/run_options.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

class ComponentTable;

// The output file of a design: its folder, then its file name up to and including
// the name's first ".", then "INS"; a name without a dot gets ".INS". Both "\" and
// "/" separate folders, so a dot in a folder name never counts:
// C:\my.dir\board.pcb gives C:\my.dir\board.INS, /home/u/board gives /home/u/board.INS.
std::string InsertionFileName(std::string_view designPath);

// The design's name part, read the same way: the file name before its first dot
// (all of it without a dot). "" when there is none: an empty path, a path ending
// in a separator, or a name that begins with its dot (C:\Designs\.pcb), which
// start-up takes as "no design open".
std::string FileNamePart(std::string_view designPath);

// The four component sections of the file, in the file's order.
enum class InsertionSection { ThroughTop, ThroughBottom, SmtTop, SmtBottom };

// The section a table row is written to: SMT when its SMT Flag cell reads as
// true (ReadsAsTrue: a non-zero number), else through-hole; top when its Top
// Flag cell reads as true, else bottom. The writer asks this of every row and
// counts the rows of each section (SectionCounts) for the run's summary.
InsertionSection SectionOfRow(const ComponentTable& table, int row, char decimalSeparator);

// How many rows of the table went into each section of the insertion file.
struct SectionCounts {
    int throughTop = 0;
    int throughBottom = 0;
    int smtTop = 0;
    int smtBottom = 0;
    // Rows whose designator or type ran past the next field's column, so that
    // the rest of the row went on to the next line.
    int runOnRows = 0;
};

struct InsertionFileInputs {
    std::string outputPath;     // normally InsertionFileName of the design path
    std::string designInfoPath; // the design information's path (File In line)
    BoardExtents extents;       // already shifted by the origin offset
    RunOptions options;
    const ComponentTable* table = nullptr; // rows 1..n are read; null reads as empty
    std::string fileDescription, legalCopyright, companyName;
    std::tm clock{}; // the date and time of day the banner shows
    RegionalSettings regional;
    // Asked now and then while the file is built and written; false abandons it.
    WriteProgress progress;
    // Where given, set to the rows of each section once the file's text is built.
    SectionCounts* sectionCounts = nullptr;
};

// The whole file's bytes (inputs.progress is not asked).
std::string BuildInsertionFile(const InsertionFileInputs& inputs);
// The same, asking inputs.progress now and then: no value when it answers false.
std::optional<std::string> BuildInsertionFileWithProgress(const InsertionFileInputs& inputs);

// Builds the file and writes it to inputs.outputPath with WriteFileAtomically.
// An abandoned build or write leaves an existing file as it was.
WriteOutcome WriteInsertionFile(const InsertionFileInputs& inputs);

// "File saved as " and the output path: in lower case where file names are
// case-insensitive (Windows), as written elsewhere, so it names the real file.
std::string SavedStatusText(std::string_view outputPath);

} // namespace tavrel
